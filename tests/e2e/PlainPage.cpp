/*
 * Renders a four-paragraph page with no accessible text and finds a point on its third line by
 * scanning the image. Rows holding any pixel darker than mid-grey form bands of ink. The point
 * lies on the middle row of the third band, 8 pixels right of the first dark pixel on that row.
 */
#include "PlainPage.h"

#include <utility>
#include <vector>

namespace sayloft::test {

PlainPage plainPage()
{
    const QString pointed = QStringLiteral("Gardeners water the roses along the quiet avenue.");
    PlainPage plain;
    plain.page = composePage(QStringLiteral("page 900 22 light sans\n"
                                            "paragraph: Morning trains leave the station before sunrise.\n"
                                            "paragraph: Bakers open their shops while the streets are empty.\n"
                                            "paragraph: %1\n"
                                            "paragraph: Children walk to school with their bright umbrellas.\n")
                                 .arg(pointed));
    // Split on single spaces, so the last word keeps its period: "avenue.".
    plain.pointedLine = pointed.split(QLatin1Char(' '));

    // The bands of rows with ink, from the top; the third is the pointed line.
    const QImage image = plain.page.image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::pair<int, int>> bands;
    bool inInk = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && !inInk)
            bands.emplace_back(y, y);
        if (ink)
            bands.back().second = y;
        inInk = ink;
    }
    if (bands.size() < 3)
        return plain; // the pointer stays at the corner; the caller's check of the page fails
    // A band spanning rows 70 to 91 gives middle row 80.
    const int middle = (bands[2].first + bands[2].second) / 2;
    int left = 0;
    while (left < image.width() && qGray(image.pixel(left, middle)) >= 128)
        ++left;
    plain.pointer = ScreenPoint { double(left + 8), double(middle) };
    return plain;
}

} // namespace sayloft::test
