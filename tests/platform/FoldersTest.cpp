/*
 * Checks where the temporary, application-data and documents folders come from, and how temporary
 * folders are made, kept and removed. What happens at process exit is seen from outside: a probe
 * program runs with its own TMPDIR, and the lines it prints are compared with what is left on
 * disk. The other tests call the functions in this process, where the temporary folder stays the
 * same from call to call, so the tests share it. Tests of folders that depend on the environment
 * change variables through a guard that restores them at the end of the scope.
 */
#include "platform/Folders.h"

#include "BinDir.h"
#include "ChildTest.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

// The thread checker sleeps a second at every exit by default, the forked children's too: the
// children's bound of a second is about this process's own exit, so no sleep is added.
#if defined(__SANITIZE_THREAD__)
#define QORV_FOLDERS_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// GCC announces the checker by a macro, Clang through __has_feature. The call has an #if of its
// own because a preprocessor without __has_feature could not parse it in a shared condition.
#define QORV_FOLDERS_THREAD_CHECKED 1
#endif
#endif
#ifdef QORV_FOLDERS_THREAD_CHECKED
// The checker's runtime looks this function up by its C name at start-up, hence the C linkage; the
// option then holds without TSAN_OPTIONS in the environment.
extern "C" const char *__tsan_default_options() {
    return "atexit_sleep_ms=0";
}
#endif

namespace {

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(FoldersTemporary, ChildMakesItAndRemovesItAtExit) {
    qorvtest::TempDir base;
    qorvtest::ProcessOptions options;
    options.setEnv["TMPDIR"] = base.path();
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {}, options);
    // The probe returns 2, 3 or 4 for the step that failed, so the code in a failure message tells
    // how far it came.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = qorvtest::Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string &folder = lines[0];
    // rfind with position 0 can match just at the start, which makes it a prefix test.
    EXPECT_EQ(folder.rfind(base.path() + "/", 0), 0u) << folder;
    // Callers append a file name directly, as the probe does with "probe.txt", so the closing
    // slash is part of the contract.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(lines[1], "700");
    // The probe left probe.txt inside, so the removal at exit has to take the contents too.
    EXPECT_FALSE(Exists(folder));
}

