#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiAccessibilityBackend.h"
#include "AtSpiBus.h"
#include "AtSpiFocusTracker.h"
#include "AtSpiNodeTable.h"
#include "AtSpiRoles.h"
#include "AtSpiText.h"
#include "AtSpiWindowStack.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sayloft::atspi {

using Shape = AtSpiRoles::Shape;

// The AT-SPI interfaces an object offers, as bits.
enum Interface : std::uint32_t {
    IComponent = 1U << 0,
    IText = 1U << 1,
    IHypertext = 1U << 2,
    ITable = 1U << 3,
    IDocument = 1U << 4,
    IValue = 1U << 5,
    IApplication = 1U << 6,
};

std::uint32_t interfaceBits(const QStringList& names);

// What a node id stands for: an object on the bus, or a part of one that the bus has no object
// for (a text run, a table row or column), or an application that was not on the bus when asked.
enum class Kind { Object, Run, Row, Column, MissingApp };

// What never changes about an object: its role and interfaces, and the names they map to.
struct Identity
{
    std::uint32_t role = 0;
    std::uint32_t interfaces = 0;
    AtSpiRoles::Mapping mapping;
    bool has(Interface i) const { return (interfaces & i) != 0; }
};

struct Node
{
    Kind kind = Kind::Object;
    AtSpiRef ref; // the object itself; for runs, rows and columns the object they belong to
    AXNodeId owner = 0; // runs, rows and columns: the node they belong to
    std::int64_t index = 0; // rows and columns: their number; a missing application: its process id
    std::int64_t start = 0; // runs: UTF-16 range in the owner's text
    std::int64_t end = 0;
    std::int64_t unitStart = 0; // runs: the same range in the application's unit
    std::int64_t unitEnd = 0;
    bool fromName = false; // runs: the owner's name rather than its text
    std::u16string text; // runs
    double timeout = 0;
    std::optional<Identity> identity;
    AXNodeId window = 0; // objects: the top-level window that holds it, once looked up
    // Objects: the parent, as last seen (a parent's child list names it too), and when.
    AtSpiRef parent;
    std::chrono::steady_clock::time_point parentSeen;
};

// What an application's toolkit says right and wrong, learnt from its toolkit's name and version
// and the application's own name.
struct ToolkitTraits
{
    AtSpiOffsetUnit unit = AtSpiOffsetUnit::CodePoint;
    // Its objects are to be asked for in window coordinates and placed from the window's corner on
    // screen: GTK 4 knows no screen, and LibreOffice places its documents on screen from the
    // corner of the window manager's frame rather than of its window.
    bool positionsInWindow = false;
    // It answers which object and which character lie at a point (GTK 4 never does).
    bool answersPoints = true;
    // Its character boxes, and the points it is asked about, are in the screen's pixels whatever
    // the scale its frames are in: Firefox divides its objects' frames by GTK's scale (GDK_SCALE)
    // but answers hit tests and character boxes in device pixels.
    bool textInDevicePixels = false;
};
ToolkitTraits toolkitTraits(const QString& toolkit, const QString& version, const QString& application);

struct App
{
    std::optional<std::int32_t> pid;
    // Learnt with the toolkit's name and version.
    std::optional<AtSpiOffsetUnit> unit;
    bool positionsInWindow = false;
    bool answersPoints = true;
    bool textInDevicePixels = false;
    double timeout = 0;
    // Device pixels per pixel of its answers (see windowScale), learnt from its first window
    // found on screen.
    std::optional<double> scale;
    // When it was last measured in vain (none of its windows on screen yet, or none matched).
    std::optional<std::chrono::steady_clock::time_point> scaleMissed;
};

// How to ask an object for positions and where they begin on screen: screen coordinates from
// (0, 0), or window coordinates from the window's corner; in the application's own pixels, each
// `scale` device pixels wide for its objects' frames and `textScale` wide (absent: as its frames)
// for its character boxes and the points it is asked about. Every place going to the application
// and coming back passes here.
struct Placement
{
    std::uint32_t coordType = 0; // AT-SPI coordinate type: 0 screen, 1 window
    ScreenPoint origin;
    double scale = 1.0;
    std::optional<double> textScale;

