/*
 * Decodes ElevenLabs reply bodies into the voice, shared-voice and subscription records using the
 * StrictJson readers. The two list replies share voiceList, which reads the "voices" array of the
 * reply object and decodes each element with the record's fromJson. A missing required field, or a
 * value of the wrong form, fails the whole decoding, so no partial record or list is returned.
 * ElevenLabsVoice::subtitle turns a voice's accent, gender and age labels into one caption.
 */
#include "settings/ElevenLabsRecords.h"

#include "settings/ElevenLabsClient.h"
#include "settings/StrictJson.h"

#include <nlohmann/json.hpp>

namespace sayloft {

using namespace StrictJson;

namespace {

// The elements keep the reply's order, and one bad element fails the whole list.
template <typename Record> std::vector<Record> voiceList(const QByteArray& body)
{
    const auto reply = StrictJson::object(body);
    std::vector<Record> records;
    for (const auto& element : requiredArray(reply, "voices")) {
        records.push_back(Record::fromJson(element));
    }
    return records;
}

} // namespace

QString ElevenLabsVoice::subtitle() const
{
    // A label is absent both when the voice has no labels map and when the key is missing from it.
    const auto label = [this](const char* key) -> std::optional<QString> {
        if (!labels) {
            return std::nullopt;
        }
        const auto it = labels->find(QLatin1String(key));
        return it == labels->end() ? std::nullopt : std::optional(it->second);
    };
    // The order is fixed as accent, gender, age; for example, accent "american" and gender
    // "female" give "American, female".
    return ElevenLabsClient::describe({ label("accent"), label("gender"), label("age") });
}

ElevenLabsVoice ElevenLabsVoice::fromJson(const nlohmann::json& value)
{
    const auto& o = object(value);
    // The values are positional, so their order must follow the field order of ElevenLabsVoice.
    return ElevenLabsVoice {
        requiredString(o, "voice_id"),
        requiredString(o, "name"),
        optionalString(o, "category"),
        optionalStringMap(o, "labels"),
        optionalString(o, "preview_url"),
    };
}

std::vector<ElevenLabsVoice> ElevenLabsVoice::listFromReply(const QByteArray& body)
{
    return voiceList<ElevenLabsVoice>(body);
}

ElevenLabsSharedVoice ElevenLabsSharedVoice::fromJson(const nlohmann::json& value)
{
    const auto& o = object(value);
    // The values are positional as well: the twelve values follow the field order of
    // ElevenLabsSharedVoice.
    return ElevenLabsSharedVoice {
        requiredString(o, "public_owner_id"),
        requiredString(o, "voice_id"),
        requiredString(o, "name"),
        optionalString(o, "description"),
        optionalString(o, "preview_url"),
        optionalString(o, "accent"),
        optionalString(o, "gender"),
        optionalString(o, "age"),
        optionalString(o, "use_case"),
        optionalString(o, "category"),
        optionalInteger(o, "cloned_by_count"),
        optionalBoolean(o, "free_users_allowed"),
    };
}

std::vector<ElevenLabsSharedVoice> ElevenLabsSharedVoice::listFromReply(const QByteArray& body)
{
    return voiceList<ElevenLabsSharedVoice>(body);
}

ElevenLabsSubscription ElevenLabsSubscription::fromJson(const nlohmann::json& value)
{
    const auto& o = object(value);
    // The used and allowed character counts are required, while the reset time and the tier may be
    // missing.
    return ElevenLabsSubscription {
        requiredInteger(o, "character_count"),
        requiredInteger(o, "character_limit"),
        optionalInteger(o, "next_character_count_reset_unix"),
        optionalString(o, "tier"),
    };
}

} // namespace sayloft
