// qorv::ZipListing: one walk of an archive serves every reader while the file is the same file,
// and none once it is another (rewritten, or another file moved to its name, even of the same
// size and time); the file stays open with its list; whether a walk is quick is told from the
// end record without walking.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "UnZip.h"
#include "ZipTestArchive.h"
#include "foundation/archive/ZipListing.h"

namespace {

const qorv::uINT32 kTypes = qorv::ZIP_ACCEPT_BOM | qorv::ZIP_ACCEPT_QRZ;

// An archive of the members named (stored), then `fillers` one-byte members.
std::string Archive(const std::vector<std::pair<std::string, std::string>> &members,
                    std::size_t fillers = 0) {
    std::vector<ziptest::Member> list;
    for (const auto &member : members) {
        ziptest::Member entry;
        entry.name = member.first;
        entry.data = member.second;
        entry.method = 0;
        list.push_back(entry);
    }
    const std::size_t total = list.size() + fillers;
    return ziptest::BuildArchive(ziptest::WithFillers(std::move(list), total));
}

std::vector<std::string> Names(const qorv::ZipListing &listing) {
    std::vector<std::string> names;
    for (const qorv::ZipFileEntry &entry : listing.Entries())
        names.push_back(entry.storedNameA);
    return names;
}

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void SetTime(const std::string &path, long seconds) {
    struct utimbuf times;
    times.actime = seconds;
    times.modtime = seconds;
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class ZipListingTest : public ::testing::Test {
protected:
    void SetUp() override { qorv::ZipListing::ForgetAll(); }
    void TearDown() override { qorv::ZipListing::ForgetAll(); }
    qorvtest::TempDir dir_;
};

TEST_F(ZipListingTest, TheSameFileIsWalkedOnceAndListedAsTheReaderListsIt) {
    const std::string path = dir_.write("a.zip", Archive({{"one/a.txt", "aa"}, {"b.png", "bb"}}));
    const auto first = qorv::ZipListing::Of(path.c_str(), kTypes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Names(*first), (std::vector<std::string>{"one/a.txt", "b.png"}));
    EXPECT_EQ(first->Entries()[0].fileNameA, "a.txt");
    EXPECT_EQ(first->Entries()[1].extensionA, ".png");
    EXPECT_EQ(qorv::ZipListing::Of(path.c_str(), kTypes), first);
    // The reader's own listing gives the same members.
    qorv::UnZip reader;
    std::vector<qorv::ZipFileEntry> copied;
    ASSERT_TRUE(reader.ListZipFileEntries(path.c_str(), kTypes, copied));
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].storedNameA, "one/a.txt");
    EXPECT_EQ(copied[1].dataOffset, first->Entries()[1].dataOffset);
}

