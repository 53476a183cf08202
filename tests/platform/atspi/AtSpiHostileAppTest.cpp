// The AT-SPI back end against an application that answers what a test scripts: malformed references,
// wrong types and counts, errors and silence, password fields inside a selected document, and
// applications whose time-outs differ; and the search for a focused object that no focus event
// named.
#include "AXTestValues.h"
#include "AtSpiTestSession.h"
#include "ScriptedAtSpiApp.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace sayloft;
using sayloft::test::AtSpiTestSession;
using sayloft::test::ScriptedAtSpiApp;
using sayloft::test::TestProgram;
using Object = ScriptedAtSpiApp::Object;
using Misbehaviour = ScriptedAtSpiApp::Misbehaviour;

namespace {

// How long a test waits for a call that must come back: only a hang takes this long.
constexpr auto kHang = std::chrono::seconds(60);
// A time-out far below the other application's and the default, long enough for the scripted
// application's answers on a loaded machine.
constexpr double kShortTimeout = 1.0;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kHypertext = QStringLiteral("org.a11y.atspi.Hypertext");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
const QString kDocument = QStringLiteral("org.a11y.atspi.Document");

QString path(const char* name)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QLatin1String(name);
}

std::u16string role(const AXElement& e)
{
    return test::textIn(e.attribute("AXRole")).value_or(u"");
}

// Every text an answer holds, in lists too.
void textsIn(const AXValue& v, std::vector<std::u16string>& into)
{
    if (const auto* s = v.as<std::u16string>()) {
        into.push_back(*s);
    } else if (const auto* list = v.as<AXValue::List>()) {
        for (const auto& item : *list) {
            textsIn(item, into);
        }
    }
}

// The elements an element leads to: its children, and a table's rows and columns.
std::vector<AXElement> below(const AXElement& e)
{
    std::vector<AXElement> out = test::childrenOf(e);
    for (const char* name : { "AXRows", "AXColumns", "AXColumnHeaderUIElements" }) {
        const auto v = e.attribute(name);
        if (v.ok() && v.value().as<AXValue::List>()) {
            for (const auto& item : *v.value().as<AXValue::List>()) {
                if (const auto* element = item.as<AXElement>()) {
                    out.push_back(*element);
                }
            }
        }
    }
    return out;
}

// Every element of a tree once, with every text that any of its attributes and text questions
// answer: what a reading could get from it, whichever element asked.
struct Crawled
{
    AXElement element;
    std::u16string role;
    std::u16string subrole;
    std::vector<std::u16string> texts;
    std::optional<std::u16string> title;
    std::optional<std::u16string> value;
};

std::vector<Crawled> crawl(const AXElement& root, int limit = 300)
{
    std::vector<Crawled> out;
    std::vector<AXElement> seen;
    std::vector<AXElement> stack { root };
    while (!stack.empty() && limit-- > 0) {
        const auto e = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), e) != seen.end()) {
            continue;
        }
        seen.push_back(e);
        Crawled c { e, role(e), test::textIn(e.attribute("AXSubrole")).value_or(u""), {}, {}, {} };
        const auto names = e.attributeNames();
        for (const auto& name : names.ok() ? names.value() : std::vector<std::string> {}) {
            const auto v = e.attribute(name);
            if (v.ok()) {
                textsIn(v.value(), c.texts);
            }
        }
        c.title = test::textIn(e.attribute("AXTitle"));
        c.value = test::textIn(e.attribute("AXValue"));
        const auto count = e.attribute("AXNumberOfCharacters");
        const double length = count.ok() && count.value().as<double>() ? *count.value().as<double>() : 64;
        const auto range = AXValue(Utf16Range { 0, static_cast<std::int64_t>(length) });
        for (const char* name : { "AXStringForRange", "AXSelectedText" }) {
            const auto v = name == std::string_view("AXSelectedText") ? e.attribute(name)
                                                                      : e.parameterizedAttribute(name, range);
            if (v.ok()) {
                textsIn(v.value(), c.texts);
            }
        }
        for (const auto& kid : below(e)) {
            stack.push_back(kid);
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool mentions(const std::vector<std::u16string>& texts, std::u16string_view what)
{
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.find(what) != t.npos; });
}

// Runs `work` on a thread of its own and waits for it with a bound that only a hang exceeds; a hang
// ends the test process, since the work still holds the back end.
template <typename Work> auto withinBound(Work work) -> decltype(work())
{
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(kHang) != std::future_status::ready) {
        std::fprintf(
            stderr, "a call to the back end did not come back within %lld s\n", static_cast<long long>(kHang.count()));
        std::_Exit(1);
    }
    runner.join();
    return done.get();
}

class AtSpiHostileAppTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_session = new AtSpiTestSession; }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_session->error().isEmpty()) << s_session->error().toStdString();
        m_app = std::make_unique<ScriptedAtSpiApp>();
        ASSERT_TRUE(m_app->error().isEmpty()) << m_app->error().toStdString();
        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
    }
    void TearDown() override
    {
        m_backend.reset();
        m_app.reset();
    }

    ScriptedAtSpiApp& app() { return *m_app; }
    ScriptedAtSpiApp::Ref ref(const char* name) { return m_app->ref(path(name)); }

    // The scripted application's element, once the registry lists it.
    AXElement applicationElement(std::int32_t pid, double timeout)
    {
        AXElement found;
        AtSpiTestSession::waitUntil([&] {
            found = m_backend->applicationElement(pid);
            return role(found) == u"AXApplication";
        });
        found.setMessagingTimeout(timeout);
        return found;
    }
    AXElement scriptedApplication(double timeout = 2.0)
    {
        return applicationElement(static_cast<std::int32_t>(::getpid()), timeout);
    }

    // The application object, whose one child is the window "win".
    void setApplication()
    {
        Object root;
        root.role = 75;
        root.interfaces = { kAccessible, QStringLiteral("org.a11y.atspi.Application") };
        root.name = QStringLiteral("scripted");
        root.children = { ref("win") };
        app().setObject(ScriptedAtSpiApp::kRoot, root);
    }

    // The application object and one frame below it holding `children`.
    void setWindow(std::vector<ScriptedAtSpiApp::Ref> children)
    {
        setApplication();
        Object window;
        window.role = 23; // frame
        window.interfaces = { kAccessible, kComponent };
        window.name = QStringLiteral("Scripted window");
        window.parent = app().ref(ScriptedAtSpiApp::kRoot);
        window.children = std::move(children);
        app().setObject(path("win"), window);
    }

    static Object object(std::uint32_t role, QStringList interfaces, const QString& name, const QString& text = {})
    {
        Object o;
        o.role = role;
        o.interfaces = std::move(interfaces);
        o.name = name;
        o.text = text;
        return o;
    }

    // Which cells of a spreadsheet's sheet are on screen, and their size.
    struct SheetView
    {
        int top; // the first row shown
        int left; // the first column shown
        int shownRows;
        int shownColumns;
        int cellWidth;
        int cellHeight;
    };
    static constexpr int kSheetRows = 1048576;
    static constexpr int kSheetColumns = 16384;

    // The scripted window holding one sheet of a spreadsheet's size that tells its cells by their
    // index, as LibreOffice Calc does, covering the cells `view` shows from its top left. The caller
    // adds the cells and sets it as "sheet".
    Object sheetShowing(const SheetView& view)
    {
        setWindow({ ref("sheet") });
        auto sheet = object(55, { kAccessible, kComponent, kTable }, QStringLiteral("Sheet1"));
        sheet.parent = ref("win");
        sheet.rows = kSheetRows;
        sheet.columns = kSheetColumns;
        sheet.indexesCells = true;
        sheet.extents = { 0, 0, view.shownColumns * view.cellWidth, view.shownRows * view.cellHeight };
        return sheet;
    }

    // The cell at `row` and `column`, named `name`, holding `text`, in its place on screen, which the
    // sheet finds at that place.
    void addCell(Object& sheet, const SheetView& view, const char* name, int row, int column, const QString& text)
    {
        auto cell = object(56, { kAccessible, kComponent, kText }, QString::fromLatin1(name), text);
        cell.parent = ref("sheet");
        cell.indexInParent = row * sheet.columns + column;
        const int x = (column - view.left) * view.cellWidth;
        const int y = (row - view.top) * view.cellHeight;
        cell.extents = { x, y, view.cellWidth, view.cellHeight };
        app().setObject(path(name), cell);
        sheet.atPoints.push_back({ cell.extents, ref(name) });
    }

    // The rows of the one table in the scripted window, as a walk gets them; none when the window
    // holds no single table.
    std::vector<AXNodeId> rowsOfTheTable(double timeout)
    {
        const auto windows = test::childrenOf(scriptedApplication(timeout));
        const auto tables = windows.size() == 1 ? test::childrenOf(windows[0]) : std::vector<AXElement> {};
        std::vector<AXNodeId> out;
        for (const auto& row : tables.size() == 1 ? test::childrenOf(tables[0]) : std::vector<AXElement> {}) {
            out.push_back(row.node());
        }
        return out;
    }

    static AtSpiTestSession* s_session;
    std::unique_ptr<ScriptedAtSpiApp> m_app;
    std::unique_ptr<AtSpiAccessibilityBackend> m_backend;
};

AtSpiTestSession* AtSpiHostileAppTest::s_session = nullptr;

// ---- malformed references --------------------------------------------------------------------

TEST_F(AtSpiHostileAppTest, MalformedReferencesAnswerAsNoElementAndTheReadingGoesOn)
{
    const QString tooLong = QStringLiteral("org.") + QString(252, QLatin1Char('a'));
    for (const QString& bad : { QStringLiteral("xyz"), QStringLiteral("a"), QStringLiteral("-a"), QString(),
             QStringLiteral(":1"), QStringLiteral("a..b"), QStringLiteral(".a.b"), QStringLiteral("a.b."),
             QStringLiteral("1a.b"), QStringLiteral("a.1b"), QStringLiteral("a.b$c"), QStringLiteral("a.b\u00e9"),
             QStringLiteral("a b.c"), tooLong }) {
        SCOPED_TRACE(bad.toStdString());
        const ScriptedAtSpiApp::Ref malformed { bad, path("elsewhere") };
        setWindow({ malformed, ref("panel"), ref("table") });
        auto panel = object(39, { kAccessible, kComponent }, QStringLiteral("panel"));
        panel.parent = malformed;
        panel.atPoint = malformed;
        panel.children = { malformed, ref("label") };
        app().setObject(path("panel"), panel);
        auto label = object(29, { kAccessible, kComponent }, QStringLiteral("label text"));
        label.parent = ref("panel");
        app().setObject(path("label"), label);
        auto table = object(55, { kAccessible, kComponent, kTable }, QStringLiteral("table"));
        table.parent = ref("win");
        table.rows = 1;
        table.columns = 2;
        table.cells = { { { 0, 0 }, malformed }, { { 0, 1 }, ref("cell") } };
        table.columnHeaders = { malformed, malformed };
        app().setObject(path("table"), table);
        auto cell = object(56, { kAccessible, kComponent }, QStringLiteral("cell text"));
        cell.parent = malformed;
        app().setObject(path("cell"), cell);

        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto application = scriptedApplication();
        ASSERT_EQ(role(application), u"AXApplication");
        const auto windows = test::childrenOf(application);
        ASSERT_EQ(windows.size(), 1U);
        const auto kids = test::childrenOf(windows[0]);
        ASSERT_EQ(kids.size(), 2U) << "the malformed child is left out";
        const auto& panelElement = kids[0];
        const auto& tableElement = kids[1];
        EXPECT_EQ(role(panelElement), u"AXGroup");
        EXPECT_EQ(role(tableElement), u"AXTable");

        // Its parent as the window's list showed it; asked anew (climbing to its window), the malformed one.
        EXPECT_EQ(panelElement.attribute("AXParent").value().as<AXElement>()->node(), windows[0].node());
        EXPECT_EQ(panelElement.attribute("AXWindow").error(), AXError::NoValue);
        const auto panelKids = test::childrenOf(panelElement);
        ASSERT_EQ(panelKids.size(), 1U);
        EXPECT_EQ(test::textIn(panelKids[0].attribute("AXValue")), u"label text");
        const auto labelParent = panelKids[0].attribute("AXParent");
        ASSERT_TRUE(labelParent.ok() && labelParent.value().as<AXElement>());
        EXPECT_EQ(labelParent.value().as<AXElement>()->node(), panelElement.node());
        const auto hit = panelElement.elementAtPosition(ScreenPoint { 10, 10 });
        ASSERT_TRUE(hit.ok());
        EXPECT_FALSE(role(hit.value()).empty());

        const auto cellAt = [&](int column, int row) {
            return tableElement.parameterizedAttribute(
                "AXCellForColumnAndRow", AXValue(AXValue::List { AXValue(double(column)), AXValue(double(row)) }));
        };
        EXPECT_EQ(cellAt(0, 0).error(), AXError::NoValue);
        const auto good = cellAt(1, 0);
        ASSERT_TRUE(good.ok());
        EXPECT_EQ(role(*good.value().as<AXElement>()), u"AXCell");
        EXPECT_EQ(good.value().as<AXElement>()->attribute("AXParent").error(), AXError::NoValue);
        EXPECT_EQ(tableElement.attribute("AXColumnHeaderUIElements").error(), AXError::NoValue);
        const auto rows = tableElement.attribute("AXRows");
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows.value().as<AXValue::List>()->size(), 1U);
        const auto cells = test::childrenOf(*rows.value().as<AXValue::List>()->front().as<AXElement>());
        ASSERT_EQ(cells.size(), 1U);
        EXPECT_EQ(test::textIn(cells[0].attribute("AXTitle")), u"cell text");

        // The focus search walks the same lists.
        (void)application.attribute("AXFocusedUIElement");
    }
}

