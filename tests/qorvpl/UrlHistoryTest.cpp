// The Open URL dialog's check and its history file urllog.dat (UTF-8, CR LF, at most ten).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "qorvpl/core/UrlHistory.h"

namespace {

using qorvpl::UrlHistory;
using Result = qorvpl::UrlHistory::Result;

std::string Lines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> Numbered(int from, int to) {
    std::vector<std::string> urls;
    for (int i = from; i <= to; ++i)
        urls.push_back("http://h/" + std::to_string(i));
    return urls;
}

TEST(UrlHistory, AcceptsAndRemembersAsTheDialogDoes) {
    const struct Case {
        const char *name;
        bool exists;        // urllog.dat there before
        std::string before; // its bytes
        std::wstring text;  // the combo box's text
        int picked;         // the entry picked, -1 when typed
        Result result;
        std::string after; // the file's bytes afterwards
    } cases[] = {
        {"first use", false, "", L"http://127.0.0.1/a.qorv3", -1, Result::Accepted,
         Lines({"http://127.0.0.1/a.qorv3"})},
        {"an eleventh url", true, Lines(Numbered(1, 10)), L"http://h/new", -1, Result::Accepted,
         Lines([] {
             std::vector<std::string> l{"http://h/new"};
             for (const std::string &u : Numbered(1, 9))
                 l.push_back(u);
             return l;
         }())},
        {"a pick keeps the order", true, Lines(Numbered(1, 4)), L"http://h/3", 2, Result::Accepted,
         Lines(Numbered(1, 4))},
        {"a typed duplicate", true, Lines(Numbered(1, 3)), L"http://h/2", -1, Result::Accepted,
         Lines({"http://h/2", "http://h/1", "http://h/2", "http://h/3"})},
        {"junk lines", true, "\r\nftp://x/y\r\nhttp://h/1\r\n   \r\nnot a url\r\nhttps://h/2\r\n",
         L"http://h/3", -1, Result::Accepted, Lines({"http://h/3", "http://h/1", "https://h/2"})},
        {"an older cp932 line", true, "http://h/\x93\xfa\x96\x7b\r\n", L"http://h/x", -1,
         Result::Accepted, Lines({"http://h/x", "http://h/日本"})},
        {"capitals", true, Lines(Numbered(1, 2)), L"HTTP://h/x", -1, Result::NotAUrl,
         Lines(Numbered(1, 2))},
        {"ftp", true, Lines(Numbered(1, 2)), L"ftp://h/x", -1, Result::NotAUrl,
         Lines(Numbered(1, 2))},
        {"http of an unknown scheme", true, "", L"httpx://h/x", -1, Result::NotAUrl, ""},
        {"no scheme", true, "", L"http//h/x", -1, Result::NotAUrl, ""},
    };
    for (const Case &c : cases) {
        // A failed EXPECT does not end the loop, so the trace tells which row it came from.
        SCOPED_TRACE(c.name);
        qorvtest::TempDir temp;
        const std::string path = temp.file("urllog.dat");
        if (c.exists)
            temp.write("urllog.dat", c.before);
        UrlHistory history(path);
        history.Load();
        EXPECT_EQ(history.Accept(c.text, c.picked), c.result);
        // Bytes are compared when there must be a file; a text refused without one must not create
        // it.
        if (c.exists || c.result == Result::Accepted)
            EXPECT_EQ(qorvtest::TempDir::read(path), c.after);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Of twelve lines, 11 and 12 are dropped. As typed urls go to the top, the entries kept are the
// latest.
TEST(UrlHistory, ReadingStopsAfterTenLines) {
    qorvtest::TempDir temp;
    temp.write("urllog.dat", Lines(Numbered(1, 12)));
    UrlHistory history(temp.file("urllog.dat"));
    history.Load();
    std::vector<std::wstring> expected;
    for (int i = 1; i <= 10; ++i)
        expected.push_back(L"http://h/" + std::to_wstring(i));
    EXPECT_EQ(history.Entries(), expected);
}

TEST(UrlHistory, AnUnwritableFileKeepsTheDialogOpen) {
    qorvtest::TempDir temp;
    // A folder in the file's place: no one, not even root, can write it as a file.
    std::filesystem::create_directories(temp.file("urllog.dat"));
    UrlHistory history(temp.file("urllog.dat"));
    history.Load();
    EXPECT_TRUE(history.Entries().empty());
    // The failed write must also leave the list in memory without the url, which the second look
    // at the entries checks.
    EXPECT_EQ(history.Accept(L"http://h/1", -1), Result::CannotWrite);
    EXPECT_TRUE(history.Entries().empty());
}

TEST(UrlHistory, ALinkAtTheFilesNameIsReplacedNotWrittenThrough) {
    qorvtest::TempDir temp;
    const std::string victim = temp.write("victim", "one line of data\n");
    // The link leads to a file whose one line is no http or https url, so nothing of it can show
    // up in the history written below.
    std::filesystem::create_symlink(victim, temp.file("urllog.dat"));
    UrlHistory history(temp.file("urllog.dat"));
    history.Load();
    EXPECT_EQ(history.Accept(L"http://h/1", -1), Result::Accepted);
    EXPECT_EQ(qorvtest::TempDir::read(victim), "one line of data\n");
    // is_symlink looks at the name itself, while status further down follows links: only with the
    // link gone are the permissions those of the new file.
    EXPECT_FALSE(std::filesystem::is_symlink(temp.file("urllog.dat")));
    EXPECT_EQ(qorvtest::TempDir::read(temp.file("urllog.dat")), Lines({"http://h/1"}));
    // The addresses one user opened are not for others to read.
    EXPECT_EQ(std::filesystem::status(temp.file("urllog.dat")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
