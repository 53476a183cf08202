#include "AtSpiRoles.h"

namespace sayloft::AtSpiRoles {

namespace {

constexpr std::u16string_view kGroup = u"AXGroup";

Mapping group(std::u16string_view subrole = {})
{
    return { kGroup, subrole, Shape::TextContainer };
}

std::u16string_view landmarkSubrole(std::u16string_view xmlRoles)
{
    // "xml-roles" may hold several words; the first names the landmark.
    const auto end = xmlRoles.find(u' ');
    const std::u16string_view first = xmlRoles.substr(0, end);
    if (first == u"main") {
        return u"AXLandmarkMain";
    }
    if (first == u"navigation") {
        return u"AXLandmarkNavigation";
    }
    if (first == u"banner") {
        return u"AXLandmarkBanner";
    }
    if (first == u"contentinfo") {
        return u"AXLandmarkContentInfo";
    }
    if (first == u"complementary") {
        return u"AXLandmarkComplementary";
    }
    if (first == u"search") {
        return u"AXLandmarkSearch";
    }
    if (first == u"region") {
        return u"AXLandmarkRegion";
    }
    if (first == u"form") {
        return u"AXLandmarkForm";
    }
    return {};
}

} // namespace

Mapping map(std::uint32_t role, bool multiLine, std::u16string_view xmlRoles)
{
    switch (role) {
    case Application:
        return { u"AXApplication", {}, Shape::Application };
    case Frame:
    case Window:
        return { u"AXWindow", u"AXStandardWindow", Shape::Window };
    case Dialog:
    case Alert:
        return { u"AXWindow", u"AXDialog", Shape::Window };

    case Label:
    case Static:
    case 1: // accelerator label
        return { u"AXStaticText", {}, Shape::StaticText };
    case Text:
    case Entry:
    case 77: // edit bar
        return multiLine ? Mapping { u"AXTextArea", {}, Shape::TextField }
                         : Mapping { u"AXTextField", {}, Shape::TextField };
    case PasswordText:
        return { u"AXTextField", u"AXSecureTextField", Shape::TextField };
    case 60: // terminal: a text area whose highlight only its window's own selection tells
        return { u"AXTextArea", u"AXTerminal", Shape::TextField };

    // Documents are read like web pages: from the pointed word through their paragraphs, which
    // are leaves of the walk (a word processor's document text, a PDF viewer's pages).
    case DocumentWeb:
    case DocumentFrame:
    case DocumentText:
    case 96: // e-mail document
        return { u"AXWebArea", {}, Shape::TextContainer };
    case Heading:
        return { u"AXHeading", {}, Shape::TextContainer };
    case Link:
        return { u"AXLink", {}, Shape::TextContainer };
    case Landmark:
        return group(landmarkSubrole(xmlRoles));
    case 109: // article
        return group(u"AXDocumentArticle");
    case 54: // status bar
        return group(u"AXApplicationStatus");
    case 115: // timer
        return group(u"AXApplicationTimer");
    case 112: // marquee
        return group(u"AXApplicationMarquee");
    case 111: // log
        return group(u"AXApplicationLog");

    case Table:
    case TreeTable:
    case 92: // spreadsheet
        return { u"AXTable", {}, Shape::Table };
    case TableRow:
        return { u"AXRow", {}, Shape::TextContainer };
    case TreeItem:
        return { u"AXRow", u"AXOutlineRow", Shape::NamedItem };
    case TableCell:
    case ColumnHeader:
    case RowHeader:
    case TableColumnHeader:
    case TableRowHeader:
        return { u"AXCell", {}, Shape::NamedItem };
    case 31: // list
    case 98: // list box
    case 121: // description list
        return { u"AXList", {}, Shape::Plain };
    case ListItem:
        return { kGroup, {}, Shape::NamedItem };
    case 65: // tree
        return { u"AXOutline", {}, Shape::Plain };

    case ScrollPane:
        return { u"AXScrollArea", {}, Shape::Plain };
    case 53: // split pane
        return { u"AXSplitGroup", {}, Shape::Plain };
    case 43: // push button
        return { u"AXButton", {}, Shape::Plain };
    case 129: // push button with a menu
        return { u"AXMenuButton", {}, Shape::Plain };
    case 62: // toggle button
        return { u"AXCheckBox", u"AXToggle", Shape::Plain };
    case CheckBox:
        return { u"AXCheckBox", {}, Shape::Plain };
    case 44: // radio button
        return { u"AXRadioButton", {}, Shape::Plain };
    case 37: // page tab
        return { u"AXRadioButton", u"AXTabButton", Shape::Plain };
    case 38: // page tab list
        return { u"AXTabGroup", {}, Shape::Plain };
    case 11: // combo box
        return { u"AXComboBox", {}, Shape::Plain };
    case 15: // dial
    case 51: // slider
        return { u"AXSlider", {}, Shape::Plain };
    case 52: // spin button
        return { u"AXIncrementor", {}, Shape::Plain };
    case 48: // scroll bar
        return { u"AXScrollBar", {}, Shape::Plain };
    case 63: // tool bar
        return { u"AXToolbar", {}, Shape::Plain };
    case 34: // menu bar
        return { u"AXMenuBar", {}, Shape::Plain };
    case 33: // menu
    case 41: // popup menu
        return { u"AXMenu", {}, Shape::Plain };
    case 35: // menu item
    case 8: // check menu item
    case 45: // radio menu item
    case 59: // tear-off menu item
        return { u"AXMenuItem", {}, Shape::Plain };
    case 26: // icon
    case 27: // image
    case 3: // animation
    case 100: // image map
    case 13: // desktop icon
        return { u"AXImage", {}, Shape::Plain };
    case 50: // separator
        return { u"AXSplitter", {}, Shape::Plain };
    case 64: // tool tip
        return { u"AXHelpTag", {}, Shape::Plain };
    case 42: // progress bar
        return { u"AXProgressIndicator", {}, Shape::Plain };
    case 103: // level bar
        return { u"AXLevelIndicator", {}, Shape::Plain };
    case 74: // ruler
        return { u"AXRuler", {}, Shape::Plain };
    case 6: // canvas
    case 18: // drawing area
        return { kGroup, {}, Shape::Plain };

    case Invalid:
    case 67: // unknown
        return { u"AXUnknown", {}, Shape::Plain };
    default:
        // Panels, fillers, sections, paragraphs, forms, block quotes, captions and the other
        // containers of documents and dialogs: a group that may hold inline text.
        return group();
    }
}

bool isSecure(std::uint32_t role)
{
    return role == PasswordText;
}

bool needsStates(std::uint32_t role)
{
    return role == Text || role == Entry || role == 77;
}

bool needsAttributes(std::uint32_t role)
{
    return role == Landmark;
}

bool hasState(std::uint32_t low, std::uint32_t high, State state)
{
    const std::uint32_t n = state;
    return n < 32 ? ((low >> n) & 1U) != 0 : ((high >> (n - 32)) & 1U) != 0;
}

} // namespace sayloft::AtSpiRoles
