#pragma once

#include "common/SerialWorker.h"

#include <QObject>

namespace sayloft {

class AccessibilityPermission;

// The last answer of the accessibility trust check, for views that show it on a timer: refresh()
// asks again on a worker thread and returns at once, so a hung accessibility bus never stalls a
// tick; the answer arrives later through answered(). One question runs at a time. Main thread;
// owned by the view. Destroying it waits for a question that is running (at most the check's own
// time-out).
class AccessibilityTrustCache final : public QObject
{
    Q_OBJECT

public:
    // `initial` is the answer known so far; `permission` must outlive the cache and answer from
    // any thread.
    AccessibilityTrustCache(AccessibilityPermission& permission, bool initial, QObject* parent = nullptr);
    ~AccessibilityTrustCache() override;

    bool isEnabled() const { return m_enabled; }
    // Asks again unless a question is running; never waits.
    void refresh();
    bool isAsking() const { return m_asking; }

signals:
    // A question came back (with the same answer or a new one).
    void answered(bool enabled);

private:
    QCoro::Task<> ask();

    AccessibilityPermission& m_permission;
    bool m_enabled;
    bool m_asking = false;
    SerialWorker m_worker;
};

} // namespace sayloft