    // An object's frame (its component's extents) on screen.
    ScreenRect toScreen(const ScreenRect& r) const { return scaled(r, scale); }
    // A character's or a range's box on screen.
    ScreenRect textToScreen(const ScreenRect& r) const { return scaled(r, pointScale()); }
    // A point on screen as the application is asked about it (object or character at a point).
    ScreenPoint fromScreen(ScreenPoint p) const
    {
        const double factor = pointScale();
        return { (p.x - origin.x) / factor, (p.y - origin.y) / factor };
    }

private:
    double pointScale() const { return textScale.value_or(scale); }
    ScreenRect scaled(const ScreenRect& r, double factor) const
    {
        return ScreenRect(
            r.minX() * factor + origin.x, r.minY() * factor + origin.y, r.width() * factor, r.height() * factor);
    }
};

// Which X window shows an application's top-level window, and where the toolkit's window
// coordinates begin inside it (past the shadows it draws itself).
struct WindowMatch
{
    std::uint32_t xWindow = 0;
    ScreenPoint inset;
};

// What the back end knows and holds, shared by its parts: the bus, the node ids it handed out,
// the applications behind them (process, offset unit, time-out), and what each object is. Owned
// by the AtSpiAccessibilityBackend; any thread, guarded by its mutex.
struct Backend
{
    explicit Backend(AtSpiAccessibilityBackend* owner)
        : self(owner)
    {
    }

    AtSpiAccessibilityBackend* self;
    AtSpiBus bus;
    AtSpiWindowStack windows;
    std::unique_ptr<AtSpiFocusTracker> focus;

    mutable std::mutex mutex;
    // Mutable: finding a node marks it as recently used.
    mutable AtSpiNodeTable<QString, Node> nodes;
    QHash<QString, App> apps;
    QHash<std::int32_t, QString> busOfPid;
    QSet<QString> gone; // applications that left the bus: their unique names never come back
    QHash<AXNodeId, WindowMatch> windowMatches; // top-level window objects of applications that place in windows
    std::uint64_t seenBus = 0; // the bus generation all of the above was learnt on
    struct FoundOffset
    {
        AtSpiRef text;
        ScreenPoint point;
        int offset = -1;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<FoundOffset> foundOffset; // the last character found from its box
    struct SharedHit
    {
        AXNodeId app = 0;
        ScreenPoint point;
        std::shared_future<AXResult<AXElement>> result;
        std::optional<std::chrono::steady_clock::time_point> answered; // none while it is asked
        std::uint64_t search = 0; // which search asked it
    };
    std::optional<SharedHit> lastHit; // the last object found at a point of an application
    std::uint64_t hitSearches = 0;

    // ---- the node table ----------------------------------------------------------------

    AXNodeId intern(Node n);
    AXNodeId object(const AtSpiRef& ref);
    std::vector<AXNodeId> objects(const std::vector<AtSpiRef>& refs);
    std::optional<Node> node(AXNodeId id) const;
    // The time-out of requests about a node: its own, else its owner's, else its application's,
    // else kDefaultMessagingTimeout. In milliseconds.
    int timeoutMs(AXNodeId id) const;
    // Forgets what was learnt about an application that has gone away, its nodes included: their
    // ids now find nothing, so requests with them fail, and are never given again.
    void forgetApp(const QString& busName);
    // The error of a failed answer; forgets the application when it has gone.
    AXError failure(const QDBusMessage& reply, const QString& busName);
    // When the accessibility bus went away and another came, forgets everything learnt on the old
    // one (its nodes' ids then find nothing) and has the focus tracker listen to the new one.
    void followBus();

    // ---- applications --------------------------------------------------------------------

