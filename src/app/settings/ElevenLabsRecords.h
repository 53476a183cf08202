#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sayloft {

// Records decoded from ElevenLabs replies (and, for voices, from the relay's voice list). The field
// names are the service's own keys. Decoding is all or nothing: fromJson throws DecodingError when
// a required field is missing or null or any listed field has another JSON type; other keys are
// ignored. Plain values; never stored by the program.

// A voice of the user's library, or of the relay.
struct ElevenLabsVoice
{
    QString voice_id;
    QString name;
    std::optional<QString> category;
    std::optional<std::map<QString, QString>> labels; // "accent", "gender" and "age" are read
    std::optional<QString> preview_url;

    // One line from the "accent", "gender" and "age" labels ("American, female, middle-aged"); empty without labels.
    QString subtitle() const;

    static ElevenLabsVoice fromJson(const nlohmann::json& value);
    // The voices of a reply body {"voices": [...]}, in its order.
    static std::vector<ElevenLabsVoice> listFromReply(const QByteArray& body);
    bool operator==(const ElevenLabsVoice&) const = default;
};

// A voice of the service's public library.
struct ElevenLabsSharedVoice
{
    QString public_owner_id;
    QString voice_id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> preview_url;
    std::optional<QString> accent;
    std::optional<QString> gender;
    std::optional<QString> age;
    std::optional<QString> use_case;
    std::optional<QString> category;
    std::optional<std::int64_t> cloned_by_count;
    std::optional<bool> free_users_allowed;

    // "public_owner_id/voice_id"
    QString id() const { return public_owner_id + QLatin1Char('/') + voice_id; }

    static ElevenLabsSharedVoice fromJson(const nlohmann::json& value);
    // The voices of a reply body {"voices": [...]}, in its order.
    static std::vector<ElevenLabsSharedVoice> listFromReply(const QByteArray& body);
    bool operator==(const ElevenLabsSharedVoice&) const = default;
};

// The character usage of the key's account.
struct ElevenLabsSubscription
{
    std::int64_t character_count = 0;
    std::int64_t character_limit = 0;
    std::optional<std::int64_t> next_character_count_reset_unix; // seconds since 1970-01-01 UTC
    std::optional<QString> tier;

    static ElevenLabsSubscription fromJson(const nlohmann::json& value);
    bool operator==(const ElevenLabsSubscription&) const = default;
};

} // namespace sayloft
