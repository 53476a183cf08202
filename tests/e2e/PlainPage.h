#pragma once

#include "Geometry.h"
#include "ocr/RenderedPage.h"

#include <QStringList>

namespace sayloft::test {

// A page that exposes no accessible text, for the recognition path: four one-line paragraphs drawn
// black on white, with a place on its third line to point at.
struct PlainPage
{
    RenderedPage page;
    ScreenPoint pointer; // on the third line, near its start, relative to the page's top-left corner
    QStringList pointedLine; // the words of that line
};

PlainPage plainPage();

} // namespace sayloft::test
