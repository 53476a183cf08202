#pragma once

namespace sayloft {

struct SnapshotRequest;

// The "--snapshot-dashboard" mode: renders one window off screen into a PNG file, printing
// nothing. Main thread.
namespace SnapshotMode {

// Size of the rendered window, in pixels (scale 1).
inline constexpr int kDashboardWidth = 1120;
inline constexpr int kDashboardHeight = 760;
inline constexpr int kReportWidth = 440;
inline constexpr int kReportHeight = 560;
// How long the views run before the picture is taken, so that they lay out and start.
inline constexpr int kSettleMs = 500;
// The host of the sample reading the report form shows.
inline constexpr const char* kSampleSite = "www.example.com";

// Drops every message Qt and the program would print; called before the application object
// exists, so that its own start-up stays silent too.
void silenceMessages();

// With the application object made: 0 when the file was written, 1 otherwise.
int run(const SnapshotRequest& request);

} // namespace SnapshotMode
} // namespace sayloft
