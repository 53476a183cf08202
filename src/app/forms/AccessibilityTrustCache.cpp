/*
 * Keeps the last known accessibility permission state and refreshes it on a worker thread, at most
 * one ask at a time, emitting answered with each new result. Stopping the worker in the destructor
 * ends a pending ask without changing state.
 */
#include "forms/AccessibilityTrustCache.h"

#include "ax/AccessibilityPermission.h"

#include <QPointer>

namespace sayloft {

AccessibilityTrustCache::AccessibilityTrustCache(AccessibilityPermission& permission, bool initial, QObject* parent)
    : QObject(parent)
    , m_permission(permission)
    , m_enabled(initial)
    , m_worker(QStringLiteral("accessibility trust"))
{
}

AccessibilityTrustCache::~AccessibilityTrustCache()
{
    m_worker.stop();
}

void AccessibilityTrustCache::refresh()
{
    // A refresh while an ask is pending is dropped; m_asking is cleared only when an answer
    // arrives.
    if (m_asking) {
        return;
    }
    m_asking = true;
    QCoro::connect(ask(), this, [] {});
}

QCoro::Task<> AccessibilityTrustCache::ask()
{
    const QPointer<AccessibilityTrustCache> self(this);
    AccessibilityPermission* permission = &m_permission;
    bool enabled = false;
    try {
        enabled = co_await m_worker.run([permission] { return permission->isEnabled(); });
    } catch (const WorkerStopped&) {
        co_return;
    }
    // The answer may arrive after this object is destroyed; the QPointer then turns null, so no
    // member is touched.
    if (!self) {
        co_return;
    }
    m_asking = false;
    m_enabled = enabled;
    emit answered(enabled);
}

} // namespace sayloft
