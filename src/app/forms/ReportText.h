#pragma once

#include "settings/Feedback.h"

#include <QString>

namespace sayloft {

// The texts of the problem report form that follow from the reading and the user's choices: the
// category labels, the line that names the reading and the sentence that says what a report
// carries. Pure functions; main thread or any.
namespace ReportText {

inline constexpr const char* kThanks = "Thanks. Reports like this make reading better for everyone.";

// The label the form shows for a category ("It read menus, buttons or ads" …).
QString problemLabel(Feedback::Problem problem);

// The application, the site when there is one, "your highlight" or "from mouse", and
// `relativeDate` (the reading's date as the locale words it), joined by ", ".
QString context(const LastReading& reading, const QString& relativeDate);

// "Sent anonymously: " and what goes out, ending ". No account, email or other text.". The note
// counts only when it holds more than white space, as for the report itself.
QString whatsSent(const LastReading& reading, const QString& note, bool includeSentence);

} // namespace ReportText
} // namespace sayloft
