// mediakit never loses, leaks or half-writes a file: what it cannot copy as
// it is (a link, a pipe, a name Windows cannot hold) and an output folder
// that overlaps a source or is a link are refused with nothing written;
// --force replaces the output folder as a whole, links in it included,
// without following them; a stopped run leaves the former set, and what it
// left beside the output folder is cleaned up by the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/case_name.h"
#include "tools/mediakit/staging.h"
#include "tools/mediakit/tests/kit_fixture.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

constexpr std::string_view kVictim = "someone's file, which no set may carry or change\n";

void Link(const std::string& target, const std::string& link)
{
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
}

// A copy of the kit in the test's folder, to be spoiled.
void CopyKit(KitTest& test)
{
    fs::copy(kKitDir, test.root + "/kit", fs::copy_options::recursive);
}

struct SourceRefusal {
    const char* name;
    void (*prepare)(KitTest& test);
    // The arguments, from the test's whole set.
    std::vector<std::string> (*arguments)(KitTest& test);
    std::string complaint;
};

std::vector<std::string> AsGiven(KitTest& test)
{
    return test.Arguments();
}

std::vector<std::string> Forced(KitTest& test)
{
    return With(test.Arguments(), "--force", "--force");
}

std::vector<std::string> FromTheKitCopy(KitTest& test)
{
    std::vector<std::string> arguments = test.Arguments();
    arguments[0] = test.root + "/kit";
    return arguments;
}

class SourceRefusalTest : public KitTest, public ::testing::WithParamInterface<SourceRefusal> {};

TEST_P(SourceRefusalTest, RefusesAndWritesNothing)
{
    const SourceRefusal& c = GetParam();
    Write("victim.txt", kVictim);
    c.prepare(*this);
    std::vector<std::string> arguments = c.arguments(*this);
    std::map<std::string, std::string> before = Snapshot(root);

    KitRun run = Run(arguments);

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing written anywhere in the test's folder: no set, no staging
    // folder beside it, the victim and every source as they were.
    EXPECT_EQ(Snapshot(root), before);
    EXPECT_EQ(Read(root + "/victim.txt"), kVictim);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceRefusalTest,
    ::testing::Values(
        SourceRefusal{"LinkToAFileInTheRuntime",
                      [](KitTest& t) { Link(t.root + "/victim.txt", t.root + "/jdk/lib/passwd"); }, AsGiven,
                      "/jdk/lib/passwd is a symbolic link: mediakit copies no links"},
        SourceRefusal{"DanglingLinkInTheRuntime",
                      [](KitTest& t) { Link(t.root + "/nothing-here", t.root + "/jdk/bin/gone.dll"); }, AsGiven,
                      "/jdk/bin/gone.dll is a symbolic link"},
        SourceRefusal{"LinkToAFolderInTheRuntime", [](KitTest& t) { Link(t.root + "/product", t.root + "/jdk/conf"); },
                      AsGiven, "/jdk/conf is a symbolic link"},
        SourceRefusal{"InstallerFlavourIsALink",
                      [](KitTest& t) {
                          fs::remove_all(t.root + "/product/win64");
                          Link(t.root + "/product/win32", t.root + "/product/win64");
                      },
                      AsGiven, "/product/win64 is a symbolic link"},
        SourceRefusal{"InstallerIsALink",
                      [](KitTest& t) {
                          fs::remove(t.root + "/product/win64/setup.exe");
                          Link(t.root + "/product/win32/setup.exe", t.root + "/product/win64/setup.exe");
                      },
                      AsGiven, "/product/win64/setup.exe is a symbolic link"},
        SourceRefusal{"PipeInTheRuntime",
                      [](KitTest& t) { ASSERT_EQ(mkfifo((t.root + "/jdk/pipe").c_str(), 0600), 0); }, AsGiven,
                      "/jdk/pipe is neither a file nor a folder"},
        SourceRefusal{"NoticeLibraryIsALink",
                      [](KitTest& t) {
                          CopyKit(t);
                          fs::remove(t.root + "/kit/install/setupD.dll");
                          Link(t.root + "/victim.txt", t.root + "/kit/install/setupD.dll");
                      },
                      FromTheKitCopy, "/kit/install/setupD.dll is a symbolic link"},
        SourceRefusal{"LauncherIsALink",
                      [](KitTest& t) {
                          CopyKit(t);
                          fs::remove(t.root + "/kit/setup.exe");
                          Link(kKitDir + "/setup.exe", t.root + "/kit/setup.exe");
                      },
                      FromTheKitCopy, "/kit/setup.exe is a symbolic link"},
        SourceRefusal{"NamesThatDifferInLetterCaseOnly",
                      [](KitTest& t) { t.Write("product/win32/Setup.exe", "MZ another program"); }, AsGiven,
                      "disk1\\install\\win32\\Setup.exe: [name-case-clash]"},
        SourceRefusal{"NameWithAColon", [](KitTest& t) { t.Write("jdk/lib/a:b", "x"); }, AsGiven,
                      "disk1\\stage\\Components\\tamvex.jdk\\lib\\a:b: [name-forbidden-character]"},
        SourceRefusal{"DeviceName", [](KitTest& t) { t.Write("jdk/lib/con.txt", "x"); }, AsGiven,
                      "\\lib\\con.txt: [name-reserved-device]"},
        SourceRefusal{"NameEndingInADot", [](KitTest& t) { t.Write("jdk/legal/notice.", "x"); }, AsGiven,
                      "\\legal\\notice.: [name-trailing-dot-or-space]"},
        SourceRefusal{"OutInsideTheRuntime", [](KitTest& t) { t.out = t.root + "/jdk/set"; }, AsGiven,
                      "/jdk/set lies inside --runtime"},
        SourceRefusal{"OutIsTheRuntime", [](KitTest& t) { t.out = t.root + "/jdk/"; }, Forced,
                      "/jdk lies inside --runtime"},
        SourceRefusal{"OutInsideTheInstallers", [](KitTest& t) { t.out = t.root + "/product/win64/set"; }, AsGiven,
                      "lies inside --installers"},
        SourceRefusal{"OutInsideTheKit",
                      [](KitTest& t) {
                          CopyKit(t);
                          t.out = t.root + "/kit/install/set";
                      },
                      FromTheKitCopy, "lies inside the kit"},
        SourceRefusal{"RuntimeInsideOut",
                      [](KitTest& t) {
                          fs::create_directories(t.out);
                          fs::rename(t.root + "/jdk", t.out + "/jdk");
                      },
                      [](KitTest& t) { return With(Forced(t), "--runtime", t.out + "/jdk"); },
                      "/set/jdk lies inside the output folder"},
        SourceRefusal{"OutIsALinkToAFolder",
                      [](KitTest& t) {
                          t.Write("elsewhere/keep.txt", kVictim);
                          Link(t.root + "/elsewhere", t.out);
                      },
                      Forced, "/set is a symbolic link: mediakit writes no set through a link"},
        SourceRefusal{"OutIsALinkToNothing", [](KitTest& t) { Link(t.root + "/nothing-here", t.out); }, Forced,
                      "is a symbolic link"},
        SourceRefusal{"OutIsAFile", [](KitTest& t) { t.Write("set", kVictim); }, Forced,
                      "/set exists and is not a folder"}),
    case_name::ByName{});

