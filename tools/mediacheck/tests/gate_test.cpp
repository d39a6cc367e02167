// The release gate, run as a release engineer runs it
// (mediacheck --strict --kit KIT DISK...), on sets laid out by mediakit from
// the kit: every good set passes by the Windows its platform id accepts, and
// a set broken in one way fails with the finding of that way.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/case_name.h"
#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediacheck/tests/manifest_fixture.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediakit/mediakit.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

// Path of the findings documentation, fixed at build time by FINDINGS_DOC. BrokenSetTest and
// UnreadableEntriesFail search it for every code the gate reports.
const std::string kFindingsDoc = FINDINGS_DOC;

// Returns the whole file as bytes, opened binary so programs and checksums come back unchanged. A
// file that cannot be opened gives an empty string, not an error, so a caller sees it only as a
// later mismatch.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Fixture for the gate. It builds a product tree and a disk set under root, and optionally a
// spoiled copy of the kit at root/kit, then runs mediacheck over the disk folders. Helpers are
// used in this order: lay out or copy the kit, change files, rewrite manifests, run the gate.
class GateTest : public MediumTest {
public:
    // A set of disks laid out by mediakit from kit, with the 32-bit and
    // 64-bit stub installers as the product and a runtime on disk 1.
    void LayOut(int disks, std::string_view platform, bool allow = false, const std::string& kit = kKitDir) const
    {
        // A failed copy is an assertion inside this void helper. It returns from LayOut early but
        // does not by itself stop the calling test.
        CopyFile(kStubInstaller, "product/win32/setup.exe");
        CopyFile(kStubInstaller64, "product/win64/setup.exe");
        Write("product-jdk/bin/java.exe", "MZ stands in for the runtime");
        // mediakit's command line: the kit, the output set at root/set, the disk count, label,
        // platform and platform name the disks record, then the installer and runtime trees just
        // written.
        std::vector<std::string> arguments = {kit, root + "/set", "--disks", std::to_string(disks), "--label",
                                              "TamvexKit 12c", "--platform", std::string(platform),
                                              "--platform-name", "Microsoft Windows", "--installers",
                                              root + "/product", "--runtime", root + "/product-jdk"};
        // The GoodCase table expects a 32-bit set laid out with this line to be checked on {32,
        // 64} instead of {32}.
        if (allow)
            arguments.push_back("--allow-32-on-64");
        std::ostringstream out;
        std::ostringstream err;
        // A non-zero mediakit status stops LayOut, with mediakit's own output as the message.
        ASSERT_EQ(RunMediakit(arguments, out, err), 0) << err.str() << out.str();
        // Each disk's manifest, where this mediakit does not write it yet.
        if (!fs::exists(root + "/set/" + DiskFolderName(1) + "/SHA256SUMS"))
            Manifests(disks);
    }

    // The set's manifests written anew over what its disks hold now: a set
    // laid out so, not one changed after.
    void Manifests(int disks) const
    {
        // Folder names come from DiskFolderName, the same names Gate and GateUnprivileged pass to
        // mediacheck.
        std::vector<std::string> folders;
        for (int disk = 1; disk <= disks; ++disk)
            folders.push_back(root + "/set/" + DiskFolderName(disk));
        // Uses the same label LayOut passes to mediakit, so the rewritten manifests carry the
        // label the disks were laid out with.
        manifest_fixture::WriteManifests(folders, "TamvexKit 12c");
    }

    void CopyFile(const std::string& from, const std::string& relativePath) const
    {
        // relativePath is taken under root. Missing parent folders are made first, so a copy into
        // a folder that does not exist yet still works.
        fs::path to = fs::path(root) / relativePath;
        fs::create_directories(to.parent_path());
        std::error_code error;
        // overwrite_existing lets a row replace a file the layout already put there. The error is
        // captured rather than thrown so the assertion can print it.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << from << " (build the Windows trees with scripts/build): "
                            << error.message();
    }

    // A copy of the kit to spoil.
    std::string CopyKit() const
    {
        // The copy is always root/kit, the path BrokenSetTest, KitChecksumsTest and
        // KitFindingsGoWithTheMediumOrTheSet later hand to the gate.
        std::string kit = root + "/kit";
        fs::copy(kKitDir, kit, fs::copy_options::recursive);
        return kit;
    }