// Every way a name comes to mean other bytes: the file rewritten in place (other size), rewritten
// to the same size with another time, and another file of the same size and time moved over it.
TEST_F(ZipListingTest, AnotherFileUnderTheNameIsWalkedAnew) {
    struct Case {
        const char *name;
        void (*change)(const std::string &path, const std::string &spare);
    };
    const Case cases[] = {
        {"rewritten, other size",
         [](const std::string &path, const std::string &) {
             WriteFile(path, Archive({{"new.txt", "longer data"}}));
         }},
        {"rewritten, same size, other time",
         [](const std::string &path, const std::string &) {
             WriteFile(path, Archive({{"new.txt", "aa"}}));
             SetTime(path, 2000000000);
         }},
        {"moved over, same size and time",
         [](const std::string &path, const std::string &spare) {
             WriteFile(spare, Archive({{"new.txt", "aa"}}));
             SetTime(spare, 1500000000);
             ASSERT_EQ(std::rename(spare.c_str(), path.c_str()), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write("a.zip", Archive({{"old.txt", "aa"}}));
        SetTime(path, 1500000000);
        const auto before = qorv::ZipListing::Of(path.c_str(), kTypes);
        ASSERT_NE(before, nullptr);
        c.change(path, dir_.file("spare.zip"));
        const auto after = qorv::ZipListing::Of(path.c_str(), kTypes);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(Names(*after), std::vector<std::string>{"new.txt"});
        // The earlier list still reads the file it was walked from.
        std::vector<qorv::CHAR8> data;
        std::unique_ptr<qorv::CHAR8[]> bytes;
        std::size_t size = 0;
        std::lock_guard<std::mutex> reading(before->StreamLock());
        ASSERT_TRUE(qorv::UnZip().ExtractZipFileEntry(before->Stream(), path.c_str(),
                                                      before->Entries()[0], bytes, size));
        EXPECT_EQ(std::string(bytes.get(), size), "aa");
    }
}

// Quick: what the end record counts, a kept list, a small or missing file; never a walk.
TEST_F(ZipListingTest, QuickIsToldByTheEndRecord) {
    const std::string few =
        dir_.write("few.zip", Archive({{"a.txt", std::string(200, 'a')}}, 2047));
    const std::string many = dir_.write("many.zip", Archive({{"a.txt", "a"}}, 2048));
    const std::string most = dir_.write("most.zip", Archive({{"a.txt", "a"}}, 65534));
    const std::string small = dir_.write("small.zip", Archive({{"a.txt", "a"}}, 100));
    const std::string noArchive = dir_.write("big.zip", std::string(300 * 1024, 'z'));
    EXPECT_TRUE(qorv::ZipListing::Quick(few.c_str(), kTypes));   // 2,048 members
    EXPECT_FALSE(qorv::ZipListing::Quick(many.c_str(), kTypes)); // 2,049
    EXPECT_FALSE(qorv::ZipListing::Quick(most.c_str(), kTypes)); // 65,535
    EXPECT_TRUE(qorv::ZipListing::Quick(small.c_str(), kTypes));
    EXPECT_TRUE(qorv::ZipListing::Quick(dir_.file("none.zip").c_str(), kTypes));
    EXPECT_FALSE(qorv::ZipListing::Quick(noArchive.c_str(), kTypes)); // no end record to count
    // Walked once, the list is kept: the next reader finds it.
    const auto listed = qorv::ZipListing::Of(most.c_str(), kTypes);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->Entries().size(), 65535u);
    EXPECT_TRUE(qorv::ZipListing::Quick(most.c_str(), kTypes));
}

// A FIFO under an archive's name is no file to walk: its open would wait for a writer.
TEST_F(ZipListingTest, AFifoIsNotOpened) {
    const std::string fifo = dir_.file("pipe.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<bool> listed = std::async(std::launch::async, [&fifo] {
        std::vector<qorv::ZipFileEntry> entries;
        return qorv::ZipListing::Of(fifo.c_str(), kTypes) == nullptr &&
               !qorv::UnZip().ListZipFileEntries(fifo.c_str(), kTypes, entries);
    });
    if (listed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the waiting open go before failing.
        std::ofstream writer(fifo);
        ADD_FAILURE() << "the FIFO was opened";
    }
    EXPECT_TRUE(listed.get());
}

// Lists of many members are kept for readers to come, the newest two: a third pushes the
// oldest out; a list a reader holds lives on and is still found.
TEST_F(ZipListingTest, TheNewestTwoLongListsAreKept) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(dir_.write("long" + std::to_string(i) + ".zip",
                                   Archive({{"n" + std::to_string(i), "a"}}, 2100)));
    const qorv::ZipListing *first = qorv::ZipListing::Of(paths[0].c_str(), kTypes).get();
    ASSERT_NE(first, nullptr);
    const auto held = qorv::ZipListing::Of(paths[1].c_str(), kTypes);
    qorv::ZipListing::Of(paths[2].c_str(), kTypes);
    EXPECT_FALSE(qorv::ZipListing::Quick(paths[0].c_str(), kTypes)); // pushed out, walked anew
    EXPECT_TRUE(qorv::ZipListing::Quick(paths[1].c_str(), kTypes));
    EXPECT_TRUE(qorv::ZipListing::Quick(paths[2].c_str(), kTypes));
    qorv::ZipListing::Of(paths[0].c_str(), kTypes); // pushes out the second, held here
    EXPECT_EQ(qorv::ZipListing::Of(paths[1].c_str(), kTypes), held);
}

} // namespace