    std::optional<AtSpiOffsetUnit> knownUnit(const QString& busName) const;
    AtSpiOffsetUnit unit(const QString& busName, int timeout);
    // Learns the toolkit's traits (toolkitTraits) from the answers to toolkitMessages().
    AtSpiOffsetUnit rememberToolkit(const QString& busName, const std::vector<QDBusMessage>& replies);
    // The questions for an application's toolkit name and version and for its own name.
    static std::vector<QDBusMessage> toolkitMessages(const QString& busName);
    bool positionsInWindow(const QString& busName, int timeout);
    bool answersPoints(const QString& busName, int timeout);
    bool textInDevicePixels(const QString& busName, int timeout);
    // Device pixels per pixel of the application's frames: learnt once from one of its windows
    // (its top-level object's frame beside the X window that shows it) and kept with the
    // application; 1 while none of its windows is on screen or the two cannot be matched.
    double scale(const QString& busName, int timeout);
    // How long a measure in vain stands: a walk asks for places many times a second, and an
    // application without a window on X (a Wayland one) would be measured each time.
    static constexpr std::chrono::milliseconds kScaleRetry { 2000 };
    AXResult<std::int32_t> pidOfBus(const QString& busName, int timeout);
    // The bus name of the application of a process: the registry's list of applications, each
    // asked for its process id.
    std::optional<QString> findApp(std::int32_t pid);
    bool isGone(const QString& busName);
    // The node of a request, with a missing application resolved now; nothing when its
    // application has left the bus.
    std::optional<Node> resolved(AXNodeId& id);

    // ---- places on screen -------------------------------------------------------------------

    // How to ask about positions of this node (its owner's, for runs, rows and columns); nothing
    // when its application places objects in their window and that window cannot be found.
    std::optional<Placement> placement(AXNodeId id);
    // The top-level window object that holds an object, climbing its parents once.
    std::optional<AXNodeId> windowOf(AXNodeId id);
    // Where a top-level window object's window coordinates begin on screen now.
    std::optional<ScreenPoint> windowOrigin(AXNodeId window);

    // ---- parents -----------------------------------------------------------------------------

    // How long a parent seen stands without asking again: the lookups of one reading ask for the
    // same ancestors from several threads within a fraction of a second, while a tree that changed
    // since is asked again.
    static constexpr std::chrono::milliseconds kParentMemory { 500 };
    // Remembers `parent` as the parent of each object of `children`.
    void rememberParentOf(const std::vector<AXNodeId>& children, const AtSpiRef& parent);
    // The parent of an object seen within kParentMemory.
    std::optional<AtSpiRef> recentParent(AXNodeId id) const;

    // ---- characters found at a point -------------------------------------------------------

    // How long a character found from its box stands: one lookup asks for the character at the
    // pointer in the hit test and again of the text chosen, and each search costs several round
    // trips; a caller checks the remembered one against its box before using it.
    static constexpr std::chrono::milliseconds kFoundOffsetMemory { 1000 };
    // Remembers that the character at application offset `offset` of `text` was found at `point`.
    void rememberFoundOffset(const AtSpiRef& text, ScreenPoint point, int offset);
    // The offset found at `point` in `text` within kFoundOffsetMemory.
    std::optional<int> recentFoundOffset(const AtSpiRef& text, ScreenPoint point) const;

    // ---- objects found at a point ------------------------------------------------------------

    // How long an object found at a point stands after its answer. One press asks for the object
    // at the pointer twice at once, in the highlight check and in the reading at the pointer; an
    // application answers one question after the other, so a second search only delays both.
    static constexpr std::chrono::milliseconds kHitMemory { 250 };
    // The object at `point` of application `app`: the answer of the same question asked on another
    // thread, waited for while it is asked and kept for kHitMemory after, else `find()`'s. A failed
    // search is not kept: the next caller asks again.
    AXResult<AXElement> sharedHit(AXNodeId app, ScreenPoint point, const std::function<AXResult<AXElement>()>& find);

    // ---- identities ------------------------------------------------------------------------

    // Reads role and interfaces (and the states or attributes the role's mapping needs) of the
    // objects that lack them: one round trip, two when a role needs more. Every question bounded
    // by `timeout`, or, for objects of several applications, each object's by its own (timeoutMs).
    void ensureIdentities(const std::vector<AXNodeId>& wanted, int timeout);
    void ensureIdentitiesOfEach(const std::vector<AXNodeId>& wanted);
    // The same, the time-out of each object given with it.
    void ensureIdentities(const std::vector<std::pair<AXNodeId, int>>& wanted);
    AXResult<Identity> identity(AXNodeId id);
};

} // namespace sayloft::atspi