    // The kit's SHA256SUMS written anew over what it holds now, as one who
    // spoils a kit would.
    void RewriteChecksums(const std::string& kit) const
    {
        // Each line is "digest  path", with two spaces and a forward-slash path relative to the
        // kit: the form KitChecksumsTest edits.
        std::string sums;
        std::vector<std::string> paths;
        // SHA256SUMS itself is left out, so the list never holds its own digest.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kit))
            if (entry.is_regular_file() && entry.path().filename() != "SHA256SUMS")
                paths.push_back(entry.path().lexically_relative(kit).generic_string());
        // Sorting makes the output independent of directory order, so two rewrites of the same kit
        // give the same file.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            // Sha256Begin, Sha256Add and Sha256End are called in that order for each file.
            Sha256 sha;
            Sha256Begin(sha);
            Sha256Add(sha, ReadFile(kit + "/" + path));
            sums += Sha256End(sha) + "  " + path + "\n";
        }
        // Write takes a path relative to root, so kit must lie under root. For root/kit this
        // writes kit/SHA256SUMS.
        Write(fs::path(kit).lexically_relative(root).string() + "/SHA256SUMS", sums);
    }

    // The gate run as a user who is not root, who can be refused a file:
    // in a child process that gives up root where the tests run as root.
    MediacheckRun GateUnprivileged(int disks) const
    {
        // --json is always given here, so run.out is a report that ParseWholeJson can read.
        std::vector<std::string> arguments = {"--strict", "--allow-unsigned", "--kit", kKitDir, "--json"};
        for (int disk = 1; disk <= disks; ++disk)
            arguments.push_back(root + "/set/" + DiskFolderName(disk));
        // When not running as root, file modes already refuse this process, so the gate runs
        // directly through Run.
        if (geteuid() != 0)
            return Run(arguments);
        // The child, once it is the nobody user, must still walk into root to reach the set. Mode
        // 0755 gives others read and search on root.
        chmod(root.c_str(), 0755);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return {};
        pid_t child = fork();
        // The child drops its supplementary groups, then the group, then the user. setuid comes
        // last because afterwards the process may no longer change its group. Any failure exits
        // 100, which the parent reports as status 100, so the test fails its exit-status check
        // instead of running as root.
        if (child == 0) {
            close(pipeEnds[0]);
            constexpr uid_t kNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(100);
            // Only standard output crosses the pipe. What mediacheck writes to err is dropped, so
            // run.err stays empty on this path.
            std::ostringstream out;
            std::ostringstream err;
            int status = RunMediacheck(arguments, out, err);
            std::string text = out.str();
            // write may send only part of the buffer, so the loop resumes at done until all is
            // sent. On an error or zero it stops, and the parent gets a shortened report.
            for (size_t done = 0; done < text.size();) {
                ssize_t wrote = write(pipeEnds[1], text.data() + done, text.size() - done);
                if (wrote <= 0)
                    break;
                done += static_cast<size_t>(wrote);
            }
            // _exit skips the destructors and atexit handlers this forked copy of the test process
            // inherited, and hands mediacheck's status to waitpid.
            _exit(status);
        }
        // The parent closes its own write end first. Otherwise read would never see end of file,
        // since that end would stay open after the child exits.
        close(pipeEnds[1]);
        MediacheckRun run;
        char block[4096];
        // Reads 4 KiB blocks until end of file (0) or an error (-1).
        for (ssize_t got; (got = read(pipeEnds[0], block, sizeof block)) > 0;)
            run.out.append(block, static_cast<size_t>(got));
        close(pipeEnds[0]);
        int status = 0;
        // The parent waits only after the pipe is drained, so a report larger than the pipe's
        // buffer cannot leave the child blocked in write.
        waitpid(child, &status, 0);
        // A child killed by a signal is reported as -1, never as 0 or 1.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The gate on the set's disks; extra words come first ("--windows", ...).
    // The kit is the build's, unsigned: a dry run.
    MediacheckRun Gate(int disks, std::vector<std::string> extra = {}, const std::string& kit = kKitDir) const
    {
        // The disk folders follow the kit, and the extra words are appended after the last disk.
        std::vector<std::string> arguments = {"--strict", "--allow-unsigned", "--kit", kit};
        for (int disk = 1; disk <= disks; ++disk)
            arguments.push_back(root + "/set/" + DiskFolderName(disk));
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Run(arguments);
    }
};

// Every finding's code in a JSON report, failures and warnings apart.
struct Codes {
    std::vector<std::string> failures;
    std::vector<std::string> warnings;
};

// Appends each finding's code in the order the report lists them.
void Collect(const JsonValue& findings, std::vector<std::string>& codes)
{
    for (size_t i = 0; i < findings.size(); ++i)
        codes.push_back(findings[i]["code"].text());
}

// Collects the per-disk findings first, disk by disk, then the set's own. A code found on two
// disks therefore appears twice. This reads the set report's shape, with a disks array and a set
// object; one-disk reports elsewhere keep failures at the top level instead.
Codes CodesOf(const JsonValue& report)
{
    Codes codes;
    const JsonValue& disks = report["disks"];
    for (size_t i = 0; i < disks.size(); ++i) {
        Collect(disks[i]["failures"], codes.failures);
        Collect(disks[i]["warnings"], codes.warnings);
    }
    Collect(report["set"]["failures"], codes.failures);
    Collect(report["set"]["warnings"], codes.warnings);
    return codes;
}

