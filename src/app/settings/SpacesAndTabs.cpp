#include "settings/SpacesAndTabs.h"

namespace sayloft {

QString trimmedOfSpacesAndTabs(const QString& text)
{
    // Tabs and every space separator (no-break, thin, ideographic …), as a user pastes them.
    const auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) {
        ++start;
    }
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace sayloft
