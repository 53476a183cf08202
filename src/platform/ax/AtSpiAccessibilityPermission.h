#pragma once

#include "AccessibilityPermission.h"

#include <functional>
#include <memory>

namespace sayloft {

class AtSpiStatusWatch;

// Whether the session's accessibility support is on, as the bus launcher's "IsEnabled" property
// (org.a11y.Status on the session bus) says, and the prompt that turns it on once the user agrees.
// The question itself goes through an injected confirmation (a dialog in the program, a scripted
// answer in tests). Lives on the main thread; isEnabled() waits at most its bound (kTimeoutMs unless
// told otherwise) for the bus, the other calls never wait: the last known flag follows the
// launcher's PropertiesChanged notices, the launcher leaving the session bus (off) and coming back
// (asked again), and the answers to refresh().
class AtSpiAccessibilityPermission final : public AccessibilityPermission
{
public:
    // Asks the user whether to turn accessibility on; true when they agree.
    using Confirmation = std::function<bool()>;
    static constexpr int kTimeoutMs = 250;

    // `timeoutMs` bounds every question to the bus; a test on a busy machine gives a longer one, so
    // that a slow answer is not taken for "off".
    explicit AtSpiAccessibilityPermission(Confirmation confirm, int timeoutMs = kTimeoutMs);
    ~AtSpiAccessibilityPermission() override;

    bool isEnabled() const override;
    bool lastKnownEnabled() const override;
    // One asynchronous "Get" at a time; a bus that does not answer within the bound counts as off,
    // as it does for isEnabled().
    void refresh() override;
    // Asks through the confirmation; when the user agrees, sets "IsEnabled" without waiting for the answer.
    void prompt() override;

private:
    Confirmation m_confirm;
    int m_timeoutMs;
    // Made on first use, once the application object (and so the session bus) exists.
    mutable std::unique_ptr<AtSpiStatusWatch> m_watch;
    AtSpiStatusWatch& watch() const;
};

} // namespace sayloft
