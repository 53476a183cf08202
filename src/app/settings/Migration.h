#pragma once

#include <string_view>

namespace sayloft {

class Defaults;

// Imports, once, what the earlier build of the application left behind: its user defaults (its own
// domain) and its folder beside the application's data folder. Runs first at launch, on the main
// thread, before the settings and the stores exist, so that they see what was imported. The
// earlier domain and folder are left as they are.
namespace Migration {

inline constexpr std::string_view kFormerDomain = "com.example.Quillmark";
inline constexpr std::string_view kFormerFolderName = "Quillmark";
inline constexpr std::string_view kDoneKey = "migratedFromQuillmark";
// Present in the earlier domain when the user had chosen a login item.
inline constexpr std::string_view kLoginChoiceKey = "startAtLoginChosen";
// Asks the launch to register the login item again.
inline constexpr std::string_view kReRegisterLoginItemKey = "reRegisterLoginItem";
// Keys with this prefix are developer switches; they are never imported.
inline constexpr std::string_view kDeveloperKeyPrefix = "dev";

// Copies each key of the earlier domain that has no value here (developer switches aside), asks
// for the login item again when the earlier domain had one, copies the earlier folder when the
// current one does not exist yet, then sets the done flag. Does nothing once the flag is set.
// Never fails: a missing domain or folder is no error and a failed copy is ignored.
void run(Defaults& defaults);

} // namespace Migration
} // namespace sayloft
