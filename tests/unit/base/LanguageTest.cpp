/*
 * Checks how language files are parsed, how lookups treat missing keys, and which store the user's
 * texts come from, then races threads against the store and the log. Most tests write a text to
 * one file and load it, either into a Store of their own or as the global language store. Message
 * boxes are collected for comparison. State that a process sets only once is tested in a new
 * process.
 */
#include "Helpers.h"
#include "base/CConfigFile.h"
#include "base/File.h"
#include "base/Log.h"
#include "fakes/FakeProcess.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Every call writes to the same path, so a text must be loaded before the next call replaces it.
std::string fileWith(std::string_view text)
{
    const std::string path = GetExeDir() + "/texts.ini";
    std::fwrite(text.data(), 1, text.size(), openFile(path, "wb").get());
    return path;
}

struct Store : CConfigFile {
    using Entries = decltype(m_entries);

    // Takes the text itself, not a path, and loads it at once.
    explicit Store(std::string_view text) : CConfigFile(fileWith(text)) { load(); }
    const Entries& entries() const { return m_entries; }
};

struct Language : testing::Test {
    // The body runs before the boxes member is destroyed, so a message shown by this load is still
    // collected.
    ~Language() override { loadLanguageStore(""); }

    MessageBoxes boxes;
};

} // namespace

TEST_F(Language, LinesAreReadAsSectionsAndValues)
{
    using namespace std::string_literals;
    // A key is stored with its section in front, so [AB] C and [A] BC are both "ABC" and the later
    // one wins. A line splits at its first '=' after any leading ones. With nothing at all after
    // the '=' it is dropped, while a single space gives an empty value. A blank section name
    // leaves the former section in force.
    const std::pair<std::string, Store::Entries> cases[] = {
        {"[ KERNEL ] rest\r\n Key \t= C:\\a b \r\n", {{"KERNELKey", "C:\\a b"}}},
        {"a=b=c\nx=y # z", {{"a", "b=c"}, {"x", "y # z"}}},
        {"a=\nb\n  # c=d\n=\n\n", {}},
        {"a= \n==b=c\n", {{"a", ""}, {"b", "c"}}},
        {"[A]\n[ ]\nk=1\n[B\nk=2\nK=3\n", {{"Ak", "1"}, {"Bk", "2"}, {"BK", "3"}}},
        {"[AB]\nC=1\n[A]\nBC=2\n", {{"ABC", "2"}}},
        {"a=b\0c\nd=e\n"s, {{"a", "b"}, {"d", "e"}}},
        // A long line is read in pieces, each as a line of its own.
        {"a=" + std::string(1021, 'x') + "b=c\n", {{"a", std::string(1021, 'x')}, {"b", "c"}}},
    };
    for (const auto& [text, entries] : cases)
        EXPECT_EQ(Store(text).entries(), entries) << text;
    EXPECT_THAT(boxes.shown, IsEmpty());
}

TEST_F(Language, ALookupEntersItsDefault)
{
    Store store("[S]\nn=12abc\n");
    EXPECT_EQ(store.getInt("n", 5, "S"), 12);
    EXPECT_EQ(store.getInt("n", 5), 5);
    // The lookup before this one stored 5 under "n", so the new default of 6 comes too late. "Sn"
    // is a different key.
    EXPECT_EQ(store.getInt("n", 6), 5);
    EXPECT_EQ(store.getString("t", ""), "");
    EXPECT_EQ(store.getString("", "nameless", "S"), "nameless");
    // An empty key is neither entered nor reported, even when it is required.
    EXPECT_EQ(store.getInt("", CConfigFile::kRequired), -1);

    EXPECT_EQ(store.entries(), (Store::Entries{{"Sn", "12abc"}, {"n", "5"}, {"t", ""}}));
    EXPECT_FALSE(store.isIncomplete());
}