// "." and ".." name no folder of their own to lay a set out in, nor does a
// root; they are refused as they are typed.
TEST_F(KitTest, RefusesAnOutputFolderWithoutAName)
{
    for (std::string given : {".", "..", "/", "set/..", "./"}) {
        std::vector<std::string> arguments = Arguments();
        arguments[1] = given;
        KitRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << given;
        EXPECT_NE(run.err.find("name the output folder by a name of its own"), std::string::npos) << run.err;
    }
}

// A trailing separator names the same folder (it once made mediakit walk
// up from the root for ever).
TEST_F(KitTest, TrailingSeparatorNamesTheSameFolder)
{
    std::vector<std::string> arguments = Arguments(1);
    arguments[1] = out + "//";

    KitRun run = Run(arguments);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  wrote     " + out + "/disk1/setup.exe\n"), std::string::npos) << run.out;
    EXPECT_EQ(CheckDisk(1).mediaLabel.text, kLabel);
}

// A link that someone left in the set is replaced with the set, never
// written through.
TEST_F(KitTest, ForceNeverWritesThroughALinkInTheSet)
{
    Write("victim.txt", kVictim);
    ASSERT_EQ(Run(Arguments()).status, 0);
    std::string label = out + "/disk1/stage/disk.label";
    fs::remove(label);
    Link(root + "/victim.txt", label);

    KitRun refused = Run(With(Arguments(), "--label", "TamvexKit 12d"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("  " + label + "\n"), std::string::npos) << refused.err;

    KitRun forced = Run(With(With(Arguments(), "--label", "TamvexKit 12d"), "--force", "--force"));

    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(Read(root + "/victim.txt"), kVictim);
    EXPECT_FALSE(fs::is_symlink(label));
    EXPECT_EQ(CheckDisk(1).mediaLabel.text, "TamvexKit 12d");
}

// What the runtime no longer holds is not on the medium either: the stale
// file is named without --force and gone with it.
TEST_F(KitTest, ForceDropsWhatTheSourcesNoLongerHold)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    fs::remove(root + "/jdk/release");
    std::string stale = out + "/disk1/stage/Components/tamvex.jdk/release";

    KitRun refused = Run(Arguments());

    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("these are not part of this set:\n  " + stale + "\n"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(stale));

    KitRun forced = Run(With(Arguments(), "--force", "--force"));

    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(out + "/disk1/stage/Components/tamvex.jdk/bin/java.exe"));
}