bool Has(const std::vector<std::string>& codes, const std::string& code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Builds a space-prefixed list for failure messages: {"a", "b"} gives " a b", and an empty list
// gives "".
std::string Listed(const std::vector<std::string>& codes)
{
    std::string list;
    for (const std::string& code : codes)
        list += " " + code;
    return list;
}

// --- good sets ----------------------------------------------------------------------

struct GoodCase {
    const char* name;
    // Passed to mediakit as --platform.
    std::string platform;
    // Whether LayOut adds --allow-32-on-64.
    bool allow;
    std::vector<int> windows;  // what the gate checks by default
};

class GoodSetTest : public GateTest, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(GoodSetTest, PassesOnTheWindowsItsPlatformAccepts)
{
    const GoodCase& c = GetParam();
    // Lays out two disks, so the per-disk checks below run over indexes 0 and 1.
    LayOut(2, c.platform, c.allow);

    // Each round runs the gate on the same set, once with --kit and once without. Only the
    // report's per-disk kit field is expected to differ.
    for (bool kit : {true, false}) {
        SCOPED_TRACE(kit ? "with --kit" : "without --kit");
        std::vector<std::string> arguments = {"--strict", "--allow-unsigned", root + "/set/disk1",
                                              root + "/set/disk2", "--json"};
        // Inserted at index 1, so the words become --strict --kit KIT --allow-unsigned disk1 disk2
        // --json.
        if (kit)
            arguments.insert(arguments.begin() + 1, {"--kit", kKitDir});
        MediacheckRun run = Run(arguments);

        EXPECT_EQ(run.exitStatus, 0) << run.out;
        std::optional<JsonValue> report = ParseWholeJson(run.out);
        ASSERT_TRUE(report.has_value()) << run.out;
        Codes codes = CodesOf(*report);
        // A good set must give no finding at all, warnings included. The message lists whatever
        // codes came.
        EXPECT_TRUE(codes.failures.empty() && codes.warnings.empty()) << Listed(codes.failures) << Listed(codes.warnings);
        for (size_t disk = 0; disk < 2; ++disk) {
            // asked holds the bit widths checked, as numbers. byMedium true and a why naming the
            // platform id show the medium, not an option, chose them.
            const JsonValue& windows = (*report)["disks"][disk]["windows"];
            std::vector<int> asked;
            for (size_t i = 0; i < windows["asked"].size(); ++i)
                asked.push_back(static_cast<int>(windows["asked"][i].number()));
            EXPECT_EQ(asked, c.windows);
            EXPECT_TRUE(windows["byMedium"].isTrue());
            EXPECT_NE(windows["why"].text().find("the platform id"), std::string::npos) << windows["why"].text();
            // A disk's kit field is null exactly when no --kit was given.
            EXPECT_EQ((*report)["disks"][disk]["kit"].isNull(), !kit);
        }
    }
    // The human report says which Windows and why.
    MediacheckRun human = Gate(2);
    EXPECT_EQ(human.exitStatus, 0) << human.out;
    // Maps the expected widths to the report's wording: {32, 64} gives "32-bit and 64-bit", {32}
    // gives "32-bit", {64} gives "64-bit". No row has an empty list, which this line needs.
    std::string windows = c.windows.size() == 2 ? "32-bit and 64-bit" : c.windows[0] == 32 ? "32-bit" : "64-bit";
    // The label is preceded by a newline and padded to a fixed column, so the text must match
    // exactly, spaces included.
    EXPECT_NE(human.out.find("\nWindows       " + windows + ": the platform id"), std::string::npos) << human.out;
}

// case_name::ByName turns each row's name into the test's name. ThirtyTwoBitWithTheAllowLine is
// the only row whose allow line widens the Windows checked, from {32} to {32, 64}.
INSTANTIATE_TEST_SUITE_P(
    Platforms, GoodSetTest,
    ::testing::Values(GoodCase{"Any", "any", false, {32, 64}}, GoodCase{"AnyWithTheAllowLine", "any", true, {32, 64}},
                      GoodCase{"SixtyFourBit", "64-bit", false, {64}},
                      GoodCase{"SixtyFourBitWithTheAllowLine", "64-bit", true, {64}},
                      GoodCase{"ThirtyTwoBit", "32-bit", false, {32}},
                      GoodCase{"ThirtyTwoBitWithTheAllowLine", "32-bit", true, {32, 64}}),
    case_name::ByName{});

// --windows still decides: a medium for 64-bit Windows checked on both is
// refused on 32-bit Windows.
TEST_F(GateTest, WindowsOptionOverridesTheMedium)
{
    // With one disk, this test reads windows and failures from the top of the report, not from a
    // disks array.
    LayOut(1, "64-bit");

    MediacheckRun run = Gate(1, {"--windows", "both", "--json"});

    // Status 1 means findings failed the set. A usage error gives 2, as
    // KitWithoutLauncherIsAUsageError shows.
    EXPECT_EQ(run.exitStatus, 1);
    std::optional<JsonValue> report = ParseWholeJson(run.out);
    ASSERT_TRUE(report.has_value()) << run.out;
    EXPECT_EQ((*report)["windows"]["asked"].size(), 2u);
    EXPECT_TRUE((*report)["windows"]["byMedium"].isFalse());
    EXPECT_EQ((*report)["failures"][0]["code"].text(), "disk-1-not-started");
}

// A medium whose platform id no Windows accepts is checked on both, and
// refused on both.
TEST_F(GateTest, UnknownPlatformIdIsCheckedOnBoth)
{
    LayOut(1, "any");
    // The properties file is overwritten with a platform id no Windows accepts, and the manifest
    // is not rewritten. The test checks only the windows fields and the exit status, not which
    // findings came.
    Write("set/disk1/stage/shiphomeproperties.xml", ShipHomePropertiesText("2001", "Microsoft Windows"));

    MediacheckRun run = Gate(1, {"--json"});

    std::optional<JsonValue> report = ParseWholeJson(run.out);
    ASSERT_TRUE(report.has_value()) << run.out;
    EXPECT_EQ((*report)["windows"]["asked"].size(), 2u);
    EXPECT_NE((*report)["windows"]["why"].text().find("accepted on no Windows"), std::string::npos);
    EXPECT_EQ(run.exitStatus, 1);
}

// --- broken sets --------------------------------------------------------------------

struct BrokenCase {
    const char* name;
    std::string platform;
    // breakIt gets the fixture so it can write, copy or remove under root. It runs on the set
    // after LayOut, or on root/kit before or after LayOut, as the two flags below choose.
    std::function<void(const GateTest&)> breakIt;
    std::string code;  // the failure it must give
    // The kit the gate is given, when the row spoils one: a copy made by
    // breakIt at root/kit, before the set is laid out from it, or after
    // (from the good kit) with kitAfterLayOut.
    bool ownKit = false;
    bool kitAfterLayOut = false;
};

class BrokenSetTest : public GateTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSetTest, FailsWithItsFinding)
{
    const BrokenCase& c = GetParam();
    // There are three orders. The kit is spoiled after a good layout; or it is spoiled before, so
    // the set is laid out from the spoiled copy; or the set itself is spoiled after layout.
    if (c.kitAfterLayOut) {
        LayOut(2, c.platform);
        CopyKit();
        c.breakIt(*this);
    } else if (c.ownKit) {
        CopyKit();
        c.breakIt(*this);
        LayOut(2, c.platform, false, root + "/kit");
    } else {
        LayOut(2, c.platform);
        c.breakIt(*this);
    }
    // The manifests as the broken set would be laid out with: each row's
    // own check must find it, not only the manifest.
    Manifests(2);

