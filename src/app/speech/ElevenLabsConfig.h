#pragma once

#include "PacePreset.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <variant>

namespace sayloft {

// How an online utterance reaches ElevenLabs: with the user's own API key, or through the product
// web service's speech relay with its base URL and the relay credential. Both keys are secrets and
// travel only in their request header. A plain value, compared and hashed member by member.
struct ElevenLabsRoute
{
    struct OwnKey
    {
        QString key;
        bool operator==(const OwnKey&) const = default;
    };
    struct Premium
    {
        QUrl service;
        QString credential;
        bool operator==(const Premium&) const = default;
    };

    std::variant<OwnKey, Premium> value;

    static ElevenLabsRoute ownKey(QString key) { return { OwnKey { std::move(key) } }; }
    static ElevenLabsRoute premium(QUrl service, QString credential)
    {
        return { Premium { std::move(service), std::move(credential) } };
    }
    // Whether this is the relay.
    bool isPremium() const { return std::holds_alternative<Premium>(value); }

    bool operator==(const ElevenLabsRoute&) const = default;
};

// Everything an online utterance is spoken with: the route, the voice, the synthesis model and the
// pace. The online engine asks for it anew on every utterance. A plain value.
struct ElevenLabsConfig
{
    // The service takes speeds in this range; the rest of a pace is played faster locally.
    static constexpr double kLowestServiceSpeed = 0.7;
    static constexpr double kHighestServiceSpeed = 1.2;

    ElevenLabsRoute route;
    QString voiceID;
    QString model;
    PacePreset pace = PacePreset::Normal;

    // The speed asked of the service and the local playback rate; together they make the pace.
    SpeedSplit speeds() const { return splitSpeed(pace, kLowestServiceSpeed, kHighestServiceSpeed); }

    bool operator==(const ElevenLabsConfig&) const = default;
};

std::size_t qHash(const ElevenLabsRoute& route, std::size_t seed = 0);
std::size_t qHash(const ElevenLabsConfig& config, std::size_t seed = 0);

} // namespace sayloft