TEST(FoldersTemporary, ForkedChildLeavesIt) {
    qorvtest::TempDir base;
    qorvtest::ProcessOptions options;
    options.setEnv["TMPDIR"] = base.path();
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {"fork"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = qorvtest::Lines(r.out);
    // Folder, mode and the parent's verdict. The probe flushes before it forks; otherwise the
    // child's exit would write its copy of the first two lines again and five would arrive.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "kept");
    EXPECT_FALSE(Exists(lines[0])); // the parent, which made it, removed it
}

// A host killed by a signal runs no exit handler and leaves its folder; the next process that
// makes its own removes it. The folder of an owner that lives (it holds the lock), and folders
// of another form, stay.
TEST(FoldersTemporary, TheNextStartRemovesTheFolderOfAKilledProcess) {
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        qorvtest::TempDir base;
        qorvtest::ProcessOptions options;
        options.setEnv["TMPDIR"] = base.path();
        const std::string probe = qorvtest::BinDir() + "/platform_folders_probe";
        const qorvtest::ProcessResult killed =
            qorvtest::RunProcess(probe, {"die", std::to_string(signal)}, options);
        ASSERT_NE(killed.exitCode, 0);
        const std::vector<std::string> lines = qorvtest::Lines(killed.out);
        ASSERT_EQ(lines.size(), 2u);
        // The leftover must be seen first, or its absence after the next run would prove nothing.
        ASSERT_TRUE(Exists(lines[0] + "probe.txt"));

        base.write("qorv-1-living/f.txt", "x");
        const int living = open(base.file("qorv-1-living").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(living, 0);
        // A flock belongs to the open descriptor, so it lasts until close(living). That close has
        // to come after the next probe has ended, or this folder would look as ownerless as
        // qorv-2-orphan.
        ASSERT_EQ(flock(living, LOCK_EX), 0);
        base.write("qorv-2-orphan/f.txt", "x");
        // This name has the prefix but no number after it; the next one lacks the prefix too. Both
        // must survive although nobody holds a lock on them.
        base.write("qorv-older/f.txt", "x");
        base.write("other/f.txt", "x");

        const qorvtest::ProcessResult next = qorvtest::RunProcess(probe, {}, options);
        close(living);
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_FALSE(Exists(lines[0]));
        EXPECT_FALSE(Exists(base.file("qorv-2-orphan")));
        EXPECT_TRUE(Exists(base.file("qorv-1-living")));
        EXPECT_TRUE(Exists(base.file("qorv-older")));
        EXPECT_TRUE(Exists(base.file("other")));
    }
}

TEST(FoldersTemporary, WithoutTmpdirUnderTmp) {
    qorvtest::ProcessOptions options;
    options.unsetEnv.push_back("TMPDIR");
    qorvtest::ProcessResult r =
        qorvtest::RunProcess(qorvtest::BinDir() + "/platform_folders_probe", {}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("/tmp/", 0), 0u) << r.out;
}

// Children forked while another thread keeps asking for the folder: whatever that thread held at
// the fork, each child asks for the folder too and exits, leaving it alone, within a second.
TEST(FoldersTemporary, ChildrenForkedBesideAThreadAskingForItEachEndWithinASecond) {
    // Asked for before the first fork, so the children inherit a folder that exists already and
    // can compare their answer with it.
    const std::string folder = qorv::platform::TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::atomic<bool> stop(false);
    std::thread asker([&stop] {
        while (!stop.load())
            qorv::platform::TemporaryFolder();
    });
    int hung = 0;
    int failed = 0;
    for (int round = 0; round < 100; ++round) {
        // fork copies just the calling thread. A mutex that the asker holds at this moment stays
        // locked in the child with no thread to release it, which would show as a hung child.
        const pid_t child = fork();
        // std::exit rather than _exit, so that the exit handlers run in each child as well; status
        // 1 reports that the child got a different folder.
        if (child == 0)
            std::exit(qorv::platform::TemporaryFolder() == folder ? 0 : 1);
        ASSERT_GT(child, 0);
        const qorvtest::ChildEnd end = qorvtest::AwaitChild(child, std::chrono::seconds(1));
        // The comparison adds 0 or 1, so a bad round is counted and the loop goes on to the
        // others.
        hung += end == qorvtest::ChildEnd::kHung;
        failed += end == qorvtest::ChildEnd::kFailed;
    }
    stop.store(true);
    asker.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(Exists(folder)) << "a child's exit removed its parent's folder";
}

TEST(FoldersTemporary, SameFolderEveryCall) {
    std::string first = qorv::platform::TemporaryFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(qorv::platform::TemporaryFolder(), first);
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FoldersRemoveTree, LinkIsRemovedNotFollowed) {
    qorvtest::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("tree/a/b/file.txt", "x");
    dir.write("tree/top.txt", "y");
    // One link to a folder deep in the tree and one to a file near its top: both kinds must go as
    // links, with their targets untouched.
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("tree/a/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/keep.txt").c_str(), dir.file("tree/filelink").c_str()),
              0);
    EXPECT_TRUE(qorv::platform::RemoveTree(dir.file("tree/"), false));
    EXPECT_FALSE(Exists(dir.file("tree")));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("outside/keep.txt")), "keep");
}

TEST(FoldersRemoveTree, LinkGivenAsTheFolderIsNotEntered) {
    qorvtest::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("link").c_str()), 0);
    // The closing slash would make an ordinary path lookup follow the link, so the refusal has to
    // come from a check of the link itself.
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("link/"), false));
    EXPECT_TRUE(Exists(dir.file("outside/keep.txt")));
}

TEST(FoldersRemoveTree, DotEntriesSkippedWhenAsked) {
    qorvtest::TempDir dir;
    dir.write("tree/.hidden", "h");
    dir.write("tree/sub/visible", "v");
    // With true, .hidden stays, so tree cannot be removed and the result is false, although sub is
    // gone.
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("tree"), true));
    EXPECT_TRUE(Exists(dir.file("tree/.hidden")));
    EXPECT_FALSE(Exists(dir.file("tree/sub")));
    EXPECT_TRUE(qorv::platform::RemoveTree(dir.file("tree"), false));
    EXPECT_FALSE(Exists(dir.file("tree")));
    // A folder that is already gone gives false, not success; so does an empty path.
    EXPECT_FALSE(qorv::platform::RemoveTree(dir.file("tree"), false));
    EXPECT_FALSE(qorv::platform::RemoveTree("", false));
}