    // The gate gets root/kit whenever the row spoiled a kit, and the build's kit otherwise.
    MediacheckRun run = Gate(2, {"--json"}, c.ownKit || c.kitAfterLayOut ? root + "/kit" : kKitDir);

    EXPECT_EQ(run.exitStatus, 1) << run.err << run.out;
    std::optional<JsonValue> report = ParseWholeJson(run.out);
    ASSERT_TRUE(report.has_value()) << run.err << run.out;
    Codes codes = CodesOf(*report);
    // This uses Has, not equality, so a row may give other findings too, as long as its own code
    // is among the failures.
    EXPECT_TRUE(Has(codes.failures, c.code)) << "failures:" << Listed(codes.failures);
    // Every finding the gate gives is one the documentation explains.
    std::string doc = ReadFile(kFindingsDoc);
    for (const std::vector<std::string>* list : {&codes.failures, &codes.warnings})
        for (const std::string& code : *list)
            EXPECT_NE(doc.find("`" + code + "`"), std::string::npos) << code << " is not in " << kFindingsDoc;
}

// 120 characters. Two of them as folder names push a path under stage/Components/tamvex.jdk past
// the length the gate checks.
const std::string kLongName(120, 'n');

// The file with the build number of its fixed file version raised by one:
// a file from another version of the kit.
std::string OfAnotherVersion(std::string file)
{
    // Finds the first occurrence of the four bytes the message below calls VS_FIXEDFILEINFO. A
    // file without them comes back unchanged, with a test failure recorded.
    size_t at = file.find(std::string_view("\xBD\x04\xEF\xFE", 4));
    EXPECT_NE(at, std::string::npos) << "no VS_FIXEDFILEINFO";
    if (at != std::string::npos)
        file[at + 12] = static_cast<char>(file[at + 12] + 1);  // dwFileVersionLS, its low byte
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, BrokenSetTest,
    ::testing::Values(
        // setup.exe
        BrokenCase{"LauncherIsText", "any",
                   [](const GateTest& t) { t.Write("set/disk1/setup.exe", "@echo off\r\nstart install\\win32\\setup.exe\r\n"); },
                   "launcher-not-program"},
        BrokenCase{"LauncherIs64Bit", "any",
                   [](const GateTest& t) {
                       t.CopyFile(kOtherLauncher, "set/disk1/setup.exe");
                       t.CopyFile(kOtherLauncher, "set/disk2/setup.exe");
                   },
                   "launcher-not-32-bit-gui"},
        // the installers
        BrokenCase{"SixtyFourBitInstallerForThirtyTwoBitWindows", "any",
                   [](const GateTest& t) { t.CopyFile(kStubInstaller64, "set/disk1/install/win32/setup.exe"); },
                   "installer-wrong-machine"},
        BrokenCase{"ThirtyTwoBitInstallerForSixtyFourBitWindows", "64-bit",
                   [](const GateTest& t) { t.CopyFile(kStubInstaller, "set/disk1/install/win64/setup.exe"); },
                   "installer-wrong-machine"},
        BrokenCase{"InstallerCutShort", "32-bit",
                   [](const GateTest& t) {
                       // Keeps only the first 1000 bytes of a real installer, so the file begins
                       // as one but ends early.
                       t.Write("set/disk1/install/win32/setup.exe", ReadFile(kStubInstaller).substr(0, 1000));
                   },
                   "installer-not-startable"},
        BrokenCase{"InstallerMzThenText", "64-bit",
                   [](const GateTest& t) { t.Write("set/disk1/install/win64/setup.exe", "MZ, then a text file\n"); },
                   "installer-not-startable"},
        // names
        BrokenCase{"FoldersDifferingInCase", "any",
                   [](const GateTest& t) { t.Write("set/disk1/Install/readme.txt", "read me"); },
                   "name-case-clash"},
        BrokenCase{"LibrariesDifferingInCase", "any",
                   [](const GateTest& t) {
                       // setupd.dll differs only in case from the setupD.dll that
                       // LibraryNotTheKits finds in this same folder. Its content is simply a kit
                       // library.
                       t.Write("set/disk2/install/setupd.dll", ReadFile(kKitDir + "/install/setupF.dll"));
                   },
                   "name-case-clash"},
        BrokenCase{"InstallerPathAsOneName", "32-bit",
                   [](const GateTest& t) {
                       // Creates one file whose single name contains backslashes, not a folder
                       // path. The win32 folder is then removed, so no real installer is left
                       // beside it.
                       t.Write("set/disk1/install\\win32\\setup.exe", ReadFile(kStubInstaller));
                       t.Remove("set/disk1/install/win32");
                   },
                   "name-forbidden-character"},
        BrokenCase{"ReservedDeviceName", "any", [](const GateTest& t) { t.Write("set/disk1/con.txt", "x"); },
                   "name-reserved-device"},
        BrokenCase{"Colon", "any", [](const GateTest& t) { t.Write("set/disk2/a:b", "x"); },
                   "name-forbidden-character"},
        BrokenCase{"TrailingDot", "any", [](const GateTest& t) { t.Write("set/disk1/stage/notes.", "x"); },
                   "name-trailing-dot-or-space"},
        BrokenCase{"TrailingSpace", "any", [](const GateTest& t) { t.Write("set/disk1/install/notes ", "x"); },
                   "name-trailing-dot-or-space"},
        BrokenCase{"ControlCharacter", "any", [](const GateTest& t) { t.Write("set/disk1/a\x01z.txt", "x"); },
                   "name-control-character"},
        // Letter-case twins beyond Latin-1, as Windows folds them.
        BrokenCase{"UkrainianTwins", "any",
                   [](const GateTest& t) {
                       t.Write("set/disk1/stage/\xD2\x90.txt", "x");
                       t.Write("set/disk1/stage/\xD2\x91.txt", "x");
                   },
                   "name-case-clash"},
        BrokenCase{"GreekTwins", "any",
                   [](const GateTest& t) {
                       // Uses folders rather than files, so the case clash must be found among
                       // folder names too.
                       t.Folder("set/disk2/\xCE\x86");
                       t.Folder("set/disk2/\xCE\xAC");
                   },
                   "name-case-clash"},
        BrokenCase{"VietnameseTwins", "any",
                   [](const GateTest& t) {
                       t.Write("set/disk1/\xE1\xBA\xA0", "x");
                       t.Write("set/disk1/\xE1\xBA\xA1", "x");
                   },
                   "name-case-clash"},
        // Links: a disc or a copy on Windows holds what they point to, or nothing.
        BrokenCase{"LauncherLinkedToTheOtherDisks", "any",
                   [](const GateTest& t) {
                       // disk2's launcher becomes a relative link to disk1's. It resolves on this
                       // file system, yet is still a link on the disk.
                       t.Remove("set/disk2/setup.exe");
                       fs::create_symlink("../disk1/setup.exe", t.root + "/set/disk2/setup.exe");
                   },
                   "link-on-disk"},
        BrokenCase{"InstallerAbsoluteLink", "32-bit",
                   [](const GateTest& t) {
                       t.Remove("set/disk1/install/win32/setup.exe");
                       // An absolute link pointing at the stub installer in the build tree.
                       fs::create_symlink(kStubInstaller, t.root + "/set/disk1/install/win32/setup.exe");
                   },
                   "link-on-disk"},
        BrokenCase{"RuntimeAbsoluteLink", "any",
                   [](const GateTest& t) {
                       // The runtime folder mediakit laid out is replaced by a folder link to the
                       // product's runtime tree under root.
                       t.Remove("set/disk1/stage/Components/tamvex.jdk");
                       fs::create_directory_symlink(t.root + "/product-jdk",
                                                    t.root + "/set/disk1/stage/Components/tamvex.jdk");
                   },
                   "link-on-disk"},
        BrokenCase{"DanglingLink", "any",
                   [](const GateTest& t) { fs::create_symlink(t.root + "/nowhere", t.root + "/set/disk2/notes.txt"); },
                   "link-on-disk"},
        BrokenCase{"LinkLoop", "any",
                   [](const GateTest& t) { fs::create_directory_symlink("loop", t.root + "/set/disk1/stage/loop"); },
                   "link-on-disk"},
        BrokenCase{"PathTooLongFromTheDriveRoot", "any",
                   [](const GateTest& t) {
                       // Two 120-character folder names under the runtime folder make a path of
                       // more than 240 characters below disk1.
                       t.Write("set/disk1/stage/Components/tamvex.jdk/" + kLongName + "/" + kLongName + "/x.jar", "x");
                   },
                   "path-too-long"},
        // the kit
        BrokenCase{"LauncherNotTheKits", "any",
                   [](const GateTest& t) {
                       // The stub installer takes the launcher's place on both disks: it is a
                       // program, but not the kit's.
                       t.CopyFile(kStubInstaller, "set/disk1/setup.exe");
                       t.CopyFile(kStubInstaller, "set/disk2/setup.exe");
                   },
                   "kit-launcher-differs"},
        BrokenCase{"LibraryNotTheKits", "any",
                   [](const GateTest& t) {
                       // setupD.dll on disk 2 is overwritten with setupF.dll's bytes: the name is
                       // the kit's, the content is not.
                       t.Write("set/disk2/install/setupD.dll", ReadFile(kKitDir + "/install/setupF.dll"));
                   },
                   "kit-library-differs"},
        BrokenCase{"LibraryOfTheKitMissing", "any", [](const GateTest& t) { t.Remove("set/disk2/install/setupE.dll"); },
                   "kit-library-missing"},
        BrokenCase{"LibraryTheKitDoesNotHave", "any",
                   [](const GateTest& t) {
                       // Adds a library under a name the kit does not list, with content copied
                       // from one it does.
                       t.Write("set/disk2/install/setupNL.dll", ReadFile(kKitDir + "/install/setupD.dll"));
                   },
                   "kit-library-unknown"},
        BrokenCase{"KitFileChangedAfterItsChecksums", "any",
                   [](const GateTest& t) {
                       // Reads from root/kit, so the row sets ownKit: the copy must exist before
                       // breakIt runs.
                       std::string library = ReadFile(t.root + "/kit/install/setupI.dll");
                       // Flips the lowest bit of the last byte. The size stays the same and only
                       // the digest changes, while the kit's SHA256SUMS is left as it was.
                       library[library.size() - 1] ^= 1;
                       t.Write("kit/install/setupI.dll", library);
                   },
                   "kit-checksum-mismatch", true},
        BrokenCase{"KitWithoutChecksums", "any", [](const GateTest& t) { t.Remove("kit/SHA256SUMS"); },
                   "kit-checksums-missing", true},
        // The kit's fixed contents, of one version, whatever SHA256SUMS says.
        BrokenCase{"KitLibraryRemoved", "any",
                   [](const GateTest& t) {
                       // The kit-after-layout rows all rewrite SHA256SUMS after the change, so
                       // checksums and files agree. Only the gate's own knowledge of the kit's
                       // fixed contents can catch the change.
                       t.Remove("kit/install/setupD.dll");
                       t.RewriteChecksums(t.root + "/kit");
                   },
                   "kit-incomplete", false, true},
        BrokenCase{"KitWithAnExtraDll", "any",
                   [](const GateTest& t) {
                       t.Write("kit/install/helper.dll", ReadFile(kKitDir + "/install/setupD.dll"));
                       t.RewriteChecksums(t.root + "/kit");
                   },
                   "kit-file-unknown", false, true},
        BrokenCase{"KitWithAnExtraProgram", "any",
                   [](const GateTest& t) {
                       t.Write("kit/other.exe", ReadFile(kKitDir + "/setup.exe"));
                       t.RewriteChecksums(t.root + "/kit");
                   },
                   "kit-file-unknown", false, true},
        BrokenCase{"KitLibraryOfAnotherVersion", "any",
                   [](const GateTest& t) {
                       // The same name with another version's content, made by OfAnotherVersion.
                       t.Write("kit/install/setupF.dll", OfAnotherVersion(ReadFile(kKitDir + "/install/setupF.dll")));
                       t.RewriteChecksums(t.root + "/kit");
                   },
                   "kit-version-differs", false, true},
        BrokenCase{"KitLauncherOfAnotherBuild", "any",
                   [](const GateTest& t) {
                       // The launcher is replaced by the stub installer under the kit's own name.
                       t.Write("kit/setup.exe", ReadFile(kStubInstaller));
                       t.RewriteChecksums(t.root + "/kit");
                   },
                   "kit-version-differs", false, true},
        BrokenCase{"DiskLibraryOfAnotherVersion", "any",
                   [](const GateTest& t) {
                       // Not a kit row: the kit stays good, and the disk's own copy of setupKO.dll
                       // differs from the kit's only in its build number.
                       t.Write("set/disk2/install/setupKO.dll",
                               OfAnotherVersion(ReadFile(kKitDir + "/install/setupKO.dll")));
                   },
                   "kit-version-differs"},
        // the set
        BrokenCase{"PlatformIdsDiffer", "64-bit",
                   [](const GateTest& t) {
                       // Only disk 2 gets the other platform id, so the two disks of a 64-bit set
                       // disagree.
                       t.Write("set/disk2/stage/shiphomeproperties.xml",
                               ShipHomePropertiesText(kPlatformIdEither, "Microsoft Windows"));
                   },
                   "platform-id-differs"},
        BrokenCase{"DataFileTooLargeToRead", "any",
                   [](const GateTest& t) {
                       // One byte over kWholeFileLimit. resize_file pads with zero bytes, so the
                       // content is unchanged up to its old end.
                       fs::resize_file(t.root + "/set/disk2/stage/shiphomeinfo.properties", kWholeFileLimit + 1);
                   },
                   "file-too-large"}),
    case_name::ByName{});

