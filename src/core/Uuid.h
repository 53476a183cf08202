#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// Identities travel as upper-case UUID text ("8-4-4-4-12" hex digits), as stored files expect.
// A new random (version 4) UUID; safe to call from any thread.
std::string createUuid();

// Whether the text is a UUID in the 8-4-4-4-12 hex form (either case).
bool isUuid(std::string_view text);

// The UUID in its stored, upper-case form; nothing when the text is not a UUID.
std::optional<std::string> canonicalUuid(std::string_view text);

} // namespace sayloft