// Sets variables for one test and puts the old values back.
class ScopedEnv {
public:
    // Records the old value before changing it, since setenv may invalidate the pointer from
    // getenv. A null value unsets the variable.
    void Set(const char *name, const char *value) {
        const char *old = std::getenv(name);
        m_saved.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // Newest first, so that a name set several times ends with its first saved value.
        // XDG_CONFIG_HOME set to null, "/cfg/" and "relative/cfg" is put back to "/cfg/", then
        // unset, then to what it was before the test.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        // Tells an unset variable from an empty one, as both are saved with an empty value.
        bool had;
    };
    std::vector<Saved> m_saved;
};

TEST(FoldersUser, ApplicationDataFollowsXdgConfigHome) {
    qorvtest::TempDir dir;
    ScopedEnv env;
    // The slash at the end must not be doubled in the result, nor kept when XDG_CONFIG_HOME ends
    // in one.
    env.Set("HOME", (dir.path() + "/home/").c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(qorv::platform::ApplicationDataFolder(), dir.path() + "/home/.config");
    env.Set("XDG_CONFIG_HOME", (dir.path() + "/cfg/").c_str());
    EXPECT_EQ(qorv::platform::ApplicationDataFolder(), dir.path() + "/cfg");
    env.Set("XDG_CONFIG_HOME", "relative/cfg"); // not absolute: ignored
    EXPECT_EQ(qorv::platform::ApplicationDataFolder(), dir.path() + "/home/.config");
}

TEST(FoldersUser, DocumentsComeFromUserDirsElseHomeDocuments) {
    qorvtest::TempDir dir;
    ScopedEnv env;
    env.Set("HOME", dir.file("home").c_str());
    env.Set("XDG_CONFIG_HOME", dir.file("cfg").c_str());
    // No user-dirs.dirs has been written yet, so this is the fallback for a missing file.
    EXPECT_EQ(qorv::platform::DocumentsFolder(), dir.file("home/Documents"));
    struct Case {
        std::string line, expected;
    };
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", dir.file("home/Dokumente")},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My\\ Docs\"", dir.file("home/My Docs")},
        {"  XDG_DOCUMENTS_DIR=\"$HOME\"", dir.file("home")},
        {"XDG_DOCUMENTS_DIR=\"relative\"", dir.file("home/Documents")},
        {"# XDG_DOCUMENTS_DIR=\"/commented\"", dir.file("home/Documents")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", dir.file("home/Documents")},
    };
    for (const Case &c : cases) {
        // The lines before the case make the reader go past entries that do not concern it. New
        // content in each round also shows that the file is read again at every call.
        dir.write("cfg/user-dirs.dirs",
                  "# user dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + c.line + "\n");
        EXPECT_EQ(qorv::platform::DocumentsFolder(), c.expected) << c.line;
    }
}

TEST(FoldersTemporary, CreateTemporaryFileMakesAPrivateEmptyFile) {
    const std::string path = qorv::platform::CreateTemporaryFile("vyn");
    ASSERT_FALSE(path.empty());
    const std::string folder = qorv::platform::TemporaryFolder();
    EXPECT_EQ(path.compare(0, folder.size() + 3, folder + "vyn"), 0) << path;
    // Nine characters after the folder: the three of "vyn" and six that make the name unique.
    EXPECT_EQ(path.size(), folder.size() + 9);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    const std::string other = qorv::platform::CreateTemporaryFile("vyn");
    EXPECT_NE(other, path);
    // A prefix with a slash would lead into another folder, so it is refused with an empty path.
    EXPECT_EQ(qorv::platform::CreateTemporaryFile("a/b"), "");
    ::unlink(path.c_str());
    ::unlink(other.c_str());
}

} // namespace
