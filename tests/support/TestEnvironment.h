#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft::test {

// Called first in every suite's main(): points HOME and the XDG folders at a fresh temporary
// folder, pins the locale and the time zone, and selects Qt's offscreen platform, so a test never
// touches a real home and results never depend on the machine.
void prepareTestEnvironment();

// The log file for the output of a helper process named `name`: "<name>.log" in the "logs" folder
// of the test home, which goes with the home when the test process ends normally and stays when it
// is killed. Before prepareTestEnvironment(), a folder of the system's temporary folder.
std::filesystem::path testLogFile(const std::string& name);

// This process's environment ("NAME=value" entries) without the entries that begin with one of
// `dropped` (a name with its "=", or a prefix such as "XDG_"): for a helper process that is given
// its own values of those.
std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> dropped);

// A file under tests/fixtures.
std::filesystem::path fixturePath(const std::string& relative);

// The whole of a file, byte for byte; empty when it is missing or cannot be read.
std::string fileContents(const std::filesystem::path& path);

} // namespace sayloft::test