// ---- a spreadsheet's million rows ------------------------------------------------------------

// A sheet lists as many children as it has cells, and makes an object for each one it is asked
// for: listing them, or every cell of a row, keeps it busy for hours. Whatever is asked of it, and
// of its rows and cells, only the cells on screen are asked for, and never its children.
TEST_F(AtSpiHostileAppTest, AMillionRowSheetIsAskedOnlyForTheCellsOnScreen)
{
    // On screen: rows 1000 to 1019 and columns 2 to 6, each cell 80 by 15 at the sheet's top left.
    constexpr int kTop = 1000;
    constexpr int kLeft = 2;
    constexpr int kShownRows = 20;
    constexpr int kShownColumns = 5;
    constexpr SheetView kView { kTop, kLeft, kShownRows, kShownColumns, 80, 15 };
    auto sheet = sheetShowing(kView);
    std::vector<std::string> names;
    for (int r = kTop; r < kTop + kShownRows; ++r) {
        for (int c = kLeft; c < kLeft + kShownColumns; ++c) {
            names.push_back("cell" + std::to_string(r) + "x" + std::to_string(c));
            const char* name = names.back().c_str();
            addCell(sheet, kView, name, r, c, QStringLiteral("v%1").arg(r * 10 + c));
            sheet.cells[{ r, c }] = ref(name);
        }
    }
    // A child list that never comes: an application busy making a million objects.
    sheet.children = { ref(names.front().c_str()) };
    // Two rows of three cells selected, one of them empty.
    for (const char* name : { "cell1003x2", "cell1003x3", "cell1003x4", "cell1004x2", "cell1004x3", "cell1004x4" }) {
        sheet.selectedChildren.push_back(ref(name));
    }
    app().setObject(path("sheet"), sheet);
    app().misbehave({ path("sheet") }, QStringLiteral("GetChildren"), Misbehaviour::Silence);

    const auto application = scriptedApplication(kShortTimeout);
    ASSERT_EQ(role(application), u"AXApplication");
    const auto windows = test::childrenOf(application);
    ASSERT_EQ(windows.size(), 1U);
    const auto sheets = test::childrenOf(windows[0]);
    ASSERT_EQ(sheets.size(), 1U);
    const auto& table = sheets[0];
    EXPECT_EQ(role(table), u"AXTable");

    // Every way into the sheet: its children, rows, columns and headers, each row's cells and
    // their texts, the cell at a point and its parent, the focus search.
    const auto everything = withinBound([&] { return crawl(application, 2000); });
    const auto rows = test::childrenOf(table);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kShownRows));
    EXPECT_EQ(table.attribute("AXRows").value(), AXValue(AXValue::List(rows.begin(), rows.end())));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].attribute("AXIndex").value(), AXValue(double(kTop + static_cast<int>(i))));
    }
    // The screenful of rows asked about together, as a walk asks: their cells, what the cells are
    // and the rows' frames in a few round trips, where one row after the other took three each; and
    // the cells are placed in the sheet's window without asking each for its parent.
    {
        std::vector<AXNodeId> rowNodes;
        for (const auto& row : rows) {
            rowNodes.push_back(row.node());
        }
        m_backend->resetStatistics();
        const auto answers = withinBound([&] {
            return m_backend->attributesOfEach(rowNodes, { "AXRole", "AXChildren", "AXPosition", "AXSize" });
        });
        EXPECT_LE(m_backend->statistics().roundTrips, 8U);
        ASSERT_EQ(answers.size(), rows.size());
        std::vector<AXNodeId> cellNodes;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            ASSERT_TRUE(answers[i].ok());
            const auto& values = answers[i].value();
            ASSERT_TRUE(values[1].ok() && values[2].ok());
            const auto* listed = values[1].value().as<AXValue::List>();
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->size(), static_cast<std::size_t>(kShownColumns));
            for (const auto& cell : *listed) {
                cellNodes.push_back(cell.as<AXElement>()->node());
            }
            EXPECT_EQ(values[2].value(), AXValue(ScreenPoint { 0, 15.0 * static_cast<double>(i) }));
        }
        const auto parentsAsked = app().callsOf(QStringLiteral("Parent")).size();
        (void)withinBound([&] { return m_backend->attributesOfEach(cellNodes, { "AXPosition", "AXSize" }); });
        EXPECT_EQ(app().callsOf(QStringLiteral("Parent")).size(), parentsAsked);
    }
    const auto cells = test::childrenOf(rows[3]);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(kShownColumns));
    EXPECT_EQ(test::textIn(cells[1].attribute("AXTitle")), u"cell1003x3");
    const auto columns = table.attribute("AXColumns");
    ASSERT_TRUE(columns.ok());
    EXPECT_EQ(columns.value().as<AXValue::List>()->size(), static_cast<std::size_t>(kShownColumns));
    const auto hit = withinBound([&] { return application.elementAtPosition(ScreenPoint { 170, 50 }); });
    ASSERT_TRUE(hit.ok());
    const auto hitParent = hit.value().attribute("AXParent");
    ASSERT_TRUE(hitParent.ok() && hitParent.value().as<AXElement>());
    EXPECT_EQ(hitParent.value().as<AXElement>()->attribute("AXIndex").value(), AXValue(double(kTop + 3)));
    (void)withinBound([&] { return application.attribute("AXFocusedUIElement"); });

    // The selected cells are the selection of every cell: a line a row, the empty cell left out.
    auto emptied = object(56, { kAccessible, kComponent, kText }, QStringLiteral("cell1004x3"));
    emptied.parent = ref("sheet");
    emptied.indexInParent = 1004 * kSheetColumns + 3;
    emptied.extents = { 80, 4 * 15, 80, 15 };
    app().setObject(path("cell1004x3"), emptied);
    EXPECT_EQ(test::textIn(cells[0].attribute("AXSelectedText")), u"v10032, v10033, v10034\nv10042, v10044");
    // The sheet itself tells them too: a spreadsheet's focus may be on the pane around it.
    EXPECT_EQ(test::textIn(table.attribute("AXSelectedText")), u"v10032, v10033, v10034\nv10042, v10044");

    EXPECT_TRUE(app().callsOf(QStringLiteral("GetChildren"), path("sheet")).empty());
    EXPECT_TRUE(app().callsOf(QStringLiteral("GetChildAtIndex"), path("sheet")).empty());
    for (const auto& at : app().callsOf(QStringLiteral("GetAccessibleAt"), path("sheet"))) {
        ASSERT_EQ(at.size(), 2U);
        EXPECT_TRUE(at[0] >= kTop && at[0] < kTop + kShownRows && at[1] >= kLeft && at[1] < kLeft + kShownColumns)
            << "cell " << at[0] << "," << at[1] << " is not on screen";
    }
    for (const auto& header : app().callsOf(QStringLiteral("GetColumnHeader"), path("sheet"))) {
        ASSERT_EQ(header.size(), 1U);
        EXPECT_TRUE(header[0] >= kLeft && header[0] < kLeft + kShownColumns);
    }
    EXPECT_LT(app().callCount(), 20000U);
    EXPECT_TRUE(std::any_of(everything.begin(), everything.end(),
        [](const Crawled& c) { return mentions(c.texts, u"v10034"); }));
}

