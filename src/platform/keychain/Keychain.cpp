/*
 * Maps each keychain status to short lowercase text; a value outside the four named ones reads as
 * "error".
 */
#include "keychain/Keychain.h"

namespace sayloft {

std::string_view toString(KeychainStatus status)
{
    switch (status) {
    case KeychainStatus::Ok:
        return "ok";
    case KeychainStatus::NotFound:
        return "not found";
    case KeychainStatus::Unavailable:
        return "unavailable";
    case KeychainStatus::Error:
        return "error";
    }
    return "error";
}

} // namespace sayloft