// An installer of gigabytes is checked by its headers and its size, and
// hashed for the manifest as a stream: memory stays bounded.
TEST_F(GateTest, GigabyteInstallerIsReadByItsHeadersOnly)
{
    LayOut(1, "64-bit");
    std::string installer = root + "/set/disk1/install/win64/setup.exe";
    // A sparse file: its sections stay where they were, inside the file.
    fs::resize_file(installer, uint64_t{5} << 30);
    // uint64_t{5} << 30 is 5 GiB. Manifests are rewritten for the new size and digest, which the
    // gate must hash without holding the file.
    Manifests(1);
    // ru_maxrss is a peak and never falls, so after minus before is how far the gate raised this
    // process's peak, in kilobytes on Linux.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    MediacheckRun run = Gate(1);

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    // 256 * 1024 kilobytes is 256 MiB, a small fraction of the 5 GiB file.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes";

    // Cut to the middle of its code, the same file fails.
    fs::resize_file(installer, 0x2000);
    // 0x2000 is 8192 bytes, the size the expected message quotes. Manifests are rewritten so only
    // the installer check can fail.
    Manifests(1);
    MediacheckRun cut = Gate(1);
    EXPECT_EQ(cut.exitStatus, 1);
    // The message names the file in its Windows form, with backslashes.
    EXPECT_NE(cut.out.find("[installer-not-startable] install\\win64\\setup.exe is not a program Windows can start: "
                           "it is cut short: section \".text\" runs to byte 29696, and it has 8192 bytes."),
              std::string::npos)
        << cut.out;
}

