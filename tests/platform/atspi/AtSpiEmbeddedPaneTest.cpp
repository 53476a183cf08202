// The hit test through an application that embeds a window of its own in its top-level window and
// answers everything under that window's root pane shifted (LibreOffice's document, a menu bar
// higher than it is drawn): the pointed object is found on every lookup, not only on the first.
#include "AXTestValues.h"
#include "AtSpiTestSession.h"
#include "ScriptedAtSpiApp.h"
#include "ax/AtSpiAccessibilityBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace sayloft;
using sayloft::test::AtSpiTestSession;
using sayloft::test::ScriptedAtSpiApp;
using Object = ScriptedAtSpiApp::Object;

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");

QString path(const char* name)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QLatin1String(name);
}

Object object(std::uint32_t role, const QString& name, std::array<int, 4> extents)
{
    Object o;
    o.role = role;
    o.interfaces = { kAccessible, kComponent };
    o.name = name;
    o.extents = extents;
    return o;
}

class AtSpiEmbeddedPaneTest : public ::testing::Test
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

    ScriptedAtSpiApp::Ref ref(const char* name) { return m_app->ref(path(name)); }

    static AtSpiTestSession* s_session;
    std::unique_ptr<ScriptedAtSpiApp> m_app;
    std::unique_ptr<AtSpiAccessibilityBackend> m_backend;
};

AtSpiTestSession* AtSpiEmbeddedPaneTest::s_session = nullptr;

TEST_F(AtSpiEmbeddedPaneTest, EveryLookupAsksTheEmbeddedPaneAboutThePointOnce)
{
    // The frame holds a menu bar 40 high and, below it, the panel that holds the document's root
    // pane; the pane says it begins 30 higher than the panel, and so does everything in it.
    constexpr int kShift = 30;
    Object root;
    root.role = 75;
    root.interfaces = { kAccessible, QStringLiteral("org.a11y.atspi.Application") };
    root.name = QStringLiteral("scripted");
    root.children = { ref("win") };
    m_app->setObject(ScriptedAtSpiApp::kRoot, root);

    auto window = object(23, QStringLiteral("Embedding window"), { 0, 0, 800, 600 });
    window.parent = m_app->ref(ScriptedAtSpiApp::kRoot);
    window.children = { ref("menu"), ref("holder") };
    window.atPoints = { { { 0, 0, 800, 40 }, ref("menu") }, { { 0, 40, 800, 560 }, ref("holder") } };
    m_app->setObject(path("win"), window);
    auto menu = object(39, {}, { 0, 0, 800, 40 });
    menu.parent = ref("win");
    m_app->setObject(path("menu"), menu);
    auto holder = object(39, {}, { 0, 40, 800, 560 });
    holder.parent = ref("win");
    holder.children = { ref("pane") };
    holder.atPoint = ref("pane");
    m_app->setObject(path("holder"), holder);
    auto pane = object(46, QStringLiteral("Embedding window"), { 0, 40 - kShift, 800, 560 });
    pane.parent = ref("holder");
    pane.children = { ref("above"), ref("upper"), ref("lower") };
    // Three lines of text, as the pane places them: from 280, 300 and 320, each 20 high.
    pane.atPoints = { { { 0, 280, 800, 20 }, ref("above") }, { { 0, 300, 800, 20 }, ref("upper") },
        { { 0, 320, 800, 20 }, ref("lower") } };
    m_app->setObject(path("pane"), pane);
    for (const auto& [name, top] :
        { std::pair { "above", 280 }, std::pair { "upper", 300 }, std::pair { "lower", 320 } }) {
        auto line = object(29, QString::fromLatin1(name), { 0, top, 800, 20 });
        line.parent = ref("pane");
        m_app->setObject(path(name), line);
    }

    AXElement application;
    AtSpiTestSession::waitUntil([&] {
        application = m_backend->applicationElement(static_cast<std::int32_t>(::getpid()));
        return test::textIn(application.attribute("AXRole")) == u"AXApplication";
    });
    ASSERT_FALSE(application.isNull());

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
        for (const auto& asked : m_app->callsOf(QStringLiteral("GetAccessibleAtPoint"), path(name))) {
            ASSERT_GE(asked.size(), 2U);
            EXPECT_EQ(asked[1], 340) << name;
        }
    }
    const auto paneAsked = m_app->callsOf(QStringLiteral("GetAccessibleAtPoint"), path("pane"));
    EXPECT_EQ(paneAsked.size(), 3U);
    for (const auto& asked : paneAsked) {
        ASSERT_GE(asked.size(), 2U);
        EXPECT_EQ(asked[1], 340 - kShift);
    }
}

} // namespace
