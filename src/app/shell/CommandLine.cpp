#include "shell/CommandLine.h"

#include <algorithm>

namespace sayloft {

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    // Options start after the program path.
    const auto begin = arguments.empty() ? arguments.end() : arguments.begin() + 1;
    const auto end = arguments.end();
    const auto has = [&](const char* option) { return std::find(begin, end, option) != end; };
    // The argument right after the first occurrence of `option`; nothing when there is none.
    const auto valueAfter = [&](const char* option) -> std::optional<std::string> {
        const auto found = std::find(begin, end, option);
        if (found == end || found + 1 == end)
            return std::nullopt;
        return *(found + 1);
    };

    CommandLine result;
    if (has("--selftest")) {
        result.mode = LaunchMode::SelfTest;
        return result;
    }
    const std::optional<std::string> outputPath = valueAfter("--snapshot-dashboard");
    if (!outputPath)
        return result;
    result.mode = LaunchMode::Snapshot;
    result.snapshot.outputPath = *outputPath;
    result.snapshot.page = valueAfter("--page");
    if (has("--setup"))
        result.snapshot.view = SnapshotView::Setup;
    else if (has("--report"))
        result.snapshot.view = SnapshotView::Report;
    result.snapshot.dark = has("--dark");
    return result;
}

} // namespace sayloft