// The kit's SHA256SUMS as sha256sum -c --strict reads it.
struct ChecksumsCase {
    const char* name;
    // From the kit's own SHA256SUMS (which lists setup.exe last).
    std::function<std::string(const std::string&)> edit;
    // The failure codes LoadKit must give, in order; empty for a kit it accepts.
    std::vector<std::string> codes;
};

class KitChecksumsTest : public GateTest, public ::testing::WithParamInterface<ChecksumsCase> {};

TEST_P(KitChecksumsTest, ChecksAsSha256sumDoes)
{
    // Copies the kit, then overwrites the copy's SHA256SUMS with the row's edit of the build kit's
    // file.
    std::string kit = CopyKit();
    Write("kit/SHA256SUMS", GetParam().edit(ReadFile(kKitDir + "/SHA256SUMS")));
    std::string error;

    // LoadKit is called directly, not through mediacheck. A loadable kit leaves error empty and
    // returns its findings in loaded.failures.
    Kit loaded = LoadKit(kit, error);

    EXPECT_EQ(error, "");
    std::vector<std::string> codes;
    for (const Finding& finding : loaded.failures)
        codes.push_back(finding.code);
    // Compared as a whole ordered vector, so an extra or reordered code fails the row.
    EXPECT_EQ(codes, GetParam().codes);
}

