#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiAccessibilityBackend.h"
#include "AtSpiApplications.h"
#include "AtSpiBus.h"
#include "AtSpiFocusTracker.h"
#include "AtSpiIdentity.h"
#include "AtSpiNodeTable.h"
#include "AtSpiPlacement.h"
#include "AtSpiRecentAnswers.h"
#include "AtSpiWindowStack.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sayloft::atspi {

using Shape = AtSpiRoles::Shape;

// What a node id stands for: an object on the bus, or a part of one that the bus has no object
// for (a text run, a table row or column), or an application that was not on the bus when asked.
enum class Kind { Object, Run, Row, Column, MissingApp };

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

// What the back end knows and holds, shared by its parts: the bus, the node ids it handed out,
// the applications behind them (process, offset unit, time-out), and what each object is. Owned
// by the AtSpiAccessibilityBackend; any thread, guarded by its mutex. Its members are defined
// by area, each area in the file its heading names.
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
    QHash<AXNodeId, ScreenPoint> frameOffsets; // device pixels to add to the answers of embedded windows
    std::uint64_t seenBus = 0; // the bus generation all of the above was learnt on
    std::optional<FoundOffset> foundOffset; // the last character found from its box
    std::optional<SharedHit> lastHit; // the last object found at a point of an application
    QHash<AXNodeId, ShownCells> shownCells; // of large tables, by the table's node
    // The rows and columns of tables, by the table's node, and when they were told.
    QHash<AXNodeId, std::pair<std::pair<int, int>, std::chrono::steady_clock::time_point>> tableCounts;
    // The made-up row of each cell of a table that lists only cells, and when it was found.
    QHash<AXNodeId, std::pair<AXNodeId, std::chrono::steady_clock::time_point>> rowsOfCells;
    // The cells of made-up rows and columns, by the row's or column's own node, and when found.
    QHash<AXNodeId, std::pair<std::vector<AXNodeId>, std::chrono::steady_clock::time_point>> cellsOfLines;
    // The object kept for each cell of large tables asked for, and when, by table, row and column.
    QHash<QString, std::pair<AtSpiRef, std::chrono::steady_clock::time_point>> cellRefs;
    std::uint64_t hitSearches = 0;

    // ---- the node table (AtSpiNodes.cpp) ---------------------------------------------------------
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

    // ---- applications (AtSpiApplications.cpp) ----------------------------------------------------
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

    // ---- places on screen (AtSpiPlacement.cpp) ---------------------------------------------------
    // How to ask about positions of this node (its owner's, for runs, rows and columns); nothing
    // when its application places objects in their window and that window cannot be found.
    std::optional<Placement> placement(AXNodeId id);
    // When a hit test goes on from `holder` into the root pane of another window of the application
    // that misplaces itself (see embeddedFrameOffset), remembers that window's offset for the
    // placements of the objects inside the top-level window (never of that window itself) and says
    // so; else forgets any offset learnt before and answers false.
    bool learnFrameOffset(AXNodeId holder, AXNodeId embedded, const Placement& place);
    // The top-level window object that holds an object, climbing its parents once (those seen
    // within kParentMemory without asking).
    std::optional<AXNodeId> windowOf(AXNodeId id);
    // Records that `ids` lie in the window `holder` was found in, when it was: the cells a table
    // names lie in its window, and placing each would climb from each.
    void shareWindow(const std::vector<AXNodeId>& ids, AXNodeId holder);
    // Where a top-level window object's window coordinates begin on screen now.
    std::optional<ScreenPoint> windowOrigin(AXNodeId window);

    // ---- parents (AtSpiRecentAnswers.cpp) --------------------------------------------------------
    // How long a parent seen stands without asking again: the lookups of one reading ask for the
    // same ancestors from several threads within a fraction of a second, while a tree that changed
    // since is asked again.
    static constexpr std::chrono::milliseconds kParentMemory { 500 };
    // Remembers `parent` as the parent of each object of `children`.
    void rememberParentOf(const std::vector<AXNodeId>& children, const AtSpiRef& parent);
    // The parent of an object seen within kParentMemory.
    std::optional<AtSpiRef> recentParent(AXNodeId id) const;

    // ---- characters found at a point (AtSpiRecentAnswers.cpp) ------------------------------------
    // How long a character found from its box stands: one lookup asks for the character at the
    // pointer in the hit test and again of the text chosen, and each search costs several round
    // trips; a caller checks the remembered one against its box before using it.
    static constexpr std::chrono::milliseconds kFoundOffsetMemory { 1000 };
    // Remembers that the character at application offset `offset` of `text` was found at `point`.
    void rememberFoundOffset(const AtSpiRef& text, ScreenPoint point, int offset);
    // The offset found at `point` in `text` within kFoundOffsetMemory.
    std::optional<int> recentFoundOffset(const AtSpiRef& text, ScreenPoint point) const;

    // ---- objects found at a point (AtSpiRecentAnswers.cpp) ---------------------------------------
    // How long an object found at a point stands after its answer. One press asks for the object
    // at the pointer twice at once, in the highlight check and in the reading at the pointer; an
    // application answers one question after the other, so a second search only delays both.
    static constexpr std::chrono::milliseconds kHitMemory { 250 };
    // The object at `point` of application `app`: the answer of the same question asked on another
    // thread, waited for while it is asked and kept for kHitMemory after, else `find()`'s. A failed
    // search is not kept: the next caller asks again.
    AXResult<AXElement> sharedHit(AXNodeId app, ScreenPoint point, const std::function<AXResult<AXElement>()>& find);

    // ---- cells a large table shows (AtSpiRecentAnswers.cpp) ---------------------------------------
    // How long the cells found on screen stand: a walk asks for each shown row's cells in turn,
    // and finding them costs a few round trips.
    static constexpr std::chrono::milliseconds kShownCellsMemory { 500 };
    void rememberShownCells(AXNodeId table, ShownCells cells);
    std::optional<ShownCells> recentShownCells(AXNodeId table) const;
    // Forgets the cells shown by the tables of an application, and the cells of their rows and
    // columns, after it scrolled.
    void forgetShownCells(const QString& busName);

    // ---- the counts of tables (AtSpiRecentAnswers.cpp) -------------------------------------------
    // How long a table's row and column counts stand: one lookup in a sheet asks whether its table
    // is large from several places, each a round trip to a busy application, while a sheet that
    // grew since is asked again.
    static constexpr std::chrono::milliseconds kTableCountsMemory { 1000 };
    void rememberTableCounts(AXNodeId table, int rows, int columns);
    // The rows and columns of `table` told within kTableCountsMemory.
    std::optional<std::pair<int, int>> recentTableCounts(AXNodeId table) const;

    // ---- the rows of cells and the cells of rows (AtSpiRecentAnswers.cpp) -------------------------
    // How long the made-up row found for a cell, and the cells found in a made-up row or column,
    // stand: a lookup in a sheet asks for a cell's parent and its row's cells from several places,
    // a few round trips each, while one a moment later (after a scroll too) asks again.
    static constexpr std::chrono::milliseconds kTableLinesMemory { 500 };
    void rememberRowOfCell(AXNodeId cell, AXNodeId row);
    std::optional<AXNodeId> recentRowOfCell(AXNodeId cell) const;
    void rememberCellsOfLine(AXNodeId line, std::vector<AXNodeId> cells);
    std::optional<std::vector<AXNodeId>> recentCellsOfLine(AXNodeId line) const;

    // ---- the cells of large tables (AtSpiRecentAnswers.cpp) --------------------------------------
    // How long the object that stands for a cell of a large table is kept: such a table makes a new
    // object each time a cell is asked for, and a walk must know the cell found at the pointer
    // again among its row's cells.
    static constexpr std::chrono::milliseconds kCellMemory { 5000 };
    // The object kept for the cell at `row` and `column` of `table`; `found` is kept (and given)
    // when none is, or, with `replace`, always.
    AtSpiRef sameCell(const AtSpiRef& table, int row, int column, const AtSpiRef& found, bool replace);

    // ---- identities (AtSpiIdentity.cpp) ----------------------------------------------------------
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
