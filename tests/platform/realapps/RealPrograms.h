#pragma once

#include "AXTestValues.h"
#include "RealDesktop.h"
#include "ax/AXElement.h"
#include "ocr/TextRecognizer.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft::test {

// The programs the real-applications suite and its benchmark read: Firefox and Chromium showing a
// page of ours, mousepad with two files in tabs, gnome-text-editor (GTK 4), FeatherPad (Qt 5), FocusWriter (Qt 6),
// LibreOffice Writer with a document of ours and Evince with a PDF made from one, each with a
// fresh profile and no traffic of its own, and xterm and xfce4-terminal running less on a text file
// of ours; and long documents: Writer with one of five pages, Evince with a PDF of five, a page with
// a long table in both browsers, and Firefox's own PDF viewer with a PDF of four tall pages. Main
// thread only.
struct RealProgramSpec
{
    const char* name; // also the test parameter: letters and underscores
    std::function<std::unique_ptr<TestProgram>(const RealDesktop&)> start;
    const char* title; // a pattern of its main window's title
    int width;
    int height;
    // The started process starts the program in a process of its own (LibreOffice's launcher):
    // its window is found by its title alone.
    bool launches = false;
};

const std::map<std::string, RealProgramSpec>& realPrograms();

// The words of column A of the Calc ledger, one a row from row 2 on, each shown once; the rows
// after them, up to kCalcLastRow, hold "Later <row>" below the window.
inline const std::vector<std::u16string_view>& calcWords()
{
    static const std::vector<std::u16string_view> words { u"alder", u"birch", u"cedar", u"daisy", u"elm", u"fern",
        u"grape", u"hazel", u"iris", u"juniper", u"kale", u"lilac", u"maple", u"nettle", u"olive", u"poppy",
        u"quince", u"rowan", u"sage", u"thyme", u"tulip", u"violet", u"willow", u"yarrow", u"zinnia", u"aster",
        u"basil", u"clover", u"dahlia", u"endive" };
    return words;
}
inline constexpr int kCalcLastRow = 140;

// A program started and its main window placed at a fixed spot of the desktop.
struct RealProgram
{
    std::unique_ptr<TestProgram> process;
    QString window;
    std::int32_t pid = 0; // the process that shows the window
};

// Starts a program and places its window; why not, when it could not be.
std::optional<std::string> startRealProgram(const RealDesktop& desktop, const RealProgramSpec& spec, RealProgram& into);

// How long a program may take to start and show its window before it counts as hung: LibreOffice's
// first start with a fresh profile took over 90 s beside one busy process per core.
inline constexpr int kRealStartMs = 240000;
// Where the programs' windows are placed.
inline constexpr int kWindowX = 40;
inline constexpr int kWindowY = 30;

// An element's frame on screen; absent when it reports none or an empty one.
std::optional<ScreenRect> shownFrame(const AXElement& element);
// The first shown element in document order with `role` whose text holds `part`.
std::optional<AXElement> findShownText(const AXElement& root, std::u16string_view role, std::u16string_view part);

// Waits until the program shows `part` in an element of `role` and gives the box of the character
// `offset` units into the first `word` from `part` on inside it (else the first in it), from the
// program's own answers.
std::optional<ScreenRect> boxOfCharacter(const AXElement& app, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, std::int64_t offset, int timeoutMs = kRealStartMs);
// The middle of that character.
std::optional<ScreenPoint> placeOfWord(const AXElement& app, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, std::int64_t offset, int timeoutMs = kRealStartMs);

// Finds `word` on screen in the window of process `pid` as a user sees it, by recognising the
// window's image, without asking the program anything: a lookup that must be the first question
// the program gets is aimed so. The middle of the word's first character; absent when it is not seen.
std::optional<ScreenPoint> placeOfWordOnScreen(std::int32_t pid, std::u16string_view word);
// The box of that word on screen.
std::optional<ScreenRect> boxOfWordOnScreen(std::int32_t pid, std::u16string_view word);
// The lines recognised on the images of process `pid`'s windows, their and their words' boxes on screen.
std::vector<RecognizedLine> linesOnScreen(std::int32_t pid);

// Waits until the program answers at once again: a window just placed or a pointer just moved may
// keep a toolkit busy, and a lookup's time should be ours, not its.
void waitUntilAnswering(const AXElement& app);

} // namespace sayloft::test
