/*
 * Shared base for speech services: the text names of the states, and the delayed Failed report
 * that services use when a message cannot be sent.
 */
#include "speech/SpeechService.h"

#include <QPointer>

namespace sayloft {

std::string_view toString(SpeechServiceState state)
{
    switch (state) {
    case SpeechServiceState::Absent:
        return "absent";
    case SpeechServiceState::Starting:
        return "starting";
    case SpeechServiceState::Running:
        return "running";
    case SpeechServiceState::Dead:
        return "dead";
    }
    // Reached only for a value outside the four enumerators, which is answered as "absent".
    return "absent";
}

SpeechService::SpeechService(QObject* parent)
    : QObject(parent)
{
}

// Out of line so that the interface has one home for its vtable.
SpeechService::~SpeechService() = default;

void SpeechService::postFailure(MessageId id)
{
    // The lambda emits only if the service still exists when the event loop runs it.
    const QPointer<SpeechService> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            // The queued call means Failed arrives after the caller's say() has returned and its
            // id is known.
            if (self)
                emit self->eventArrived(ServiceEvent { id, ServiceEvent::Kind::Failed, {} });
        },
        Qt::QueuedConnection);
}

} // namespace sayloft
