#pragma once

namespace sayloft {

struct SnapshotRequest;

// The "--snapshot-dashboard" mode: renders one window off screen into a PNG file. 0 when the file
// was written, 1 otherwise. Main thread, with the application object made.
namespace SnapshotMode {

int run(const SnapshotRequest& request);

} // namespace SnapshotMode
} // namespace sayloft
