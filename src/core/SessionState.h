#pragma once

#include "ReadingRecords.h"

#include <string>
#include <variant>

namespace sayloft {

// The state of the one reading session as the rest of the program sees it. Changes pass the fixed
// transition table of canTransition(); the status item, menu, player and dashboard show statusText().
class SessionState
{
public:
    enum class Kind { Idle, Preparing, Speaking, Paused, Stopped, Completed, Failed };

    SessionState()
        : m_value(Plain { Kind::Idle })
    {
    }
    // For the five cases that carry nothing (not Completed or Failed).
    static SessionState idle() { return SessionState(Plain { Kind::Idle }); }
    static SessionState preparing() { return SessionState(Plain { Kind::Preparing }); }
    static SessionState speaking() { return SessionState(Plain { Kind::Speaking }); }
    static SessionState paused() { return SessionState(Plain { Kind::Paused }); }
    static SessionState stopped() { return SessionState(Plain { Kind::Stopped }); }
    static SessionState completed(ReadingEndReason reason) { return SessionState(reason); }
    static SessionState failed(ReadingError error) { return SessionState(std::move(error)); }

    Kind kind() const;
    // The carried end reason or error; nothing for the other cases.
    std::optional<ReadingEndReason> endReason() const;
    std::optional<ReadingError> error() const;

    // Preparing, speaking or paused: a reading is under way.
    bool isActive() const;
    // The one-line status, UTF-8.
    std::string statusText() const;

    // Whether the session may go from one state to the other; carried values play no part.
    static bool canTransition(const SessionState& from, const SessionState& to);
    static bool canTransition(Kind from, Kind to);

    bool operator==(const SessionState&) const = default;

private:
    struct Plain
    {
        Kind kind;
        bool operator==(const Plain&) const = default;
    };
    using Value = std::variant<Plain, ReadingEndReason, ReadingError>;
    explicit SessionState(Value value)
        : m_value(std::move(value))
    {
    }
    Value m_value;
};

} // namespace sayloft