// The line of setup.exe, the kit's last.
std::string LastLine(const std::string& sums)
{
    // The search starts one byte before the end to skip the final newline. For "a\nb\n",
    // rfind('\n', 2) is 1, so the line is "b\n". With a single line, rfind gives npos, and npos +
    // 1 wraps to 0, which is the whole text.
    size_t start = sums.rfind('\n', sums.size() - 2) + 1;
    return sums.substr(start);
}

std::string WithoutLastLine(const std::string& sums)
{
    // Returns the text before the last line, with the line before it keeping its own newline.
    return sums.substr(0, sums.size() - LastLine(sums).size());
}

INSTANTIATE_TEST_SUITE_P(
    Kits, KitChecksumsTest,
    ::testing::Values(
        ChecksumsCase{"AsWritten", [](const std::string& sums) { return sums; }, {}},
        ChecksumsCase{"UpperCaseDigestsAndBinaryMarks",
                      [](const std::string& sums) {
                          std::string upper = sums;
                          // Walks line starts: find gives the next newline and + 1 the next line.
                          // After the last line that is size(), which ends the loop. Each line
                          // must hold at least 66 characters.
                          for (size_t at = 0; at < upper.size(); at = upper.find('\n', at) + 1) {
                              // The 64 hex digits of each digest become upper case.
                              for (size_t i = at; i < at + 64; ++i)
                                  upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
                              // at + 65 is the second of the two separators. sha256sum reads '*'
                              // there as the binary mark.
                              upper[at + 65] = '*';
                          }
                          return upper;
                      },
                      {}},
        ChecksumsCase{"LeavesOutTheLauncher", WithoutLastLine, {"kit-file-unlisted"}},
        ChecksumsCase{"NamesAFileNotThere",
                      [](const std::string& sums) { return sums + std::string(64, '0') + "  install/setupNL.dll\n"; },
                      {"kit-file-missing"}},
        ChecksumsCase{"NamesAPathOutsideTheKit",
                      [](const std::string& sums) { return sums + std::string(64, '0') + "  ../SHA256SUMS\n"; },
                      {"kit-checksums-malformed"}},
        ChecksumsCase{"ShortDigest",
                      [](const std::string& sums) { return WithoutLastLine(sums) + LastLine(sums).substr(1); },
                      {"kit-checksums-malformed", "kit-file-unlisted"}},
        ChecksumsCase{"OneSpace",
                      [](const std::string& sums) {
                          // Removes the separator at index 65, leaving one space between digest
                          // and name. The line is malformed, and setup.exe then counts as
                          // unlisted.
                          std::string line = LastLine(sums);
                          return WithoutLastLine(sums) + line.substr(0, 65) + line.substr(66);
                      },
                      {"kit-checksums-malformed", "kit-file-unlisted"}},
        ChecksumsCase{"OtherDigest",
                      [](const std::string& sums) {
                          // Keeps everything from index 64 on, separators and name, under a digest
                          // of 64 'a's. The line is well formed but wrong for setup.exe.
                          return WithoutLastLine(sums) + std::string(64, 'a') + LastLine(sums).substr(64);
                      },
                      {"kit-checksum-mismatch"}}),
    case_name::ByName{});