// A sheet zoomed far out shows thousands of cells, and an application answers every question it was
// sent, those its caller stopped waiting for too: asked for all at once, a screenful of rows kept
// Calc busy long after the lookup gave up. A few hundred questions go at a time, none once the
// time-out has passed, and a row whose cells did not all come is no row of empty cells.
TEST_F(AtSpiHostileAppTest, ASheetZoomedFarOutIsAskedAFewHundredCellsAtATimeWithinItsTimeOut)
{
    constexpr int kTop = 5000;
    constexpr int kLeft = 10;
    constexpr int kShownRows = 200;
    constexpr int kShownColumns = 64;
    constexpr SheetView kView { kTop, kLeft, kShownRows, kShownColumns, 10, 5 };
    auto sheet = sheetShowing(kView);
    // The cells at the sheet's corners tell which rows and columns are on screen.
    addCell(sheet, kView, "first", kTop, kLeft, QStringLiteral("x"));
    addCell(sheet, kView, "last", kTop + kShownRows - 1, kLeft + kShownColumns - 1, QStringLiteral("x"));
    app().setObject(path("sheet"), sheet);
    // Calc working through questions it was sent long ago: the cells never come in time.
    app().misbehave({ path("sheet") }, QStringLiteral("GetAccessibleAt"), Misbehaviour::Silence);

    const auto rowNodes = rowsOfTheTable(kShortTimeout);
    ASSERT_EQ(rowNodes.size(), static_cast<std::size_t>(kShownRows));
    const auto answers = withinBound([&] {
        return m_backend->attributesOfEach(rowNodes, { "AXRole", "AXChildren", "AXPosition", "AXSize" });
    });
    ASSERT_EQ(answers.size(), rowNodes.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i].ok());
        EXPECT_EQ(answers[i].value()[1].error(), AXError::CannotComplete) << "row " << i;
    }
    const auto asked = app().callsOf(QStringLiteral("GetAccessibleAt"), path("sheet")).size();
    EXPECT_GT(asked, 0U);
    EXPECT_LE(asked, 1000U) << "of " << kShownRows * kShownColumns << " cells on screen";
}

// A table that lists only its cells is read a made-up row at a time: its counts, asked of it once
// for a screenful of rows, not once a row.
TEST_F(AtSpiHostileAppTest, ATableThatListsOnlyCellsIsCountedOnceForAllItsRows)
{
    constexpr int kRows = 20;
    constexpr int kColumns = 3;
    setWindow({ ref("table") });
    auto table = object(55, { kAccessible, kComponent, kTable }, QStringLiteral("table"));
    table.parent = ref("win");
    table.rows = kRows;
    table.columns = kColumns;
    std::vector<std::string> names;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            names.push_back("c" + std::to_string(r) + "x" + std::to_string(c));
            auto cell = object(56, { kAccessible, kComponent }, QString::fromStdString(names.back()));
            cell.parent = ref("table");
            cell.extents = { c * 80, r * 15, 80, 15 };
            app().setObject(path(names.back().c_str()), cell);
            table.cells[{ r, c }] = ref(names.back().c_str());
            table.children.push_back(ref(names.back().c_str()));
        }
    }
    app().setObject(path("table"), table);

    const auto rowNodes = rowsOfTheTable(2.0);
    ASSERT_EQ(rowNodes.size(), static_cast<std::size_t>(kRows));
    const auto before = app().callsOf(QStringLiteral("NRows")).size();
    const auto answers = withinBound([&] { return m_backend->attributesOfEach(rowNodes, { "AXChildren" }); });
    ASSERT_EQ(answers.size(), rowNodes.size());
    for (std::size_t r = 0; r < answers.size(); ++r) {
        ASSERT_TRUE(answers[r].ok() && answers[r].value()[0].ok());
        const auto* cells = answers[r].value()[0].value().as<AXValue::List>();
        ASSERT_TRUE(cells);
        ASSERT_EQ(cells->size(), static_cast<std::size_t>(kColumns));
        EXPECT_EQ(test::textIn(cells->back().as<AXElement>()->attribute("AXTitle")),
            QStringLiteral("c%1x2").arg(r).toStdU16String());
    }
    // Once, or again after the answer's short memory on a slow machine; never a row at a time.
    EXPECT_LT(app().callsOf(QStringLiteral("NRows")).size() - before, static_cast<std::size_t>(kRows) / 2);
}

