#pragma once

#include <string>

namespace sayloft::test {

// How many of this process's threads bear `name` (as the system keeps it: its first 15 bytes), for
// a test that checks a component leaves no thread behind. Reads /proc; any thread.
int threadsNamed(const std::string& name);

} // namespace sayloft::test
