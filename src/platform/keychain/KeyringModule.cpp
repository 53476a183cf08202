// The keyring module: LibsecretKeychain and the libraries it needs (libsecret, GIO), loaded by the
// program the first time it asks for a key (ModuleKeychain).
#include "keychain/LibsecretKeychain.h"

extern "C" __attribute__((visibility("default"))) sayloft::Keychain* sayloftCreateKeychain(long long boundMilliseconds)
{
    return new sayloft::LibsecretKeychain(std::chrono::milliseconds(boundMilliseconds));
}
