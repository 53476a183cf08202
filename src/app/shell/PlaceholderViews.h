#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace sayloft {

struct LastReading;

// The contents of the setup and report windows until their own views exist: each names what it will show and
// offers the one action its window relies on. Main thread; the caller owns what is returned.
namespace PlaceholderViews {

// A "Done" button that runs `done`.
std::unique_ptr<QWidget> setupGuide(std::function<void()> done);
// The reading's application and a "Close" button that runs `close`.
std::unique_ptr<QWidget> report(const LastReading& reading, std::function<void()> close);

} // namespace PlaceholderViews
} // namespace sayloft
