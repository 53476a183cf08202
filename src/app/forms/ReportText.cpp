/*
 * Turns a reading and the form's choices into the report form's fixed wording. Labels come from a
 * fixed table searched in order. context() and whatsSent() build lists of phrases joined by ", ",
 * adding the optional ones only when the reading or the note supplies them.
 */
#include "forms/ReportText.h"

#include "UnicodeText.h"

#include <QStringList>

#include <array>
#include <utility>

namespace sayloft::ReportText {

namespace {

// The form takes the order of its choices from Feedback::allProblems() and only asks this table
// for each label, so the order here does not reach the screen.
constexpr std::array<std::pair<Feedback::Problem, const char*>, 7> kLabels { {
    { Feedback::Problem::ReadInterface, "It read menus, buttons or ads" },
    { Feedback::Problem::SkippedText, "It skipped some of the text" },
    { Feedback::Problem::WrongStart, "It started in the wrong place" },
    { Feedback::Problem::ReadPastHighlight, "It read more than my highlight" },
    { Feedback::Problem::Mispronounced, "It said a word wrong" },
    { Feedback::Problem::TooSlow, "It took too long to start" },
    { Feedback::Problem::Other, "Something else" },
} };

} // namespace

QString problemLabel(Feedback::Problem problem)
{
    for (const auto& [known, label] : kLabels) {
        if (known == problem) {
            return QString::fromUtf8(label);
        }
    }
    // A problem missing from the table gets an empty label rather than a failure.
    return {};
}

QString context(const LastReading& reading, const QString& relativeDate)
{
    QStringList items { QString::fromStdString(reading.appName) };
    if (reading.site) {
        items << QString::fromStdString(*reading.site);
    }
    // Any mode other than "highlight" is worded "from mouse"; for example, "Editor, example.org,
    // your highlight, Yesterday".
    items << (reading.mode == "highlight" ? QStringLiteral("your highlight") : QStringLiteral("from mouse"));
    items << relativeDate;
    return items.join(QStringLiteral(", "));
}

QString whatsSent(const LastReading& reading, const QString& note, bool includeSentence)
{
    QStringList items;
    if (reading.site) {
        items << QStringLiteral("the app and website (") + QString::fromStdString(*reading.site) + QLatin1Char(')');
    } else {
        items << QStringLiteral("the app");
    }
    items << QStringLiteral("the problem you picked") << QStringLiteral("how the text was found")
          << QStringLiteral("the app version");
    const std::u16string noteText = note.toStdU16String();
    // The note is trimmed as UTF-16, so a note of only spaces or newlines does not add "your
    // note".
    if (!Unicode::trimWhitespaceAndNewlines(noteText).empty()) {
        items << QStringLiteral("your note");
    }
    // Without a first sentence there is no box to tick, whatever the flag says.
    if (includeSentence && reading.firstSentence) {
        items << QStringLiteral("that sentence");
    }
    // For example, with no site, a blank note and no sentence: "Sent anonymously: the app, the
    // problem you picked, how the text was found, the app version. No account, email or other
    // text."
    return QStringLiteral("Sent anonymously: ") + items.join(QStringLiteral(", "))
        + QStringLiteral(". No account, email or other text.");
}

} // namespace sayloft::ReportText