// Texts below a container that holds the point only in its children's characters (a PDF viewer's
// pages) are asked for their characters' boxes: a character count below zero, down to the smallest
// integer, is no count, and no character beyond the text's start is asked for.
TEST_F(AtSpiHostileAppTest, ANegativeCharacterCountAsksForNoCharacterBeyondTheStart)
{
    for (const int count : { std::numeric_limits<int>::min(), -1 }) {
        SCOPED_TRACE(count);
        setWindow({ ref("panel") });
        auto panel = object(39, { kAccessible, kComponent }, QStringLiteral("pages"));
        panel.parent = ref("win");
        panel.children = { ref("page") };
        app().setObject(path("panel"), panel);
        auto page = object(61, { kAccessible, kComponent, kText }, QString(), QStringLiteral("A page of text"));
        page.parent = ref("panel");
        page.extents = { 500, 500, 40, 20 }; // away from the point: only its characters tell where it is
        page.characterCount = count;
        app().setObject(path("page"), page);

        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto application = scriptedApplication();
        const auto windows = test::childrenOf(application);
        ASSERT_EQ(windows.size(), 1U);
        const auto kids = test::childrenOf(windows[0]);
        ASSERT_EQ(kids.size(), 1U);
        const std::size_t boxesBefore = app().callsOf(QStringLiteral("GetCharacterExtents")).size();
        const std::size_t rangesBefore = app().callsOf(QStringLiteral("GetRangeExtents")).size();
        const auto hit = withinBound([&] { return kids[0].elementAtPosition(ScreenPoint { 10, 10 }); });
        ASSERT_TRUE(hit.ok());

        const auto boxes = app().callsOf(QStringLiteral("GetCharacterExtents"));
        EXPECT_GT(boxes.size(), boxesBefore) << "the page's characters were asked for";
        for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
            ASSERT_FALSE(boxes[i].empty());
            EXPECT_EQ(boxes[i].front(), 0);
        }
        const auto ranges = app().callsOf(QStringLiteral("GetRangeExtents"));
        for (std::size_t i = rangesBefore; i < ranges.size(); ++i) {
            const auto& arguments = ranges[i];
            ASSERT_GE(arguments.size(), 2U);
            EXPECT_EQ(arguments[0], 0);
            EXPECT_EQ(arguments[1], 0);
        }
    }
}

