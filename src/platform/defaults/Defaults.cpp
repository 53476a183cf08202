/*
 * Strips unstorable parts before writing; a wholly unstorable value removes the key.
 */
#include "defaults/Defaults.h"

namespace sayloft {

void Defaults::setValue(std::string_view domain, std::string_view key, const DefaultsValue& value)
{
    writeValue(domain, key, storableDefaultsValue(value));
}

} // namespace sayloft
