/*
 * Hashes routes and configurations for Qt hash containers from the same members that operator==
 * compares, so equal values hash alike.
 */
#include "speech/ElevenLabsConfig.h"

#include <QHashFunctions>

namespace sayloft {

std::size_t qHash(const ElevenLabsRoute& route, std::size_t seed)
{
    if (const auto* own = std::get_if<ElevenLabsRoute::OwnKey>(&route.value)) {
        // The tags 0 and 1 keep an own key from hashing like a relay with equal text.
        return qHashMulti(seed, 0, own->key);
    }
    const auto& premium = std::get<ElevenLabsRoute::Premium>(route.value);
    return qHashMulti(seed, 1, premium.service, premium.credential);
}

std::size_t qHash(const ElevenLabsConfig& config, std::size_t seed)
{
    return qHashMulti(seed, config.route, config.voiceID, config.model, static_cast<int>(config.pace));
}

} // namespace sayloft