// A spreadsheet's cell names the largest int as its character at any point, and answers that
// offset's box with nonsense: its pointed character is found from its characters' boxes instead,
// and no question about it carries an offset past its text. A cell that does not tell its count
// (busy, or not at all) has only the box to vouch for the offset named: the largest int is no
// character there either, and no text past its end is asked for.
TEST_F(AtSpiHostileAppTest, AnOffsetPastTheTextIsFoundFromTheCharactersBoxes)
{
    struct Case
    {
        const char* what;
        std::optional<int> count;
        std::optional<Utf16Range> range;
    };
    const Case cases[] = {
        { "the count told", 9, Utf16Range { 6, 1 } },
        { "no count told", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setWindow({ ref("cell") });
        auto cell = object(56, { kAccessible, kComponent, kText }, QString(), QStringLiteral("hazel nut"));
        cell.parent = ref("win");
        cell.extents = { 100, 100, 90, 20 };
        cell.characterWidth = 10;
        cell.characterCount = c.count;
        cell.offsetAtPoint = std::numeric_limits<int>::max();
        app().setObject(path("cell"), cell);
        const auto textsBefore = app().callsOf(QStringLiteral("GetText"), path("cell")).size();
        const auto boxesBefore = app().callsOf(QStringLiteral("GetCharacterExtents"), path("cell")).size();

        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto windows = test::childrenOf(scriptedApplication());
        ASSERT_EQ(windows.size(), 1U);
        const auto kids = test::childrenOf(windows[0]);
        ASSERT_EQ(kids.size(), 1U);
        // Over the "n" of "nut", the seventh character.
        const auto range = withinBound([&] {
            return kids[0].parameterizedAttribute("AXRangeForPosition", AXValue(ScreenPoint { 165, 110 }));
        });
        if (c.range) {
            ASSERT_TRUE(range.ok()) << code(range.error());
            EXPECT_EQ(range.value(), AXValue(*c.range));
        } else {
            EXPECT_FALSE(range.ok());
        }
        const auto texts = app().callsOf(QStringLiteral("GetText"), path("cell"));
        for (std::size_t i = textsBefore; i < texts.size(); ++i) {
            for (const int offset : texts[i]) {
                EXPECT_LE(offset, 9) << "GetText";
            }
        }
        // Without a count the box of the offset named is what tells.
        const auto boxes = app().callsOf(QStringLiteral("GetCharacterExtents"), path("cell"));
        for (std::size_t i = boxesBefore; i < boxes.size() && c.count; ++i) {
            for (const int offset : boxes[i]) {
                EXPECT_LE(offset, 9) << "GetCharacterExtents";
            }
        }
    }
}

// ---- password fields inside a selected document ---------------------------------------------

// A web page selected whole, holding a user name field, a password field, and a table whose one
// cell is a password field and whose other cell holds one.
class SecureTextTest : public AtSpiHostileAppTest
{
protected:
    static constexpr std::u16string_view kSecret = u"hunter2-secret";
    void SetUp() override
    {
        AtSpiHostileAppTest::SetUp();
        setWindow({ ref("doc") });
        const QString page = QStringLiteral("Log in. User \uFFFC Password \uFFFC Table \uFFFC End.");
        auto doc = object(95, { kAccessible, kComponent, kText, kHypertext, kDocument }, QStringLiteral("page"), page);
        doc.parent = ref("win");
        doc.children = { ref("user"), ref("pass"), ref("table") };
        doc.selection = { 0, static_cast<int>(page.size()) };
        app().setObject(path("doc"), doc);
        const auto secret = QString::fromStdU16String(std::u16string(kSecret));
        auto user
            = object(79, { kAccessible, kComponent, kText }, QStringLiteral("User"), QStringLiteral("alice-user"));
        user.parent = ref("doc");
        user.selection = { 0, 10 };
        app().setObject(path("user"), user);
        for (const char* name : { "pass", "passcell", "pass2" }) {
            auto field = object(40, { kAccessible, kComponent, kText }, QStringLiteral("Password"), secret);
            field.parent = ref("doc");
            field.selection = { 0, static_cast<int>(secret.size()) };
            app().setObject(path(name), field);
        }
        auto table
            = object(55, { kAccessible, kComponent, kTable, kText }, QStringLiteral("table"), QStringLiteral("\uFFFC"));
        table.parent = ref("doc");
        table.rows = 1;
        table.columns = 2;
        table.cells = { { { 0, 0 }, ref("passcell") }, { { 0, 1 }, ref("holder") } };
        table.selection = { 0, 1 };
        app().setObject(path("table"), table);
        auto holder = object(56, { kAccessible, kComponent, kText, kHypertext }, QString(), QStringLiteral("\uFFFC"));
        holder.parent = ref("table");
        holder.children = { ref("pass2") };
        holder.selection = { 0, 1 };
        app().setObject(path("holder"), holder);
    }
};

TEST_F(SecureTextTest, TheSelectedTextOfADocumentLeavesItsPasswordFieldsOut)
{
    const auto application = scriptedApplication();
    const auto document = test::findFirst(application, [](const AXElement& e) { return role(e) == u"AXWebArea"; });
    ASSERT_TRUE(document);
    const auto selected = test::textIn(document->attribute("AXSelectedText"));
    ASSERT_TRUE(selected);
    EXPECT_NE(selected->find(u"alice-user"), std::u16string::npos) << "the other fields are still read";
    EXPECT_EQ(selected->find(kSecret), std::u16string::npos);
}

TEST_F(SecureTextTest, NoAttributeOfAnyElementGivesAPasswordFieldsText)
{
    const auto everything = crawl(scriptedApplication());
    int secureFields = 0;
    for (const auto& c : everything) {
        SCOPED_TRACE(std::string(c.role.begin(), c.role.end()));
        EXPECT_FALSE(mentions(c.texts, kSecret));
        secureFields += c.subrole == u"AXSecureTextField" ? 1 : 0;
    }
    // The field in the page, the cell that is one and the field inside the other cell: every path
    // that leads to one was taken.
    EXPECT_EQ(secureFields, 3);
    EXPECT_TRUE(std::any_of(
        everything.begin(), everything.end(), [](const Crawled& c) { return mentions(c.texts, u"alice-user"); }));
}

// ---- the focused object found by searching -----------------------------------------------------

// LibreOffice Writer scrolled away from its text cursor: its document panel says it is focused
// and has no text, its paragraphs say nothing of the focus, and no focus event names any of them,
// so the focused element is searched for in the tree. A search is costly in a large window and
// Writer answers the pointer's questions only after it; while the object found keeps the focused
// state and no event tells of a change, later readings take it without searching again.
TEST_F(AtSpiHostileAppTest, AFocusedObjectFoundBySearchingIsTakenAgainWhileItKeepsTheFocus)
{
    constexpr int kButtons = 40;
    constexpr int kParagraphs = 30;
    std::vector<ScriptedAtSpiApp::Ref> buttons;
    for (int i = 0; i < kButtons; ++i) {
        const auto name = QStringLiteral("button%1").arg(i).toLatin1();
        buttons.push_back(ref(name.constData()));
        app().setObject(path(name.constData()), object(43, { kAccessible, kComponent }, QString::fromLatin1(name)));
    }
    std::vector<ScriptedAtSpiApp::Ref> paragraphs;
    for (int i = 0; i < kParagraphs; ++i) {
        const auto name = QStringLiteral("para%1").arg(i).toLatin1();
        paragraphs.push_back(ref(name.constData()));
        app().setObject(path(name.constData()),
            object(73, { kAccessible, kComponent, kText }, QString(), QStringLiteral("Paragraph %1.").arg(i)));
    }
    auto toolbar = object(63, { kAccessible, kComponent }, QStringLiteral("toolbar"));
    toolbar.children = buttons;
    toolbar.children.push_back(ref("find"));
    app().setObject(path("toolbar"), toolbar);
    auto find = object(79, { kAccessible, kComponent, kText }, QStringLiteral("find"), QStringLiteral("harbour"));
    app().setObject(path("find"), find);
    auto panel = object(39, { kAccessible, kComponent }, QStringLiteral("document panel"));
    panel.children = paragraphs;
    panel.focused = true;
    app().setObject(path("panel"), panel);
    setWindow({ ref("toolbar"), ref("panel") });

    const auto application = scriptedApplication();
    const auto focusedTitle = [&] {
        const auto focused = application.attribute("AXFocusedUIElement");
        const auto* element = focused.ok() ? focused.value().as<AXElement>() : nullptr;
        return element ? test::textIn(element->attribute("AXTitle")).value_or(u"(untitled)") : u"(none)";
    };
    m_backend->resetStatistics();
    EXPECT_EQ(focusedTitle(), u"document panel");
    const auto searchCost = m_backend->statistics().messages;
    ASSERT_GT(searchCost, std::uint64_t { 2 * (kButtons + kParagraphs) });

    for (int reading = 0; reading < 2; ++reading) {
        m_backend->resetStatistics();
        EXPECT_EQ(focusedTitle(), u"document panel");
        // Its state, then its children and theirs for a focused child: no level of the tree.
        EXPECT_LE(m_backend->statistics().messages, std::uint64_t { kParagraphs + 4 });
    }

    // The focus moved to the find field, without an event: the panel no longer says it has it.
    panel.focused = false;
    app().setObject(path("panel"), panel);
    find.focused = true;
    app().setObject(path("find"), find);
    EXPECT_EQ(focusedTitle(), u"find");
}

// ---- the applications on screen ---------------------------------------------------------------

// An application counts as on screen by what its window says of itself: a window that does not
// answer its states, or answers them wrongly, does not make it count.
TEST_F(AtSpiHostileAppTest, AnApplicationIsOnScreenOnlyWhenItsWindowSaysSo)
{
    const auto own = static_cast<std::int32_t>(::getpid());
    const auto listed = [this, own] {
        const auto pids = m_backend->shownApplicationPids();
        return pids.ok() && std::count(pids.value().begin(), pids.value().end(), own) == 1;
    };
    setWindow({});
    scriptedApplication();
    EXPECT_TRUE(AtSpiTestSession::waitUntil(listed)) << "the window says it is shown";
    for (const Misbehaviour how : { Misbehaviour::Silence, Misbehaviour::Error, Misbehaviour::WrongType }) {
        SCOPED_TRACE(static_cast<int>(how));
        app().misbehave({ path("win") }, QStringLiteral("GetState"), how);
        EXPECT_FALSE(listed());
        app().behave();
    }
}

// ---- time-outs of several applications ---------------------------------------------------------

class TimeOutTest : public AtSpiHostileAppTest
{
protected:
    void SetUp() override
    {
        AtSpiHostileAppTest::SetUp();
        setWindow({ ref("slow") });
        auto slow = object(29, { kAccessible, kComponent }, QStringLiteral("slow"));
        slow.parent = ref("win");
        app().setObject(path("slow"), slow);
    }
};

TEST_F(TimeOutTest, ABatchWaitsForEachApplicationNoLongerThanItsOwnTimeOut)
{
    auto window = s_session->startQtWindow();
    ASSERT_TRUE(window);
    // Whether the silent object's role is still to be learnt, or only its title.
    for (const bool identityKnown : { false, true }) {
        SCOPED_TRACE(identityKnown ? "title" : "role");
        app().behave();
        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto patient = applicationElement(static_cast<std::int32_t>(window->pid()), 3600);
        ASSERT_EQ(role(patient), u"AXApplication");
        const auto scripted = scriptedApplication(kShortTimeout);
        const auto windows = test::childrenOf(scripted);
        ASSERT_EQ(windows.size(), 1U);
        if (!identityKnown) {
            app().misbehave({ path("slow") }, QStringLiteral("GetRole"), Misbehaviour::Silence);
        }
        auto kids = test::childrenOf(windows[0]);
        ASSERT_EQ(kids.size(), 1U);
        const auto slow = kids[0];
        if (identityKnown) {
            ASSERT_EQ(role(slow), u"AXStaticText");
            app().misbehave({ path("slow") }, QStringLiteral("Name"), Misbehaviour::Silence);
        }
        // The patient application first: its time-out once bounded the whole batch.
        const auto answers = withinBound([backend = m_backend.get(), patient, slow] {
            return backend->attributesOfEach({ patient.node(), slow.node() }, { "AXRole", "AXTitle" });
        });
        ASSERT_EQ(answers.size(), 2U);
        ASSERT_TRUE(answers[0].ok());
        EXPECT_EQ(test::textIn(answers[0].value()[0]), u"AXApplication");
        if (identityKnown) {
            ASSERT_TRUE(answers[1].ok());
            EXPECT_EQ(answers[1].value()[1].error(), AXError::CannotComplete);
        } else {
            EXPECT_FALSE(answers[1].ok() && answers[1].value()[0].ok());
        }
    }
}

TEST_F(TimeOutTest, AnApplicationThatAnswersABusErrorItselfKeepsItsElementsAndTimeOut)
{
    for (const QString& error : { QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
             QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") }) {
        SCOPED_TRACE(error.toStdString());
        app().behave();
        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto scripted = scriptedApplication(kShortTimeout);
        const auto windows = test::childrenOf(scripted);
        ASSERT_EQ(windows.size(), 1U);
        const auto slow = test::childrenOf(windows[0]).at(0);
        app().misbehave({ path("slow") }, QStringLiteral("Name"), Misbehaviour::Error, error);
        EXPECT_EQ(slow.attribute("AXTitle").error(), AXError::InvalidElement);

        // Still there: its elements answer, and a silent one within its own short time-out.
        EXPECT_EQ(role(scripted), u"AXApplication");
        EXPECT_EQ(role(slow), u"AXStaticText");
        EXPECT_EQ(test::textIn(windows[0].attribute("AXTitle")), u"Scripted window");
        app().misbehave({ path("win") }, QStringLiteral("Name"), Misbehaviour::Silence);
        const auto silent = withinBound([windows] { return windows[0].attribute("AXTitle"); });
        EXPECT_EQ(silent.error(), AXError::CannotComplete);
    }
}

// ---- a hostile application ---------------------------------------------------------------------

// One way of misbehaving, and the error it sends.
struct Way
{
    const char* name;
    Misbehaviour how;
    const char* error;
};

// Each object's name and text say which object they belong to, so an answer given to the wrong
// element shows.
class HostileAppTest : public AtSpiHostileAppTest, public ::testing::WithParamInterface<Way>
{
protected:
    void SetUp() override
    {
        AtSpiHostileAppTest::SetUp();
        setWindow({ ref("doc"), ref("table"), ref("label") });
        const auto own = [](const char* name, const char* what) {
            return QStringLiteral("%1 of %2").arg(QLatin1String(what), QLatin1String(name));
        };
        auto doc = object(95, { kAccessible, kComponent, kText, kHypertext }, own("doc", "name"),
            own("doc", "text") + QStringLiteral(" \uFFFC \uFFFC"));
        doc.children = { ref("field"), ref("para") };
        doc.selection = { 0, 20 };
        doc.parent = ref("win");
        auto field = object(79, { kAccessible, kComponent, kText }, own("field", "name"), own("field", "text"));
        field.parent = ref("doc");
        auto para = object(73, { kAccessible, kComponent, kText }, own("para", "name"), own("para", "text"));
        para.parent = ref("doc");
        para.children = { ScriptedAtSpiApp::Ref { QStringLiteral("xyz"), path("nowhere") } };
        auto table = object(55, { kAccessible, kComponent, kTable }, own("table", "name"));
        table.rows = 1;
        table.columns = 2;
        table.cells
            = { { { 0, 0 }, ref("cell") }, { { 0, 1 }, ScriptedAtSpiApp::Ref { QStringLiteral("a"), path("x") } } };
        table.parent = ref("win");
        auto cell = object(56, { kAccessible, kComponent }, own("cell", "name"));
        cell.parent = ref("table");
        auto label = object(29, { kAccessible, kComponent, kText }, own("label", "name"), own("label", "text"));
        label.parent = ref("win");
        label.atPoint = ScriptedAtSpiApp::Ref { QStringLiteral("-a"), path("x") };
        for (const auto& [name, o] : std::initializer_list<std::pair<const char*, Object>> { { "doc", doc },
                 { "field", field }, { "para", para }, { "table", table }, { "cell", cell }, { "label", label } }) {
            app().setObject(path(name), o);
            m_paths.insert(path(name));
        }
        m_paths.insert(path("win"));
    }
    std::set<QString> m_paths;
};

TEST_P(HostileAppTest, NothingCrashesAndNoElementAnswersWithAnothersData)
{
    const QStringList members { QStringLiteral("GetRole"), QStringLiteral("GetInterfaces"),
        QStringLiteral("GetChildren"), QStringLiteral("Name"), QStringLiteral("Parent"), QStringLiteral("GetState"),
        QStringLiteral("GetText"), QStringLiteral("GetSelection"), QStringLiteral("GetNSelections"),
        QStringLiteral("GetExtents"), QStringLiteral("GetAccessibleAtPoint"), QStringLiteral("GetAccessibleAt"),
        QStringLiteral("NRows"), QStringLiteral("NColumns") };
    static const QRegularExpression owned(QStringLiteral("^(name|text) of (\\w+)"));
    const auto ownerOf = [](const std::optional<std::u16string>& text) -> QString {
        const auto match = owned.match(text ? QString::fromStdU16String(*text) : QString());
        return match.hasMatch() ? match.captured(2) : QString();
    };
    const auto [name, how, error] = GetParam();
    for (const auto& member : members) {
        SCOPED_TRACE(member.toStdString());
        app().behave();
        app().misbehave(m_paths, member, how, QString::fromLatin1(error));
        m_backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto application = scriptedApplication(0.1);
        ASSERT_EQ(role(application), u"AXApplication");
        const auto everything = withinBound([application] { return crawl(application); });
        for (const auto& c : everything) {
            const auto byTitle = ownerOf(c.title);
            const auto byValue = ownerOf(c.value);
            if (!byTitle.isEmpty() && !byValue.isEmpty()) {
                EXPECT_EQ(byTitle, byValue);
            }
        }
        // The application the registry names is still read.
        application.setMessagingTimeout(2.0);
        EXPECT_EQ(role(application), u"AXApplication");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, HostileAppTest,
    ::testing::Values(Way { "Silence", Misbehaviour::Silence, "" }, Way { "WrongType", Misbehaviour::WrongType, "" },
        Way { "NoArguments", Misbehaviour::NoArguments, "" },
        Way { "ExtraArguments", Misbehaviour::ExtraArguments, "" },
        Way { "UnknownMethod", Misbehaviour::Error, "org.freedesktop.DBus.Error.UnknownMethod" },
        Way { "InvalidArgs", Misbehaviour::Error, "org.freedesktop.DBus.Error.InvalidArgs" },
        Way { "ServiceUnknown", Misbehaviour::Error, "org.freedesktop.DBus.Error.ServiceUnknown" },
        Way { "NoReply", Misbehaviour::Error, "org.freedesktop.DBus.Error.NoReply" }),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// ---- a window embedded in another ------------------------------------------------------------

// An object with a frame, as the embedding application below answers.
Object placed(std::uint32_t role, const QString& name, std::array<int, 4> extents)
{
    Object o;
    o.role = role;
    o.interfaces = { kAccessible, kComponent };
    o.name = name;
    o.extents = extents;
    return o;
}

// The hit test through an application that embeds a window of its own in its top-level window and
// answers everything under that window's root pane shifted (LibreOffice's document, a menu bar
// higher than it is drawn): the pointed object is found on every lookup, not only on the first.
TEST_F(AtSpiHostileAppTest, AnEmbeddedWindowThatMisplacesItselfIsAskedAboutThePointOnceOnEveryLookup)
{
    // The frame holds a menu bar 40 high and, below it, the panel that holds the document's root
    // pane; the pane says it begins 30 higher than the panel, and so does everything in it.
    constexpr int kShift = 30;
    setApplication();

    auto window = placed(23, QStringLiteral("Embedding window"), { 0, 0, 800, 600 });
    window.parent = app().ref(ScriptedAtSpiApp::kRoot);
    window.children = { ref("menu"), ref("holder") };
    window.atPoints = { { { 0, 0, 800, 40 }, ref("menu") }, { { 0, 40, 800, 560 }, ref("holder") } };
    app().setObject(path("win"), window);
    auto menu = placed(39, {}, { 0, 0, 800, 40 });
    menu.parent = ref("win");
    app().setObject(path("menu"), menu);
    auto holder = placed(39, {}, { 0, 40, 800, 560 });
    holder.parent = ref("win");
    holder.children = { ref("pane") };
    holder.atPoint = ref("pane");
    app().setObject(path("holder"), holder);
    auto pane = placed(46, QStringLiteral("Embedding window"), { 0, 40 - kShift, 800, 560 });
    pane.parent = ref("holder");
    pane.children = { ref("above"), ref("upper"), ref("lower") };
    // Three lines of text, as the pane places them: from 280, 300 and 320, each 20 high.
    pane.atPoints = { { { 0, 280, 800, 20 }, ref("above") }, { { 0, 300, 800, 20 }, ref("upper") },
        { { 0, 320, 800, 20 }, ref("lower") } };
    app().setObject(path("pane"), pane);
    for (const auto& [name, top] :
        { std::pair { "above", 280 }, std::pair { "upper", 300 }, std::pair { "lower", 320 } }) {
        auto line = placed(29, QString::fromLatin1(name), { 0, top, 800, 20 });
        line.parent = ref("pane");
        app().setObject(path(name), line);
    }

    const auto application = scriptedApplication();
    ASSERT_EQ(role(application), u"AXApplication");

    // The upper line is drawn from 330 to 350 on screen: pointed at its middle, at another place
    // of it on each lookup.
    for (int lookup = 0; lookup < 3; ++lookup) {
        SCOPED_TRACE(lookup);
        const auto hit = application.elementAtPosition(ScreenPoint { 100.0 + 100 * lookup, 340 });
        ASSERT_TRUE(hit.ok());
        EXPECT_EQ(test::textIn(hit.value().attribute("AXTitle")), u"upper");
    }
    // The frame and the panel place right: they are asked about the point itself; the pane about
    // the point moved by its shift, once.
    for (const char* name : { "win", "holder" }) {
        for (const auto& asked : app().callsOf(QStringLiteral("GetAccessibleAtPoint"), path(name))) {
            ASSERT_GE(asked.size(), 2U);
            EXPECT_EQ(asked[1], 340) << name;
        }
    }
    const auto paneAsked = app().callsOf(QStringLiteral("GetAccessibleAtPoint"), path("pane"));
    EXPECT_EQ(paneAsked.size(), 3U);
    for (const auto& asked : paneAsked) {
        ASSERT_GE(asked.size(), 2U);
        EXPECT_EQ(asked[1], 340 - kShift);
    }
}

} // namespace
