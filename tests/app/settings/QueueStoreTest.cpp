/*
 * Tests QueueStore, which keeps saved highlights as a JSON array in queue.json inside a given
 * folder, and tests QueueItem::preview. Each fixture points a store at a fresh temporary home.
 * Tests add, mark, remove and clear items, then read the raw file, its permission bits, or a new
 * store opened on the same folder. Loading never writes. Changes rewrite the whole list, and an
 * unreadable file is moved aside at the first change.
 */
#include "settings/QueueStore.h"

#include "TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace sayloft;

namespace {

// Upper-case ids. The loading table shows that a lower-case id in the file reads back in this
// upper-case form.
const std::string kA = "0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1";
const std::string kB = "1F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1";
const std::string kC = "2F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1";

// Fixed date, app name and bundle, so items differ only in id, text and the listened flag.
QueueItem item(const std::string& id, std::u16string text, bool listened = false)
{
    return QueueItem { id, 100.5, u"Editor", u"org.gnome.TextEditor", std::move(text), listened };
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns only the permission bits, since 07777 masks off the file type: 0600 for a private file,
// or 0 when stat fails.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> ids(const std::vector<QueueItem>& items)
{
    std::vector<std::string> result;
    for (const auto& i : items) {
        result.push_back(i.id);
    }
    return result;
}

class QueueStoreTest : public ::testing::Test
{
protected:
    test::TempDir home;
    // Members initialise in declaration order, so home exists before folder and file are derived
    // from it.
    std::filesystem::path folder = home.path() / "Sayloft";
    std::filesystem::path file = folder / "queue.json";
};

} // namespace

TEST_F(QueueStoreTest, SavedHighlightsSurviveARestartInOrderAndPrivately)
{
    {
        QueueStore store(folder);
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder is there for the first save";
        EXPECT_FALSE(std::filesystem::exists(file)) << "loading never writes";
        store.add(item(kA, u"first"));
        store.add(item(kB, u"second"));
        // A character outside the Basic Multilingual Plane takes two UTF-16 units and must come
        // back unchanged after a save and reload.
        store.add(item(kC, u"third \U0001F600"));
    }
    // The file is readable by its owner only and the folder is owner-only too, checked after the
    // first store is destroyed.
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
    QueueStore reopened(folder);
    EXPECT_EQ(ids(reopened.items()), (std::vector<std::string> { kA, kB, kC }));
    EXPECT_EQ(reopened.items()[2], item(kC, u"third \U0001F600"));
}

// Worked example: kA holds café with a composed é. kB adds Café, which stays separate because case
// counts. kC adds the decomposed form of kA's text, which matches kA, so kA is dropped and kC is
// appended, giving [kB, kC]. Each add emits itemsChanged, three in all.
TEST_F(QueueStoreTest, AddingAKnownTextMovesItToTheEnd)
{
    QueueStore store(folder);
    QSignalSpy changed(&store, &QueueStore::itemsChanged);
    store.add(item(kA, u"caf\u00E9", true)); // listened, composed accent
    store.add(item(kB, u"Caf\u00E9")); // case counts
    store.add(item(kC, u"cafe\u0301")); // the same text, decomposed
    EXPECT_EQ(ids(store.items()), (std::vector<std::string> { kB, kC }));
    EXPECT_FALSE(store.items().back().listened) << "the new item keeps its own flag";
    EXPECT_EQ(changed.count(), 3);
}

// next(id) gives the first unlistened item after id. After kA it skips the listened kB and returns
// kC. After the last item it gives nothing. An unknown id starts from the oldest unlistened item.
TEST_F(QueueStoreTest, NextNeverWrapsRound)
{
    QueueStore store(folder);
    EXPECT_EQ(store.next(kA), std::nullopt) << "empty queue";
    store.add(item(kA, u"a"));
    store.add(item(kB, u"b", true));
    store.add(item(kC, u"c"));
    EXPECT_EQ(store.next(kA)->id, kC);
    EXPECT_EQ(store.next(kC), std::nullopt) << "the last item";
    EXPECT_EQ(store.next("00000000-0000-4000-8000-000000000000")->id, kA) << "an unknown id: the oldest unlistened";
    EXPECT_EQ(ids(store.unlistened()), (std::vector<std::string> { kA, kC }));
}

// markListened on an unknown id writes nothing, but remove and clearListened write even when they
// change nothing. In the second half clearListened drops the listened kA and leaves kB.
TEST_F(QueueStoreTest, WhichChangesWriteTheFile)
{
    QueueStore store(folder);
    store.markListened(kA);
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unknown id changes nothing";
    store.remove(kA);
    EXPECT_EQ(readAll(file), "[]") << "a removal of nothing still writes";
    std::filesystem::remove(file);
    store.clearListened();
    EXPECT_EQ(readAll(file), "[]");

    store.add(item(kA, u"a"));
    store.add(item(kB, u"b"));
    store.markListened(kA);
    store.clearListened();
    EXPECT_EQ(ids(store.items()), (std::vector<std::string> { kB }));
    EXPECT_EQ(mode(file), 0600u);
}

// With no bundle the key is left out rather than written as null. Keys come out in alphabetical
// order with no spaces.
TEST_F(QueueStoreTest, WritesCompactJsonWithoutAnAbsentBundle)
{
    QueueStore store(folder);
    QueueItem noBundle = item(kA, u"x");
    noBundle.bundleID.reset();
    store.add(noBundle);
    EXPECT_EQ(readAll(file),
        R"([{"appName":"Editor","date":100.5,"id":"0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1","listened":false,"text":"x"}])");
}

// Each row writes a raw file, opens a store and expects one item if the file is readable and none
// otherwise. A missing field, a wrong type, truncated JSON or a top-level object empties the whole
// list, and loading leaves the file byte for byte as written.
TEST_F(QueueStoreTest, LoadingTable)
{
    const std::string good
        = R"({"id":"0f1e2d3c-4b5a-4978-8a9b-acbdcedfe0f1","date":5,"appName":"A","text":"t","listened":false)";
    struct Case
    {
        const char* name;
        std::string file;
        bool readable;
    };
    const Case cases[] = {
        { "lower-case id, unknown key, null bundle", "[" + good + R"(,"bundleID":null,"extra":1}])", true },
        { "bundle id", "[" + good + R"(,"bundleID":"firefox"}])", true },
        { "missing text", R"([{"id":"0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1","date":5,"appName":"A","listened":false}])",
            false },
        { "string date",
            R"([{"id":"0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1","date":"5","appName":"A","text":"t","listened":false}])",
            false },
        { "bundle id of another type", "[" + good + R"(,"bundleID":3}])", false },
        { "truncated", "[" + good, false },
        { "an object", good + "}", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder first keeps files from earlier rows from affecting this one.
        std::filesystem::remove_all(folder);
        writeAll(file, c.file);
        QueueStore store(folder);
        EXPECT_EQ(store.items().size(), c.readable ? 1u : 0u);
        if (c.readable) {
            EXPECT_EQ(store.items()[0].id, "0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1");
        }
        EXPECT_EQ(readAll(file), c.file) << "loading never writes";
    }
}

// The unreadable file loads as empty. The first add moves it aside under a name starting with
// queue.json.unreadable-, with its bytes unchanged. The second add finds a readable file and moves
// nothing, so exactly one aside copy exists.
TEST_F(QueueStoreTest, AnUnreadableFileIsKeptAsideByteForByteAtTheFirstChange)
{
    const std::string corrupt = R"([{"id":"0F1E2D3C-4B5A-4978-8A9B-ACBDCEDFE0F1","date":"newer format"}])";
    writeAll(file, corrupt);
    QueueStore store(folder);
    EXPECT_TRUE(store.items().empty());
    store.add(item(kB, u"new"));
    store.add(item(kC, u"newer"));

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("queue.json.unreadable-")) {
            aside.push_back(entry.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u) << "moved aside once, never overwritten";
    EXPECT_EQ(readAll(aside[0]), corrupt);
    // The reopened store reads the new file, which holds only the items added after the move.
    EXPECT_EQ(ids(QueueStore(folder).items()), (std::vector<std::string> { kB, kC }));
}

// preview() keeps 140 user-perceived characters, not UTF-16 units. 140 emoji of two units each
// pass whole. In the last row a letter with two combining marks counts as one, so the cut falls
// after its marks. Whitespace runs, including newlines, no-break space and the paragraph
// separator, become one space and both ends are trimmed. Longer text ends in an ellipsis.
TEST(QueueItemTest, PreviewTable)
{
    const std::u16string a140(140, u'a');
    const std::u16string emoji140 = [] {
        std::u16string s;
        for (int i = 0; i < 140; ++i) {
            s += u"\U0001F600";
        }
        return s;
    }();
    struct Case
    {
        std::u16string text;
        std::u16string preview;
    };
    const Case cases[] = {
        { a140, a140 },
        { a140 + u"b", a140 + u"\u2026" },
        { u"  \t\n\u00A0\u2029 ", u"" },
        { u"one\n\n  two", u"one two" },
        { u"\n" + emoji140 + u"x", emoji140 + u"\u2026" },
        { std::u16string(139, u'a') + u"e\u0301\u0302z", std::u16string(139, u'a') + u"e\u0301\u0302\u2026" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        QueueItem queued;
        queued.text = c.text;
        EXPECT_EQ(queued.preview(), c.preview);
    }
}
