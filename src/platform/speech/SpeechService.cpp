#include "speech/SpeechService.h"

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
    return "absent";
}

SpeechService::SpeechService(QObject* parent)
    : QObject(parent)
{
}

// Out of line so that the interface has one home for its vtable.
SpeechService::~SpeechService() = default;

} // namespace sayloft
