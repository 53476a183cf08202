#pragma once

#include "shell/selftest/SelfTestDeps.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace sayloft {

// A headless check of the reading road that needs no other program, window or permission: it
// draws its own pages, recognises them, reads them from a pointer (start at the pointed word, skip
// what comes before and the sidebar, snap a pointer in the margin, read a band first and then the
// rest), finds a highlighted sentence, counts the voices and measures the pace presets. It prints
// one line per check beginning "PASS " or "FAIL ", information lines beginning with five blanks,
// and last "SELFTEST OK" or "SELFTEST FAILED (N)". Main thread; the program runs it once.
namespace SelfTest {

// How long the pace calibration may take; its late result is ignored.
inline constexpr double kCalibrationDeadlineSeconds = 90.0;

// The pages' sizes and texts.
inline constexpr QSizeF kSidebarPageSize { 900, 620 };
inline constexpr QSizeF kColumnPageSize { 900, 1100 };
inline constexpr QSizeF kHighlightPageSize { 900, 260 };
inline constexpr char16_t kHighlightedSentence[] = u"The highlighted sentence is the only one that should be read.";
std::vector<std::u16string> sidebarPageParagraphs();
std::vector<std::u16string> sidebarPageEntries();
std::vector<std::u16string> columnPageParagraphs();

// Runs every check, writing the report to deps.out and, at the end, one timing line to deps.log.
// 0 when no check failed; 1 otherwise, and after the two early stops (page 1 not drawn or not
// recognised), which print their one line and no verdict. Recognition blocks the main thread;
// the calibration runs on the event loop, which must turn until the task ends.
QCoro::Task<int> run(SelfTestDeps deps);

} // namespace SelfTest
} // namespace sayloft
