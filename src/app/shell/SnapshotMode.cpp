#include "shell/SnapshotMode.h"

#include "shell/CommandLine.h"

#include <cstdio>

namespace sayloft::SnapshotMode {

int run(const SnapshotRequest&)
{
    // The windows it renders are not part of this build yet.
    std::fputs("sayloft: the dashboard snapshot is not available in this build\n", stderr);
    return 1;
}

} // namespace sayloft::SnapshotMode
