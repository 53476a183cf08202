#pragma once

#include "AccessibilityPermission.h"

#include <QString>

#include <functional>
#include <memory>

namespace sayloft {

class AtSpiStatusWatch;

// Whether the session's accessibility support is on, as the bus launcher's "IsEnabled" property
// (org.a11y.Status on the session bus) says, and the prompt that turns it on once the user agrees.
// The question itself goes through an injected confirmation (a dialog in the program, a scripted
// answer in tests). Lives on the main thread; isEnabled() waits at most kAttempts times its bound
// (kTimeoutMs unless told otherwise) for the bus, the other calls never wait: the last known flag
// follows the launcher's PropertiesChanged notices, the launcher leaving the session bus (off) and
// coming back (asked again), and the answers to refresh(). Only the launcher's own "false" (or an
// error of its), or no launcher on the bus, is off: a launcher too slow to answer (a loaded
// machine) is asked again, and when it still does not answer, its last answer stands.
class AtSpiAccessibilityPermission final : public AccessibilityPermission
{
public:
    // Asks the user whether to turn accessibility on; true when they agree.
    using Confirmation = std::function<bool()>;
    static constexpr int kTimeoutMs = 250;
    // How many times one check asks a launcher that does not answer within the bound.
    static constexpr int kAttempts = 3;

    // `timeoutMs` bounds every question to the bus. `connectionName` names the connection (made with
    // QDBusConnection::connectToBus) to the bus the launcher is on; empty: the session bus, looked up
    // on first use, once the application object exists.
    explicit AtSpiAccessibilityPermission(
        Confirmation confirm, int timeoutMs = kTimeoutMs, QString connectionName = QString());
    ~AtSpiAccessibilityPermission() override;

    // Without an answer to any of its questions: the last answer heard, or true (read on) when none
    // has been heard yet.
    bool isEnabled() const override;
    bool lastKnownEnabled() const override;
    // One asynchronous "Get" at a time, asked again (up to kAttempts) while the launcher does not
    // answer within the bound; no answer at all leaves the last known flag as it was.
    void refresh() override;
    // Asks through the confirmation; when the user agrees, sets "IsEnabled" without waiting for the answer.
    void prompt() override;

private:
    Confirmation m_confirm;
    int m_timeoutMs;
    QString m_connectionName;
    // Made on first use, once the application object (and so the session bus) exists.
    mutable std::unique_ptr<AtSpiStatusWatch> m_watch;
    AtSpiStatusWatch& watch() const;
};

} // namespace sayloft
