// Rewrites the standard domain in a loop, for the test that reads the file from another process
// while it changes. Usage: defaults_writer_child <folder> <rounds>
#include "defaults/JsonFileDefaults.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    sayloft::JsonFileDefaults defaults(argv[1], argv[1]);
    for (int round = 0; round < rounds; ++round) {
        // A payload of changing size, so the file's length differs between writes.
        defaults.setValue("payload", std::string(1000 + 37 * (round % 100), char('a' + round % 26)));
        defaults.setValue("counter", round);
        defaults.flush();
    }
    return 0;
}
