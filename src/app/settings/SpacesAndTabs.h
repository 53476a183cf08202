#pragma once

#include <QString>

namespace sayloft {

// `text` without the spaces (any space separator) and tabs at either end. Line breaks and other white space stay: what
// a user typed on several lines keeps them. Pure.
QString trimmedOfSpacesAndTabs(const QString& text);

} // namespace sayloft
