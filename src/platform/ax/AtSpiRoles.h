#pragma once

#include <cstdint>
#include <string_view>

namespace sayloft {

// The AT-SPI role numbers and state bits the back end looks at, and the one table that turns an
// AT-SPI role into the role and subrole names the extraction asks about ("AXStaticText",
// "AXTextArea", "AXWebArea" ...). Pure functions; any thread.
namespace AtSpiRoles {

// AT-SPI role numbers (the Accessible interface's GetRole answer).
enum Role : std::uint32_t {
    Invalid = 0,
    Alert = 2,
    CheckBox = 7,
    ColumnHeader = 10,
    Dialog = 16,
    Frame = 23,
    Label = 29,
    ListItem = 32,
    Panel = 39,
    PasswordText = 40,
    RowHeader = 47,
    ScrollPane = 49,
    Table = 55,
    TableCell = 56,
    TableColumnHeader = 57,
    TableRowHeader = 58,
    Text = 61,
    TreeTable = 66,
    Window = 69,
    Paragraph = 73,
    Application = 75,
    Entry = 79,
    DocumentFrame = 82,
    Heading = 83,
    Link = 88,
    TableRow = 90,
    TreeItem = 91,
    DocumentText = 94,
    DocumentWeb = 95,
    Landmark = 110,
    Static = 116,
};

// AT-SPI state numbers: bit n of the GetState answer (two 32-bit words).
enum State : std::uint32_t {
    Active = 1,
    Busy = 3,
    Checked = 4,
    Defunct = 6,
    Editable = 7,
    Enabled = 8,
    Focused = 12,
    Iconified = 15,
    MultiLine = 17,
    Selected = 23,
    Showing = 25,
    SingleLine = 26,
    Visible = 30,
};

// What the element's role shapes in the back end beyond its names.
enum class Shape {
    Plain, // children as the application lists them
    StaticText, // a leaf: its text is its value
    TextField, // an editable or read-only text: its text is its value
    TextContainer, // keeps inline text between embedded objects; the back end presents the runs as children
    NamedItem, // a cell or list item: its name becomes a static-text child when it has no children of its own
    Table, // rows come from the table interface when the application lists only cells
    Window,
    Application,
};

struct Mapping
{
    std::u16string_view role;
    std::u16string_view subrole; // empty: none
    Shape shape = Shape::Plain;
};

// The mapping of an AT-SPI role. `multiLine` tells a text area from a text field. `xmlRoles` is
// the "xml-roles" object attribute of a landmark ("main", "navigation" ...); it picks the subrole.
Mapping map(std::uint32_t role, bool multiLine = false, std::u16string_view xmlRoles = {});

// Whether an object of this role holds a secret (a password field): no text of it ever leaves the
// back end, whichever element's attribute would gather it.
bool isSecure(std::uint32_t role);

// Whether the role needs the element's states to be mapped (a text field or a text area).
bool needsStates(std::uint32_t role);
// Whether the role needs the element's object attributes to be mapped (a landmark's kind).
bool needsAttributes(std::uint32_t role);

// Whether bit `state` is set in a GetState answer.
bool hasState(std::uint32_t low, std::uint32_t high, State state);

} // namespace AtSpiRoles
} // namespace sayloft
