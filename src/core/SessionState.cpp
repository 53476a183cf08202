#include "SessionState.h"

#include <array>

namespace sayloft {

SessionState::Kind SessionState::kind() const
{
    if (const auto* plain = std::get_if<Plain>(&m_value)) {
        return plain->kind;
    }
    return std::holds_alternative<ReadingEndReason>(m_value) ? Kind::Completed : Kind::Failed;
}

std::optional<ReadingEndReason> SessionState::endReason() const
{
    if (const auto* reason = std::get_if<ReadingEndReason>(&m_value)) {
        return *reason;
    }
    return std::nullopt;
}

std::optional<ReadingError> SessionState::error() const
{
    if (const auto* error = std::get_if<ReadingError>(&m_value)) {
        return *error;
    }
    return std::nullopt;
}

bool SessionState::isActive() const
{
    const auto k = kind();
    return k == Kind::Preparing || k == Kind::Speaking || k == Kind::Paused;
}

std::string SessionState::statusText() const
{
    switch (kind()) {
    case Kind::Idle:
        return "Ready";
    case Kind::Preparing:
        return "Locating text\u2026";
    case Kind::Speaking:
        return "Reading";
    case Kind::Paused:
        return "Paused";
    case Kind::Stopped:
        return "Stopped";
    case Kind::Completed:
        return std::string(sayloft::statusText(*endReason()));
    case Kind::Failed:
        return error()->userMessage();
    }
    return {};
}

bool SessionState::canTransition(const SessionState& from, const SessionState& to)
{
    return canTransition(from.kind(), to.kind());
}

bool SessionState::canTransition(Kind from, Kind to)
{
    // Rows are the target state, columns the current state, both in the order of Kind.
    static constexpr std::array<std::array<bool, 7>, 7> kAllowed { {
        // from: idle  prep   speak  pause  stop   compl  fail
        { true, true, false, false, true, true, true }, // to idle
        { true, true, true, true, true, true, true }, // to preparing
        { false, true, false, true, false, false, false }, // to speaking
        { false, false, true, false, false, false, false }, // to paused
        { false, true, true, true, false, false, false }, // to stopped
        { false, true, true, false, false, false, false }, // to completed
        { false, true, true, true, false, false, false }, // to failed
    } };
    return kAllowed[static_cast<std::size_t>(to)][static_cast<std::size_t>(from)];
}

} // namespace sayloft
