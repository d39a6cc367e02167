// What mediakit may touch, and how it reads: it removes only what it made
// in this run (a parent folder it made stays, with whatever another put
// there meanwhile), never deletes across a mount point, reads each source
// through a descriptor that follows no link (a source swapped for a link
// after planning is refused, never copied), and names a source it cannot
// read.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/case_name.h"
#include "tools/mediakit/staging.h"
#include "tools/mediakit/tests/kit_fixture.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

constexpr std::string_view kVictim = "someone's file, which no set may carry or change\n";
constexpr std::string_view kNeighbour = "a key another put beside the set\n";

// A test's hook between planning and copying, let go of at the end.
struct HookBeforeCopying {
    explicit HookBeforeCopying(std::function<void()> hook) { SetBeforeCopying(std::move(hook)); }
    ~HookBeforeCopying() { SetBeforeCopying(nullptr); }
};

void Link(const std::string& target, const std::string& link)
{
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
}

// The names beside a folder that a run of mediakit left.
std::vector<std::string> LeftBeside(const std::string& folder)
{
    std::vector<std::string> left;
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder).parent_path(), code))
        if (entry.path().filename().string().find(".mediakit-") != std::string::npos)
            left.push_back(entry.path().filename().string());
    return left;
}

bool AnyFileHolds(const std::map<std::string, std::string>& snapshot, std::string_view bytes)
{
    for (const auto& [path, entry] : snapshot)
        if (entry == "file " + std::string(bytes))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// A parent of OUT_DIR that mediakit made stays, whatever happens.

struct ParentCase {
    const char* name;
    // What goes wrong once the parent is made and another has put a file in
    // it: nothing (the set is written), a stop request, a source swapped.
    enum { Nothing, Stop, SwappedSource } trouble;
};

class MadeParentTest : public KitTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(MadeParentTest, StaysWithWhatAnotherPutThere)
{
    const ParentCase& c = GetParam();
    Write("victim.txt", kVictim);
    Write("jdk/notes.txt", "notes\n");
    out = root + "/new/deeper/set";
    std::string neighbour = root + "/new/keys/signer.key";
    HookBeforeCopying hook([&] {
        Write("new/keys/signer.key", kNeighbour);
        if (c.trouble == ParentCase::Stop)
            RequestStop(SIGTERM);
        if (c.trouble == ParentCase::SwappedSource) {
            fs::remove(root + "/jdk/notes.txt");
            Link(root + "/victim.txt", root + "/jdk/notes.txt");
        }
    });

    KitRun run = Run(Arguments(1));
    RequestStop(0);

    EXPECT_EQ(Read(neighbour), kNeighbour);
    EXPECT_TRUE(fs::is_directory(root + "/new/deeper"));
    EXPECT_EQ(LeftBeside(out), std::vector<std::string>{});
    EXPECT_NE(run.out.find("Made the folder " + root + "/new for " + out + "; it stays whatever happens.\n"),
              std::string::npos)
        << run.out;
    if (c.trouble == ParentCase::Nothing) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(out + "/disk1/setup.exe"));
        return;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
    EXPECT_NE(run.err.find("The set was not written: " + out + " was not made; the folder " + root +
                           "/new, made for it, stays with whatever it holds.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Nothing was written"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, MadeParentTest,
                         ::testing::Values(ParentCase{"SetWritten", ParentCase::Nothing},
                                           ParentCase{"StoppedBeforeTheSetWasInPlace", ParentCase::Stop},
                                           ParentCase{"FailedOnASourceSwappedForALink", ParentCase::SwappedSource}),
                         case_name::ByName{});

// ---------------------------------------------------------------------------
// A source swapped between planning and copying.

struct SwapCase {
    const char* name;
    bool setInPlace;  // a set laid out before, which the run replaces with --force
    void (*swap)(KitTest& test);
    std::string complaint;
};

class SwappedSourceTest : public KitTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedSourceTest, IsRefusedWhenRead)
{
    const SwapCase& c = GetParam();
    Write("victim.txt", kVictim);
    Write("etc/security.txt", kVictim);
    Write("jdk/notes.txt", "notes\n");
    Write("jdk/conf/security.txt", "the runtime's own\n");
    fs::copy(kKitDir, root + "/kit", fs::copy_options::recursive);
    std::vector<std::string> arguments = Arguments();
    arguments[0] = root + "/kit";
    if (c.setInPlace) {
        ASSERT_EQ(Run(arguments).status, 0);
        arguments = With(With(arguments, "--label", "TamvexKit 12d"), "--force", "--force");
    }
    std::map<std::string, std::string> set = Snapshot(out);
    HookBeforeCopying hook([&] { c.swap(*this); });

    KitRun run = Run(arguments);

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.setInPlace ? "Nothing was written: " + out + " is as it was.\n"
                                        : "Nothing was written: " + out + " was not made.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(out), set);
    EXPECT_FALSE(AnyFileHolds(Snapshot(out), kVictim));
    EXPECT_EQ(LeftBeside(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedSourceTest,
    ::testing::Values(
        SwapCase{"FileForALinkToAFile", false,
                 [](KitTest& t) {
                     fs::remove(t.root + "/jdk/notes.txt");
                     Link(t.root + "/victim.txt", t.root + "/jdk/notes.txt");
                 },
                 "/jdk/notes.txt is a symbolic link: mediakit copies no links"},
        SwapCase{"FolderForALinkToAFolder", false,
                 [](KitTest& t) {
                     fs::rename(t.root + "/jdk/conf", t.root + "/conf-aside");
                     Link(t.root + "/etc", t.root + "/jdk/conf");
                 },
                 "/jdk/conf is a symbolic link: mediakit copies no links"},
        SwapCase{"InstallerFlavourForALink", false,
                 [](KitTest& t) {
                     fs::rename(t.root + "/product/win64", t.root + "/win64-aside");
                     Link(t.root + "/product/win32", t.root + "/product/win64");
                 },
                 "/product/win64 is a symbolic link"},
        SwapCase{"LauncherForALink", false,
                 [](KitTest& t) {
                     fs::remove(t.root + "/kit/setup.exe");
                     Link(t.root + "/victim.txt", t.root + "/kit/setup.exe");
                 },
                 "/kit/setup.exe is a symbolic link"},
        SwapCase{"FileForAPipe", false,
                 [](KitTest& t) {
                     fs::remove(t.root + "/jdk/notes.txt");
                     ASSERT_EQ(mkfifo((t.root + "/jdk/notes.txt").c_str(), 0600), 0);
                 },
                 "/jdk/notes.txt is neither a file nor a folder"},
        SwapCase{"FileForALinkWhileReplacingASet", true,
                 [](KitTest& t) {
                     fs::remove(t.root + "/jdk/conf/security.txt");
                     Link(t.root + "/victim.txt", t.root + "/jdk/conf/security.txt");
                 },
                 "/jdk/conf/security.txt is a symbolic link"},
        SwapCase{"FileRewrittenAfterItWasCompared", true,
                 [](KitTest& t) { t.Write("jdk/notes.txt", "NOTES\n"); },
                 "/jdk/notes.txt changed after it was compared with "}),
    case_name::ByName{});

// ---------------------------------------------------------------------------
// Runs in a child process: one with a mount namespace of its own, or one
// without the superuser's right to read every file. The child's strings
// come back; a first string "skip" says why it could not run.

std::vector<std::string> InChild(const std::function<std::vector<std::string>()>& body)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {"skip", "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        std::string message;
        for (const std::string& text : body())
            message += std::to_string(text.size()) + "\n" + text;
        for (size_t sent = 0; sent < message.size();) {
            ssize_t put = write(pipe[1], message.data() + sent, message.size() - sent);
            if (put <= 0)
                break;
            sent += static_cast<size_t>(put);
        }
        _exit(0);
    }
    close(pipe[1]);
    std::string message;
    char piece[4096];
    for (ssize_t got; (got = read(pipe[0], piece, sizeof piece)) > 0;)
        message.append(piece, static_cast<size_t>(got));
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> texts;
    for (size_t at = 0; at < message.size();) {
        size_t line = message.find('\n', at);
        size_t size = std::stoul(message.substr(at, line - at));
        texts.push_back(message.substr(line + 1, size));
        at = line + 1 + size;
    }
    if (texts.empty())
        texts = {"skip", "the child ended without a word (status " + std::to_string(status) + ")"};
    return texts;
}

// ---------------------------------------------------------------------------
// A mount point under OUT_DIR: refused before anything is written.

struct MountCase {
    const char* name;
    const char* where;  // below the test's folder
    bool bind;          // a bind mount of a folder of the same file system, else a tmpfs
    bool force;
    std::string complaint;
};

class MountTest : public KitTest, public ::testing::WithParamInterface<MountCase> {};

TEST_P(MountTest, IsRefusedBeforeAnythingIsWritten)
{
    const MountCase& c = GetParam();
    ASSERT_EQ(Run(Arguments()).status, 0);
    Write("elsewhere/keep.txt", kVictim);
    std::string where = root + "/" + c.where;
    fs::create_directories(where);
    std::vector<std::string> arguments = Arguments();
    if (c.force)
        arguments = With(With(arguments, "--label", "TamvexKit 12d"), "--force", "--force");

    std::vector<std::string> got = InChild([&]() -> std::vector<std::string> {
        if (unshare(CLONE_NEWNS) != 0)
            return {"skip", std::string("no mount namespace of its own here (unshare: ") + std::strerror(errno) +
                                "); run as root to test mount points under the output folder"};
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            (c.bind ? mount((root + "/elsewhere").c_str(), where.c_str(), nullptr, MS_BIND, nullptr)
                    : mount("tmpfs", where.c_str(), "tmpfs", 0, "size=1m")) != 0)
            return {"skip", std::string("cannot mount here: ") + std::strerror(errno)};
        if (!c.bind)
            Write(std::string(c.where) + "/keep.txt", kVictim);
        std::map<std::string, std::string> before = Snapshot(root);
        KitRun run = Run(arguments);
        return {std::to_string(run.status), run.out, run.err, Read(where + "/keep.txt"),
                Snapshot(root) == before ? "as it was" : "changed"};
    });
    if (got.size() == 2 && got[0] == "skip")
        GTEST_SKIP() << got[1];
    ASSERT_EQ(got.size(), 5u);

    EXPECT_EQ(got[0], "2");
    EXPECT_EQ(got[1], "");
    EXPECT_NE(got[2].find(c.complaint), std::string::npos) << got[2];
    EXPECT_EQ(got[3], kVictim);
    EXPECT_EQ(got[4], "as it was");
    // Only a leftover that holds a mount point is left, as it was.
    std::string leftover = fs::path(c.where).parent_path().string();
    EXPECT_EQ(LeftBeside(out), leftover.find(".mediakit-") != std::string::npos ? std::vector<std::string>{leftover}
                                                                                 : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, MountTest,
    ::testing::Values(
        MountCase{"FileSystemDeepInsideTheSet", "set/disk1/stage/Components", false, true,
                  "/set/disk1/stage/Components is a mount point (another file system) inside the output folder "},
        MountCase{"FileSystemBesideTheDisks", "set/backup", false, true, "/set/backup is a mount point"},
        MountCase{"FileSystemWithoutForce", "set/backup", false, false, "/set/backup is a mount point"},
        MountCase{"BindMountOfTheSameFileSystem", "set/disk2/extra", true, true,
                  "/set/disk2/extra is a mount point"},
        MountCase{"OutputFolderIsOne", "set", false, false,
                  "/set is a mount point: mediakit lays a set out beside the output folder"},
        MountCase{"LeftoverOfAKilledRunHoldsOne", "set.mediakit-unfinished.abc123/disk1", false, true,
                  "/set.mediakit-unfinished.abc123/disk1 is a mount point (another file system): mediakit removes "
                  "nothing across one, left as it is"}),
    case_name::ByName{});

// ---------------------------------------------------------------------------
// A source that cannot be read is named, in every state OUT_DIR is in.

struct UnreadableCase {
    const char* name;
    const char* source;  // below the test's folder, made unreadable
    bool setInPlace;
};

class UnreadableSourceTest : public KitTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Hands everything below folder to the user nobody.
void GiveToNobody(const std::string& folder)
{
    ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
}

TEST_P(UnreadableSourceTest, IsNamed)
{
    const UnreadableCase& c = GetParam();
    if (c.setInPlace) {
        ASSERT_EQ(Run(Arguments()).status, 0);
    }
    std::string source = root + "/" + c.source;
    bool superuser = geteuid() == 0;
    if (superuser)
        GiveToNobody(root);
    fs::permissions(source, fs::perms::none);
    std::map<std::string, std::string> set = Snapshot(out);
    std::vector<std::string> arguments = With(Arguments(), "--label", "TamvexKit 12d");

    // The superuser reads any file: the run is made as nobody.
    std::vector<std::string> got = InChild([&]() -> std::vector<std::string> {
        if (superuser && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return {"skip", std::string("cannot become nobody: ") + std::strerror(errno)};
        KitRun run = Run(arguments);
        return {std::to_string(run.status), run.err};
    });
    fs::permissions(source, fs::perms::owner_all);
    if (got.size() == 2 && got[0] == "skip")
        GTEST_SKIP() << got[1];
    ASSERT_EQ(got.size(), 2u);

    EXPECT_EQ(got[0], "2");
    EXPECT_NE(got[1].find("cannot read " + source + ": Permission denied\n"), std::string::npos) << got[1];
    EXPECT_EQ(got[1].find("holds another set"), std::string::npos) << got[1];
    EXPECT_EQ(Snapshot(out), set);
}

INSTANTIATE_TEST_SUITE_P(Sources, UnreadableSourceTest,
                         ::testing::Values(UnreadableCase{"FileWithASetInPlace", "jdk/release", true},
                                           UnreadableCase{"FileOfANewSet", "jdk/release", false},
                                           UnreadableCase{"InstallerWithASetInPlace", "product/win64/setup.exe", true},
                                           UnreadableCase{"FolderWithASetInPlace", "jdk/bin", true}),
                         case_name::ByName{});

}  // namespace