TEST_F(Language, AMissingRequiredKeyIsReportedEachTime)
{
    loadLanguageStore(fileWith("[KERNEL]\nTitle_Error=Oh\n"));
    // This overwrites the file, but the language store has already read its title "Oh" from it.
    Store store("");
    EXPECT_EQ(store.getString("k", nullptr, "S"), "");
    EXPECT_EQ(store.getInt("k", CConfigFile::kRequired, "S"), -1);

    // A missing required key is not entered, so the second lookup misses it and reports it again.
    EXPECT_THAT(boxes.shown, ElementsAre("Oh|Lack config item \"Sk\"!", "Oh|Lack config item \"Sk\"!"));
    EXPECT_TRUE(store.isIncomplete());
    EXPECT_THAT(store.entries(), IsEmpty());
}

TEST_F(Language, AMissingFileIsReportedInTheBuiltInWords)
{
    loadLanguageStore(fileWith("[KERNEL]\nTitle_Error=Oh\n"));
    loadLanguageStore(std::string(200, 'x'));
    // The failed load has already dropped the former store, so the title is "Error" and not "Oh".
    // The text is cut at 99 characters: 26 for the words and 73 of the path.
    EXPECT_THAT(boxes.shown, ElementsAre("Error|Can not open config file: " + std::string(73, 'x')));
    EXPECT_EQ(GetMessageText("LoginSucc", "built in"), "built in");
}

TEST_F(Language, ResultTextsComeFromTheFirstStoreThereIs)
{
    // The result texts are settled by the first store loaded and stay so for the life of the
    // process, hence the new one.
    inNewProcess([] {
        EXPECT_EQ(GetLoginResultText("01"), "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3");
        EXPECT_EQ(GetIndexResultText("77"), "Unknow error");

        loadLanguageStore(fileWith("[KERNEL]\nErrorMsgWrongPasswd=" + std::string(200, 'w')));
        // Only the first two characters of a code count, so "01x" is read as "01". The text is cut
        // to 127 characters.
        EXPECT_EQ(GetLoginResultText("01x"), std::string(127, 'w'));

        loadLanguageStore(fileWith("[KERNEL]\nErrorMsgWrongPasswd=late\nErrorMsgUnknownError=late\n"));
        // The later store changes nothing. Login and index share the text for "01" but have
        // different ones for "02".
        EXPECT_EQ(GetIndexResultText("01"), std::string(127, 'w'));
        EXPECT_EQ(GetLoginResultText("02"), "Group is unavailable now!");
        EXPECT_EQ(GetIndexResultText("02"), "No available server for your group!");
        EXPECT_EQ(GetLoginResultText("50"), "User Login Already");
        EXPECT_EQ(GetLoginResultText("5"), "Unknow error!");
        EXPECT_EQ(GetIndexResultText(std::nullopt), "Unknow error!");
    });
}

TEST_F(Language, ThreadsMayLookTextsUpWhileTheStoreIsReplaced)
{
    const std::string path = fileWith("[KERNEL]\nLoginSucc=Welcome\n");
    // Thread 0 replaces the store 100 times in its 2000 rounds, while all four threads look texts
    // up.
    onThreads(4, [&](int thread) {
        for (int i = 0; i < 2000; ++i) {
            if (thread == 0 && i % 20 == 0)
                loadLanguageStore(path);
            // No two lookups share a key, and the default equals the key, so an answer meant for
            // another thread would show.
            const std::string key = formatText("key %d of thread %d", i, thread);
            ASSERT_EQ(GetMessageText(key, key.c_str()), key);
            ASSERT_EQ(GetLoginResultText("00"), "Normal");
        }
    });
}

TEST(Log, ThreadsThatRaceToTheFirstLineWriteOneBannerAndLoseNothing)
{
    // The banner is written once per process, so the race for it needs a process that has logged
    // nothing yet.
    inNewProcess([] {
        constexpr int kThreads = 4;
        constexpr int kLines = 250;
        onThreads(kThreads, [](int) {
            for (int i = 0; i < kLines; ++i) {
                ErrorLog("a line\n");
                DebugLog("not written\n");
            }
        });

        std::string expected =
            "\n\n\n*******************New log start time: 01/02/30 03:04:05  ********************\n\n\n";
        // The 1000 lines are all alike, so the order in which the threads wrote them does not
        // matter, but a lost or torn line does.
        for (int i = 0; i < kThreads * kLines; ++i)
            expected += "a line\n";
        EXPECT_EQ(fake::takeLog(), expected);
    });
}
