#pragma once

#include "AccessibilityPermission.h"

#include <functional>

namespace sayloft {

// Whether the session's accessibility support is on, as the bus launcher's "IsEnabled" property
// (org.a11y.Status on the session bus) says, and the prompt that turns it on once the user agrees.
// The question itself goes through an injected confirmation (a dialog in the program, a scripted
// answer in tests). Lives on the main thread; each call waits at most kTimeoutMs for the bus.
class AtSpiAccessibilityPermission final : public AccessibilityPermission
{
public:
    // Asks the user whether to turn accessibility on; true when they agree.
    using Confirmation = std::function<bool()>;
    static constexpr int kTimeoutMs = 250;

    explicit AtSpiAccessibilityPermission(Confirmation confirm);

    bool isEnabled() const override;
    // Asks through the confirmation; when the user agrees, sets "IsEnabled" without waiting for the answer.
    void prompt() override;

private:
    Confirmation m_confirm;
};

} // namespace sayloft