// Without --force an existing set that lacks files only (nothing differs,
// nothing extra) is completed: nothing of it is lost.
TEST_F(KitTest, CompletesASetThatOnlyLacksFiles)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    fs::remove(out + "/disk2/stage/disk.label");
    fs::remove_all(out + "/disk1/install/win64");

    KitRun run = Run(Arguments());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  wrote     " + out + "/disk2/stage/disk.label\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  copied    " + out + "/disk1/install/win64/: 1 written, 0 replaced, 0 unchanged"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(out + "/disk1/install/win64/setup.exe"));
}

struct HeldFolder {
    int handle = -1;
    explicit HeldFolder(const std::string& folder) : handle(open(folder.c_str(), O_RDONLY | O_DIRECTORY))
    {
        EXPECT_EQ(flock(handle, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldFolder() { close(handle); }
};

// A run killed while it wrote leaves its staging folder; one killed as it
// replaced a set, the former set. The next run removes both, and leaves a
// staging folder a live run holds.
TEST_F(KitTest, CleansUpAfterAStoppedRun)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    Write("set.mediakit-unfinished.abc123/disk1/setup.exe", "half a program");
    Write("set.mediakit-replaced.def456/disk1/setup.exe", "a former set");
    Write("set.mediakit-unfinished.live00/disk1/setup.exe", "a run at work");
    Write("set.other-tool-unfinished.xyz/keep.txt", "not mediakit's");
    HeldFolder live(root + "/set.mediakit-unfinished.live00");

    KitRun run = Run(Arguments());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Cleaned up after an earlier run that was stopped: removed " + root +
                           "/set.mediakit-unfinished.abc123\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(root + "/set.mediakit-unfinished.abc123"));
    EXPECT_FALSE(fs::exists(root + "/set.mediakit-replaced.def456"));
    EXPECT_TRUE(fs::exists(root + "/set.mediakit-unfinished.live00/disk1/setup.exe"));
    EXPECT_TRUE(fs::exists(root + "/set.other-tool-unfinished.xyz/keep.txt"));
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"jdk", "product", "set", "set.mediakit-unfinished.live00",
                                                "set.other-tool-unfinished.xyz"}));
}

// Stopped between moving the former set aside and renaming the new one
// into place (where a file system cannot exchange two folders), a run
// leaves no set; the next run puts the former one back before anything
// else, so that it is compared as the set it was.
TEST_F(KitTest, PutsBackASetThatAStoppedRunMovedAside)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    fs::rename(out, root + "/set.mediakit-replaced.abc123");
    std::map<std::string, std::string> former = Snapshot(root + "/set.mediakit-replaced.abc123");

    KitRun refused = Run(With(Arguments(), "--label", "TamvexKit 12d"));

    EXPECT_NE(refused.out.find("restored " + out + " from " + root + "/set.mediakit-replaced.abc123"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(Snapshot(out), former);
    EXPECT_FALSE(fs::exists(root + "/set.mediakit-replaced.abc123"));
}

// A stop request (TERM, INT, HUP) ends the run before the set is in place,
// with the former set untouched and nothing left beside it.
TEST_F(KitTest, AStoppedRunWritesNothing)
{
    ASSERT_EQ(Run(Arguments()).status, 0);
    std::map<std::string, std::string> before = Snapshot(root);

    RequestStop(SIGTERM);
    KitRun run = Run(With(With(Arguments(), "--label", "TamvexKit 12d"), "--force", "--force"));
    RequestStop(0);

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("stopped by signal 15 before the set was in place.\nNothing was written: " + out +
                           " is as it was.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(root), before);
}

}  // namespace
