#include "ThreadNames.h"

#include <filesystem>
#include <fstream>

namespace sayloft::test {

int threadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

} // namespace sayloft::test
