#pragma once

#include <filesystem>
#include <string>

namespace sayloft::test {

// Called first in every suite's main(): points HOME and the XDG folders at a fresh temporary
// folder, pins the locale and the time zone, and selects Qt's offscreen platform, so a test never
// touches a real home and results never depend on the machine.
void prepareTestEnvironment();

// A file under tests/fixtures.
std::filesystem::path fixturePath(const std::string& relative);

} // namespace sayloft::test