// One disk checked alone against a kit carries the kit's own findings; a
// set carries them once, as the set's.
TEST_F(GateTest, KitFindingsGoWithTheMediumOrTheSet)
{
    LayOut(2, "any");
    std::string kit = CopyKit();
    // SHA256SUMS is removed from the copy only after layout, so the set itself was laid out from a
    // good kit.
    Remove("kit/SHA256SUMS");

    // Checks disk 2 alone, told by --expect-disk which disk it is. Its report carries failures and
    // kit at the top level.
    std::optional<JsonValue> alone = ParseWholeJson(Run({"--strict", "--allow-unsigned", "--kit", kit, root + "/set/disk2",
                                                         "--expect-disk", "2", "--json"}).out);
    std::optional<JsonValue> set = ParseWholeJson(Gate(2, {"--json"}, kit).out);

    ASSERT_TRUE(alone.has_value() && set.has_value());
    EXPECT_EQ((*alone)["failures"][0]["code"].text(), "kit-checksums-missing");
    EXPECT_EQ((*alone)["kit"].text(), kit);
    Codes codes = CodesOf(*set);
    // Exactly one code in the whole set report: kit-checksums-missing appears once under set, not
    // again for each disk.
    EXPECT_EQ(codes.failures, std::vector<std::string>{"kit-checksums-missing"});
    EXPECT_EQ((*set)["set"]["failures"][0]["code"].text(), "kit-checksums-missing");
}

// The launcher reads the platform name by position, exactly: a name with
// '>' in it (which mediakit writes as it is) passes the gate.
TEST_F(GateTest, PlatformNameWithAngleBracketPasses)
{
    LayOut(2, "any");
    // Both disks get the same name, so they still agree with each other. Manifests are rewritten
    // after.
    for (int disk : {1, 2})
        Write("set/" + DiskFolderName(disk) + "/stage/shiphomeproperties.xml",
              ShipHomePropertiesText(kPlatformIdEither, "Windows > XP"));
    Manifests(2);

    MediacheckRun run = Gate(2);

    EXPECT_EQ(run.exitStatus, 0) << run.out;
    // The whole human output is searched, so the code must appear nowhere in it.
    EXPECT_EQ(run.out.find("platform-name-shifted"), std::string::npos) << run.out;
}

// What cannot be read is not skipped: a folder (holding what would fail
// the gate), a file and a pipe, each a failure of its own.
TEST_F(GateTest, UnreadableEntriesFail)
{
    LayOut(2, "any");
    // con.txt inside private would give a reserved-device failure if the gate could read the
    // folder.
    Write("set/disk1/stage/private/con.txt", "x");
    Write("set/disk2/stage/secret.txt", "x");
    // Mode 0 refuses the folder listing and the file read to anyone but root, hence
    // GateUnprivileged.
    chmod((root + "/set/disk1/stage/private").c_str(), 0);
    chmod((root + "/set/disk2/stage/secret.txt").c_str(), 0);
    // A FIFO is a third kind of entry the report must name as unreadable.
    ASSERT_EQ(mkfifo((root + "/set/disk1/stage/pipe").c_str(), 0644), 0);

    MediacheckRun run = GateUnprivileged(2);

    // Restores read and search on the folder after the run so its contents can be removed again.
    // The file keeps mode 0, since removing it depends only on its folder's mode.
    chmod((root + "/set/disk1/stage/private").c_str(), 0755);
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    std::optional<JsonValue> report = ParseWholeJson(run.out);
    ASSERT_TRUE(report.has_value()) << run.out;
    // The unreadable findings of each disk, by what they name.
    auto unreadable = [&](size_t disk) {
        std::string named;
        const JsonValue& failures = (*report)["disks"][disk]["failures"];
        for (size_t i = 0; i < failures.size(); ++i)
            if (failures[i]["code"].text() == "unreadable")
                named += failures[i]["message"].text().substr(0, failures[i]["message"].text().find(' ')) + " ";
        return named;
    };
    // stage/pipe comes before stage/private, matching the order the report lists them in.
    EXPECT_EQ(unreadable(0), "\"stage/pipe\" \"stage/private\" ");
    EXPECT_EQ(unreadable(1), "\"stage/secret.txt\" ");
    // The documentation must give unreadable a table row of its own, not just a mention.
    EXPECT_NE(ReadFile(kFindingsDoc).find("| `unreadable` |"), std::string::npos);
}

// A kit that is no kit is a usage error, with nothing judged.
TEST_F(GateTest, KitWithoutLauncherIsAUsageError)
{
    LayOut(1, "any");
    // A folder with nothing in it, so it has no setup.exe.
    Folder("empty-kit");

    MediacheckRun run = Gate(1, {}, root + "/empty-kit");

    // Status 2 is the usage error: the reason goes to err and nothing goes to out, so there is no
    // report at all.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("--kit: " + root + "/empty-kit has no readable setup.exe"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
