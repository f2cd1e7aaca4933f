// The one opener of files we write: what stands where a file goes (a link, a pipe, a folder, a
// file of another user, a second name of a file of ours) is refused and left as it was.
#include "platform/OwnFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using qorv::platform::OwnFileStart;

namespace {

const uid_t kOtherUser = 65534;

struct stat Stat(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

class OwnFile : public ::testing::Test {
protected:
    void SetUp() override { m_victim = m_dir.write("victim", "secret\n"); }
    std::string Path(const std::string &name) const { return m_dir.file(name); }
    // A file of another user; false when this process cannot give a file away.
    bool OthersFile(const std::string &name) {
        const std::string path = m_dir.write(name, "theirs\n");
        return chown(path.c_str(), kOtherUser, kOtherUser) == 0;
    }

    qorvtest::TempDir m_dir;
    std::string m_victim;
};

} // namespace

TEST_F(OwnFile, WhatStandsAtTheNameIsRefusedAndLeftAlone) {
    ASSERT_EQ(symlink(m_victim.c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(link(m_victim.c_str(), Path("hardlink").c_str()), 0);
    const mode_t modeBefore = Stat(m_victim).st_mode & 07777;
    const struct {
        const char *name;
        const char *reason;
        const char *streamReason; // null: the same
    } cases[] = {
        {"link", "it is a symbolic link", nullptr},
        {"dangling", "it is a symbolic link", nullptr},
        {"folder", "Is a directory", nullptr},
        // no reader: the open for writing does not wait for one; one for reading and writing
        // opens and is refused by kind
        {"pipe", "No such device or address", "it is not a regular file"},
        {"hardlink", "it has another name linked to it", nullptr},
    };
    for (const auto &c : cases) {
        for (OwnFileStart start : {OwnFileStart::Keep, OwnFileStart::Empty}) {
            std::string error;
            EXPECT_EQ(qorv::platform::OpenOwnFile(Path(c.name), start, error), -1) << c.name;
            EXPECT_EQ(error, c.reason) << c.name;
        }
        // The stream and the claim of a name for another writer go the same way.
        std::string error;
        EXPECT_EQ(qorv::platform::OpenOwnStream(Path(c.name), error), nullptr) << c.name;
        EXPECT_EQ(error, c.streamReason != nullptr ? c.streamReason : c.reason) << c.name;
        EXPECT_FALSE(qorv::platform::ClaimOwnFile(Path(c.name), error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    EXPECT_EQ(qorvtest::TempDir::read(m_victim), "secret\n");
    EXPECT_EQ(Stat(m_victim).st_mode & 07777, modeBefore);
    EXPECT_FALSE(S_ISREG(Stat(Path("dangling")).st_mode)); // still the link, nothing made
    struct stat none {};
    EXPECT_NE(stat(Path("nowhere").c_str(), &none), 0);
}

TEST_F(OwnFile, AFileOfAnotherUserIsRefused) {
    if (!OthersFile("theirs")) {
        GTEST_SKIP() << "this process cannot give a file to another user";
    }
    std::string error;
    EXPECT_EQ(qorv::platform::OpenOwnFile(Path("theirs"), OwnFileStart::Empty, error), -1);
    EXPECT_EQ(error, "it belongs to another user");
    EXPECT_EQ(qorvtest::TempDir::read(Path("theirs")), "theirs\n");
}

TEST_F(OwnFile, OursIsOpenedPrivateAtItsEndOrEmptied) {
    const struct {
        const char *name;
        const char *before; // null: missing
        mode_t mode;
        OwnFileStart start;
        const char *after; // after "+" is written
    } cases[] = {
        {"new-keep", nullptr, 0, OwnFileStart::Keep, "+"},
        {"new-empty", nullptr, 0, OwnFileStart::Empty, "+"},
        {"old-keep", "old\n", 0644, OwnFileStart::Keep, "old\n+"},
        {"old-empty", "old\n", 0666, OwnFileStart::Empty, "+"},
    };
    for (const auto &c : cases) {
        if (c.before != nullptr) {
            ASSERT_EQ(chmod(m_dir.write(c.name, c.before).c_str(), c.mode), 0);
        }
        std::string error;
        const int fd = qorv::platform::OpenOwnFile(Path(c.name), c.start, error);
        ASSERT_GE(fd, 0) << c.name << ": " << error;
        EXPECT_TRUE(qorv::platform::WriteAllBytes(fd, "+", 1, error)) << error;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.name;
        close(fd);
        EXPECT_EQ(qorvtest::TempDir::read(Path(c.name)), c.after) << c.name;
        EXPECT_EQ(Stat(Path(c.name)).st_mode & 07777, 0600u) << c.name;
    }
    // A stream reads back what it wrote, from a file emptied first; a claimed name is empty.
    m_dir.write("stream", "old bytes");
    std::string error;
    std::FILE *stream = qorv::platform::OpenOwnStream(Path("stream"), error);
    ASSERT_NE(stream, nullptr) << error;
    std::fputs("head", stream);
    std::rewind(stream);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back, stream), 4u);
    EXPECT_STREQ(back, "head");
    std::fclose(stream);
    m_dir.write("claimed", "old bytes");
    EXPECT_TRUE(qorv::platform::ClaimOwnFile(Path("claimed"), error)) << error;
    EXPECT_EQ(qorvtest::TempDir::read(Path("claimed")), "");
}

TEST_F(OwnFile, APrivateFolderIsMadeOrCheckedByOwnerAndMode) {
    ASSERT_EQ(mkdir(Path("open").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("open").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(Path("mine").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("mine").c_str(), Path("link").c_str()), 0);
    const bool given = mkdir(Path("theirs").c_str(), 0700) == 0 &&
                       chown(Path("theirs").c_str(), kOtherUser, kOtherUser) == 0;
    const struct {
        const char *name;
        const char *reason; // empty: accepted
    } cases[] = {
        {"made", ""},
        {"mine", ""},
        {"open", "other users may enter it"},
        {"shared", "other users may enter it"},
        {"link", "it is a symbolic link"},
        {"victim", "it is not a folder"},
        {"theirs", "it belongs to another user"},
    };
    for (const auto &c : cases) {
        if (std::string(c.name) == "theirs" && !given) {
            continue;
        }
        std::string error;
        EXPECT_EQ(qorv::platform::MakePrivateFolder(Path(c.name), error), c.reason[0] == 0)
            << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    EXPECT_EQ(Stat(Path("made")).st_mode & 07777, 0700u);
    EXPECT_EQ(Stat(Path("open")).st_mode & 07777, 0755u); // refused, not changed
}

TEST_F(OwnFile, ReplacingWritesANewFileAndNeverThroughALink) {
    // Over a file of ours, over a link to another file, and where nothing was.
    m_dir.write("settings.ini", "old\n");
    ASSERT_EQ(symlink(m_victim.c_str(), Path("linked.ini").c_str()), 0);
    for (const char *name : {"settings.ini", "linked.ini", "fresh.ini"}) {
        std::string error;
        ASSERT_TRUE(qorv::platform::ReplaceOwnFile(Path(name), "new\n", 0600, error))
            << name << ": " << error;
        EXPECT_EQ(qorvtest::TempDir::read(Path(name)), "new\n") << name;
        const struct stat info = Stat(Path(name));
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(qorvtest::TempDir::read(m_victim), "secret\n");
    // A folder at the name stays, and no new file is left beside it.
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(qorv::platform::ReplaceOwnFile(Path("folder.ini"), "x", 0600, error));
    EXPECT_EQ(error, "Is a directory");
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_dir.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"victim", "settings.ini", "linked.ini", "fresh.ini",
                                            "folder.ini"}));
}

// Which folders may hold a folder of ours: each folder of the path is the user's or root's and
// writable by no one else, or sticky. What a refusal names is the first folder that fails.
TEST_F(OwnFile, AFolderMayHoldOursWhenNoOtherUserCanRenameWhatItHolds) {
    const bool root = geteuid() == 0;
    const struct {
        const char *name;
        mode_t mode;
        bool others; // given to another user (root only)
    } made[] = {
        {"mine", 0700, false},   {"plain", 0755, false}, {"sticky", 01777, false},
        {"open", 0777, false},   {"group", 0775, false}, {"theirs", 0755, true},
        {"open/sub", 0700, false}, {"theirs/sub", 0700, false},
    };
    for (const auto &m : made) {
        ASSERT_EQ(mkdir(Path(m.name).c_str(), 0700), 0) << m.name;
        ASSERT_EQ(chmod(Path(m.name).c_str(), m.mode), 0) << m.name;
        if (m.others && root) {
            ASSERT_EQ(chown(Path(m.name).c_str(), kOtherUser, kOtherUser), 0);
        }
    }
    ASSERT_EQ(symlink(Path("theirs").c_str(), Path("link-to-theirs").c_str()), 0);
    ASSERT_EQ(symlink(Path("mine").c_str(), Path("link-to-mine").c_str()), 0);
    const std::string openWhy = "may be written by other users and is not sticky";
    const std::string theirsWhy = "belongs to another user";
    const struct {
        const char *name;
        std::string refused; // the folder named and why; empty: it may hold ours
        bool needsRoot;
    } cases[] = {
        {"mine", "", false},
        {"plain", "", false},
        {"sticky", "", false},
        {"link-to-mine", "", false},
        {"open", "the folder " + Path("open") + " " + openWhy, false},
        {"group", "the folder " + Path("group") + " " + openWhy, false},
        {"open/sub", "the folder " + Path("open") + " " + openWhy, false},
        {"theirs", "the folder " + Path("theirs") + " " + theirsWhy, true},
        {"theirs/sub", "the folder " + Path("theirs") + " " + theirsWhy, true},
        {"link-to-theirs", "the folder " + Path("theirs") + " " + theirsWhy, true},
    };
    for (const auto &c : cases) {
        if (c.needsRoot && !root) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(qorv::platform::MayHoldOwnFolder(Path(c.name), error), c.refused.empty());
        EXPECT_EQ(error, c.refused);
        // A folder of ours is made only where one may be held, and is the user's, mode 0700.
        const std::string made = qorv::platform::MakePrivateFolderIn(Path(c.name), "ours-", error);
        EXPECT_EQ(made.empty(), !c.refused.empty()) << error;
        EXPECT_EQ(error, c.refused);
        if (!made.empty()) {
            EXPECT_EQ(made.compare(0, Path(c.name).size() + 6, Path(c.name) + "/ours-"), 0);
            const struct stat info = Stat(made);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, geteuid());
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
        EXPECT_EQ(qorv::platform::MakePrivateFolder(Path(c.name) + "/kept", error),
                  c.refused.empty());
        if (!c.refused.empty()) {
            EXPECT_EQ(error, "it may not be kept there: " + c.refused);
            struct stat none {};
            EXPECT_NE(lstat((Path(c.name) + "/kept").c_str(), &none), 0); // nothing made
        }
    }
}

// A new file of ours is made only where nothing stands: whatever another user put at the name
// is refused and left as it was.
TEST_F(OwnFile, ANewFileIsMadeOnlyWhereNothingStands) {
    ASSERT_EQ(symlink(m_victim.c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    m_dir.write("file", "theirs\n");
    for (const char *name : {"link", "dangling", "pipe", "file"}) {
        std::string error;
        EXPECT_EQ(qorv::platform::CreateOwnFile(Path(name), error), -1) << name;
        EXPECT_EQ(error, "something stands at its name") << name;
    }
    EXPECT_EQ(qorvtest::TempDir::read(m_victim), "secret\n");
    EXPECT_EQ(qorvtest::TempDir::read(Path("file")), "theirs\n");
    struct stat none {};
    EXPECT_NE(stat(Path("nowhere").c_str(), &none), 0);
    std::string error;
    const int fd = qorv::platform::CreateOwnFile(Path("new"), error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_TRUE(qorv::platform::WriteAllBytes(fd, "ours", 4, error));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(qorvtest::TempDir::read(Path("new")), "ours");
    EXPECT_EQ(Stat(Path("new")).st_mode & 07777, 0600u);
}

// A log that a second start opens while the first still writes it keeps the first's lines;
// the one after both have closed it is emptied. Each open is a description of its own, as
// another process's is, so the lock sees them as two writers.
TEST_F(OwnFile, ASharedFileIsEmptiedOnlyByItsOnlyWriter) {
    const std::string path = Path("shared.log");
    std::string error;
    const int first = qorv::platform::OpenOwnFile(path, OwnFileStart::EmptyUnlessShared, error);
    ASSERT_GE(first, 0) << error;
    ASSERT_TRUE(qorv::platform::WriteAllBytes(first, "first start\n", 12, error)) << error;

    const int second = qorv::platform::OpenOwnFile(path, OwnFileStart::EmptyUnlessShared, error);
    ASSERT_GE(second, 0) << error;
    ASSERT_TRUE(qorv::platform::WriteAllBytes(second, "second start\n", 13, error)) << error;
    ASSERT_TRUE(qorv::platform::WriteAllBytes(first, "first again\n", 12, error)) << error;
    EXPECT_EQ(qorvtest::TempDir::read(path), "first start\nsecond start\nfirst again\n");

    // The first ends; the second still writes: a third start keeps it all too.
    close(first);
    const int third = qorv::platform::OpenOwnFile(path, OwnFileStart::EmptyUnlessShared, error);
    ASSERT_GE(third, 0) << error;
    EXPECT_EQ(qorvtest::TempDir::read(path), "first start\nsecond start\nfirst again\n");
    close(second);
    close(third);

    // Nobody writes it any more: the next start begins it empty.
    const int fourth = qorv::platform::OpenOwnFile(path, OwnFileStart::EmptyUnlessShared, error);
    ASSERT_GE(fourth, 0) << error;
    EXPECT_EQ(qorvtest::TempDir::read(path), "");
    close(fourth);
}
