#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// Helpers for BCP-47 language tags as voice lists and locales write them. Pure functions.
namespace LanguageTag {

// The tag in its conventional casing: the language in lower case, a two-letter region in upper
// case, a four-letter script in title case, everything else (and all after a singleton such as
// "x") in lower case: "en-us" gives "en-US", "en-gb-scotland" gives "en-GB-scotland", "sr-latn-rs"
// gives "sr-Latn-RS", "en-gb-x-rp" gives "en-GB-x-rp". Underscores count as hyphens.
std::string canonical(std::string_view tag);

// The language subtag, in lower case ("en" for "en-GB").
std::string primary(std::string_view tag);

// Whether two tags name the same language, region and variants, casing aside.
bool same(std::string_view a, std::string_view b);

} // namespace LanguageTag
} // namespace sayloft
