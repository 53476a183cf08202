#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QDBusMessage;
class QThread;

namespace sayloft::test {

// An application of the test process itself on the accessibility bus, whose objects answer what the
// test scripts: AT-SPI answers from a table of objects (which may name malformed references), or,
// for chosen calls, silence, an error, an answer of the wrong type or with the wrong number of
// arguments. It registers with the registry as a toolkit does, so the back end finds it by this
// process's id. It answers on a thread of its own, so that a test may call the back end, which
// waits for the answers, from its main thread. Needs the accessibility bus of an AtSpiTestSession.
class ScriptedAtSpiApp
{
public:
    // A reference as it goes over the bus: any bus name (a hostile one too) and a path.
    struct Ref
    {
        QString bus;
        QString path;
    };

    // What one object answers.
    struct Object
    {
        std::uint32_t role = 39; // panel
        QStringList interfaces;
        QString name;
        QString text;
        std::vector<Ref> children;
        std::optional<Ref> parent; // none: the null reference
        std::pair<int, int> selection { 0, 0 }; // in characters; none when empty
        std::array<int, 4> extents { 0, 0, 400, 300 };
        bool focused = false; // its states: on screen, and focused when this says so
        std::optional<Ref> atPoint;
        int rows = 0;
        int columns = 0;
        std::map<std::pair<int, int>, Ref> cells;
        std::vector<Ref> columnHeaders;
        std::optional<int> characterCount; // its Text's CharacterCount; none: not answered
        std::optional<int> offsetAtPoint; // what its Text's GetOffsetAtPoint names anywhere; none: -1
        // With a width, GetCharacterExtents places character i that wide at i widths right of its
        // extents' left edge, and answers a character outside its text as LibreOffice does; without
        // one, every character's box is its extents.
        int characterWidth = 0;
        int indexInParent = 0;
        // A table: GetRowAtIndex and GetColumnAtIndex count its cells row by row over `columns`
        // (else they answer -1).
        bool indexesCells = false;
        // What GetAccessibleAtPoint names inside each rectangle (x, y, width, height); atPoint elsewhere.
        std::vector<std::pair<std::array<int, 4>, Ref>> atPoints;
        std::vector<Ref> selectedChildren; // what its Selection names, in order
    };

    // How a call is answered instead of from the object's data.
    enum class Misbehaviour { Silence, Error, WrongType, NoArguments, ExtraArguments };

    ScriptedAtSpiApp();
    ~ScriptedAtSpiApp();
    ScriptedAtSpiApp(const ScriptedAtSpiApp&) = delete;
    ScriptedAtSpiApp& operator=(const ScriptedAtSpiApp&) = delete;

    // Whether it is on the bus and the registry took it; else why not.
    const QString& error() const { return m_error; }
    QString busName() const;
    Ref ref(const QString& path) const { return { busName(), path }; }

    static const QString kRoot; // the application object's path
    // Sets what the object at `path` answers (the application object too).
    void setObject(const QString& path, Object object);
    // Calls of `member` ("GetRole", or a property's name for a property) to any of `paths` are
    // answered as `how` says; an error with `errorName`.
    void misbehave(const std::set<QString>& paths, const QString& member, Misbehaviour how,
        const QString& errorName = QStringLiteral("org.freedesktop.DBus.Error.Failed"));
    void behave();
    // The calls of `member` so far, in order, each as its integer arguments; to the object at
    // `path` only, when one is given.
    std::vector<std::vector<int>> callsOf(const QString& member, const QString& path = {}) const;
    // How many calls of any kind the objects have had so far.
    std::size_t callCount() const;

    // The answer to one call, or nothing for silence. Called on the answering thread.
    std::optional<QDBusMessage> answer(const QDBusMessage& call);

private:
    QDBusMessage answerFromData(const QDBusMessage& call, const Object& object, const QString& member) const;

    mutable std::mutex m_mutex;
    std::map<QString, Object> m_objects;
    struct Rule
    {
        std::set<QString> paths;
        QString member;
        Misbehaviour how;
        QString errorName;
    };
    std::vector<Rule> m_rules;
    struct Call
    {
        QString member;
        QString path;
        std::vector<int> arguments;
    };
    std::vector<Call> m_calls;
    QString m_connectionName;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
    class Handler;
    Handler* m_handler = nullptr; // lives on m_thread; deleted when it ends
};

} // namespace sayloft::test
