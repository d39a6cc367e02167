// mediacheck as the gate of a release: sets of disks made from the kit, with
// the stub installer as the product, each checked whole, and one disk of a
// set checked alone.
#include <filesystem>
#include <functional>

#include "tests/case_name.h"
#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediacheck/tests/manifest_fixture.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediaset/mediaset.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;


// The media label every disk gets unless a case passes another, and the label the manifests are
// written under; TwoMediaLabels gives disk 2 a different one so the set must fail.
constexpr std::string_view kLabel = "TamvexKit 12c";
constexpr std::string_view kName = "Microsoft Windows";

// SetTest lays disk folders out under the fixture's root and runs the checker on them. A case
// builds its set first, and RunOn writes the manifests just before the run, so they describe the
// set as changed.
class SetTest : public MediumTest {
public:
    void CopyIn(const std::string& from, const std::string& relativePath) const
    {
        // The target is relative to root, so "disk2/setup.exe" lands in the second disk's folder;
        // parents are made first because copy_file does not create them.
        fs::path to = fs::path(root) / relativePath;
        fs::create_directories(to.parent_path());
        std::error_code error;
        // overwrite_existing lets a case replace a file already laid out, as
        // DiskWithAnotherLauncher does with disk 2's launcher. The error_code form reports a
        // missing source here instead of throwing.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        // A fatal assertion ends only this helper, not its caller. The test is still marked
        // failed, so later steps may run on an incomplete disk, but they cannot make it pass.
        ASSERT_FALSE(error) << "cannot copy " << from << " (build the Windows trees with scripts/build): "
                            << error.message();
    }

    // A disk as a release engineer lays it out from the kit: the launcher
    // and every notice library, the data files, a runtime folder; disk 1
    // with both installers.
    void AddDisk(const std::string& folder, int number, std::string_view label = kLabel,
                 std::string_view platformId = kPlatformIdEither) const
    {
        CopyIn(kKitDir + "/setup.exe", folder + "/setup.exe");
        // Every entry of the kit's install folder is copied by name, so RemoveLibraries can take
        // the same names back off.
        for (const fs::directory_entry& library : fs::directory_iterator(kKitDir + "/install"))
            CopyIn(library.path().string(), folder + "/install/" + library.path().filename().string());
        // The label carries the disk's number. That number, not the folder name, is what makes
        // disk2 and disk2b both disk 2 in TwoDisksNumberedTwo.
        Write(folder + "/stage/disk.label", DiskLabelText(number, label));
        Write(folder + "/stage/shiphomeproperties.xml", ShipHomePropertiesText(platformId, kName));
        // Only an empty folder is made; LaterDiskWithoutRuntimeFolder removes it to get its
        // warning.
        Folder(folder + "/stage/Components/tamvex.jdk");
        // Only disk 1 gets the two stub installers, one per bitness folder;
        // DiskOneWithoutItsInstaller takes the 64-bit one away.
        if (number == 1) {
            CopyIn(kStubInstaller, folder + "/install/win32/setup.exe");
            CopyIn(kStubInstaller64, folder + "/install/win64/setup.exe");
        }
    }

    void AddSet(int count) const
    {
        // Disk n goes in folder DiskFolderName(n) with label number n, for n from 1 through count;
        // a count of 0 makes nothing.
        for (int disk = 1; disk <= count; ++disk)
            AddDisk(DiskFolderName(disk), disk);
    }

    void RemoveLibraries(const std::string& folder) const
    {
        // Removes from the disk's install folder each name that the kit's install folder holds.
        for (const fs::directory_entry& library : fs::directory_iterator(kKitDir + "/install"))
            Remove(folder + "/install/" + library.path().filename().string());
    }

    // The manifests of the set disk1 ... diskN as it stands, as mediakit
    // writes them (a disk beyond a gap in the numbers gets none).
    void Manifests() const
    {
        // Collects DiskFolderName(1), (2), ... under root while each exists, and stops at the
        // first absent number. For example, with disk1 and disk3 present, disks holds only disk1.
        std::vector<std::string> disks;
        while (fs::is_directory(root + "/" + DiskFolderName(static_cast<int>(disks.size()) + 1)))
            disks.push_back(root + "/" + DiskFolderName(static_cast<int>(disks.size()) + 1));
        // When even disk 1 is absent nothing is written.
        if (!disks.empty())
            manifest_fixture::WriteManifests(disks, std::string(kLabel));
    }

    // Words naming a folder of the set ("disk2") become its path. The set
    // carries its manifests.
    MediacheckRun RunOn(std::vector<std::string> arguments) const
    {
        // The manifests are rewritten on every call, after the case has changed the disks. The
        // JSON test's second run writes them again over the first's.
        Manifests();
        // Every argument starting with "disk" becomes a path under root, "disk2b" included.
        // Options such as "--expect-disk" and their values pass through unchanged.
        for (std::string& word : arguments)
            if (word.starts_with("disk"))
                word = root + "/" + word;
        return Run(arguments);
    }
};

// The last line of the human report.
std::string ResultLine(const std::string& out)
{
    // Searches from the end for a line starting "Result: ". The leading newline keeps a "Result: "
    // inside a line from matching, and also means output whose very first line is the result is
    // not found.
    size_t at = out.rfind("\nResult: ");
    // The line runs up to the next newline; when none follows, find gives npos and substr keeps
    // the rest of the output. Example: "...\nResult: FAIL [x]\n" gives "Result: FAIL [x]". No
    // match gives an empty string, which fails the prefix check in the test.
    return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// One row of the table: make lays out the set, arguments go through RunOn, and status is the
// expected exit status.
struct SetCase {
    const char* name;
    std::function<void(const SetTest&)> make;
    std::vector<std::string> arguments;  // "diskN" names a folder of the set
    int status;
    std::string finding;  // the code the verdict names first; empty: none
};

class SetCheckTest : public SetTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetCheckTest, GivesTheVerdictAndItsReason)
{
    const SetCase& c = GetParam();
    // The layout is made before RunOn, so the manifests written there see the case's changes.
    c.make(*this);

    MediacheckRun run = RunOn(c.arguments);

    EXPECT_EQ(run.exitStatus, c.status) << run.err << run.out;
    std::string result = ResultLine(run.out);
    // rfind from position 0 can match only at the start, so this is a prefix test. Status 0 must
    // read PASS, and any other status FAIL.
    EXPECT_EQ(result.rfind(c.status == 0 ? "Result: PASS" : "Result: FAIL", 0), 0u) << result;
    // With no finding expected, the result line may hold no '[' at all, so no code of any kind.
    if (c.finding.empty())
        EXPECT_EQ(result.find('['), std::string::npos) << result;
    else
        EXPECT_NE(result.find("[" + c.finding + "]"), std::string::npos) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SetCheckTest,
    ::testing::Values(
        SetCase{"RightThreeDiskSet", [](const SetTest& t) { t.AddSet(3); }, {"disk1", "disk2", "disk3"}, 0, ""},
        SetCase{"InAnyOrder", [](const SetTest& t) { t.AddSet(3); }, {"disk3", "disk1", "disk2"}, 0, ""},
        SetCase{"TwoDisksNumberedTwo",
                [](const SetTest& t) {
                    t.AddSet(2);
                    // A second disk with label number 2 beside disk2.
                    t.AddDisk("disk2b", 2);
                },
                {"disk1", "disk2", "disk2b"}, 1, "disk-number-repeated"},
        SetCase{"DisksOneAndThreeOnly",
                [](const SetTest& t) {
                    t.AddSet(3);
                    // With disk 2's folder gone, disk 3 names a number outside the two-disk set
                    // that was asked for.
                    t.Remove("disk2");
                },
                {"disk1", "disk3"}, 1, "disk-number-outside-set"},
        SetCase{"DiskWithoutLauncher",
                [](const SetTest& t) {
                    t.AddSet(2);
                    t.Remove("disk2/setup.exe");
                },
                {"disk1", "disk2"}, 1, "no-launcher"},
        SetCase{"DiskWithAnotherLauncher",
                [](const SetTest& t) {
                    t.AddSet(2);
                    t.CopyIn(kOtherLauncher, "disk2/setup.exe");
                },
                {"disk1", "disk2"}, 1, "launcher-differs"},
        SetCase{"TwoMediaLabels",
                [](const SetTest& t) {
                    t.AddDisk("disk1", 1);
                    t.AddDisk("disk2", 2, "TamvexKit 12d");
                },
                {"disk1", "disk2"}, 1, "media-label-differs"},
        SetCase{"TwoPlatformIds",
                [](const SetTest& t) {
                    t.AddDisk("disk1", 1);
                    t.AddDisk("disk2", 2, kLabel, kPlatformId64);
                },
                {"disk1", "disk2"}, 1, "platform-id-differs"},
        SetCase{"LaterDiskWithoutNoticeLibraries",
                [](const SetTest& t) {
                    t.AddSet(2);
                    // Status 0 with a finding: the missing notice libraries are a warning. The
                    // verdict stays PASS, but the code is still named on the result line.
                    t.RemoveLibraries("disk2");
                },
                {"disk1", "disk2"}, 0, "notice-in-english"},
        SetCase{"LaterDiskWithoutNoticeLibrariesStrict",
                [](const SetTest& t) {
                    // With --strict, that same warning turns the verdict to FAIL.
                    t.AddSet(2);
                    t.RemoveLibraries("disk2");
                },
                {"disk1", "disk2", "--strict", "--allow-unsigned"}, 1, "notice-in-english"},
        SetCase{"LaterDiskWithoutRuntimeFolder",
                [](const SetTest& t) {
                    t.AddSet(2);
                    t.Remove("disk2/stage/Components");
                },
                {"disk1", "disk2"}, 0, "later-disk-without-runtime"},
        SetCase{"DiskOneWithoutItsInstaller",
                [](const SetTest& t) {
                    t.AddSet(2);
                    t.Remove("disk1/install/win64");
                },
                {"disk1", "disk2"}, 1, "installer-missing"},
        SetCase{"DiskOneWithoutItsInstallerOnlyWhereNotAsked",
                [](const SetTest& t) {
                    t.AddSet(2);
                    // With only 32-bit Windows asked for, the absent 64-bit installer draws no
                    // finding, and the set passes clean.
                    t.Remove("disk1/install/win64");
                },
                {"disk1", "disk2", "--windows", "32"}, 0, ""},
        SetCase{"SingleLaterDiskAsDiskOne", [](const SetTest& t) { t.AddSet(2); }, {"disk2"}, 1,
                "disk-number-unexpected"},
        SetCase{"SingleLaterDiskExpected", [](const SetTest& t) { t.AddSet(2); }, {"disk2", "--expect-disk", "2"}, 0,
                "set-disks-missing"},
        SetCase{"SingleLaterDiskExpectedStrict", [](const SetTest& t) { t.AddSet(2); },
                {"disk2", "--expect-disk", "2", "--strict", "--allow-unsigned"}, 1, "set-disks-missing"},
        SetCase{"SingleDiskOneExpectedAsTwo", [](const SetTest& t) { t.AddSet(2); },
                {"disk1", "--expect-disk", "2"}, 1, "disk-number-unexpected"},
        SetCase{"SingleDiskOneWithoutLauncher",
                [](const SetTest& t) {
                    t.AddSet(1);
                    t.Remove("disk1/setup.exe");
                },
                {"disk1"}, 1, "no-launcher"}),
    case_name::ByName{});

// The human report and the JSON tell the same: the verdict, the set's own
// findings, and each disk.
TEST_F(SetTest, JsonReportTellsWhatTheHumanReportTells)
{
    // Disk2b repeats number 2 and lacks its notice libraries. The report therefore holds set
    // failures and a per-disk warning together.
    AddSet(2);
    AddDisk("disk2b", 2);
    RemoveLibraries("disk2b");

    // The same tree is run twice, the second time with --json.
    MediacheckRun human = RunOn({"disk1", "disk2", "disk2b"});
    MediacheckRun json = RunOn({"disk1", "disk2", "disk2b", "--json"});

    ASSERT_EQ(json.exitStatus, human.exitStatus);
    std::optional<JsonValue> report = ParseWholeJson(json.out);
    ASSERT_TRUE(report.has_value()) << json.out;
    EXPECT_EQ((*report)["schemaVersion"].number(), kJsonSchemaVersion);
    EXPECT_EQ((*report)["toolVersion"].text(), ToolVersion());
    // The JSON reason is the human result line without its "Result: " prefix.
    EXPECT_EQ("Result: " + (*report)["verdict"]["reason"].text(), ResultLine(human.out));
    EXPECT_EQ((*report)["verdict"]["status"].number(), human.exitStatus);
    // diskCount counts every folder named, the duplicate included.
    EXPECT_EQ((*report)["set"]["diskCount"].number(), 3);

    const JsonValue& failures = (*report)["set"]["failures"];
    size_t section = human.out.find("\nFailures of the set\n");
    ASSERT_NE(section, std::string::npos);
    // The section runs from its heading to the next blank line. The search starts at section + 1
    // so the newline just before the heading cannot end it at once.
    std::string listed = human.out.substr(section, human.out.find("\n\n", section + 1) - section);
    ASSERT_EQ(failures.size(), 2u) << listed;  // outside the set, and no disk 3
    // Each JSON failure must appear in that section worded as "[code] message".
    for (size_t i = 0; i < failures.size(); ++i)
        EXPECT_NE(listed.find("[" + failures[i]["code"].text() + "] " + failures[i]["message"].text()),
                  std::string::npos)
            << listed;

    ASSERT_EQ((*report)["disks"].size(), 3u);
    const char* folders[] = {"disk1", "disk2", "disk2b"};
    for (size_t i = 0; i < 3; ++i) {
        const JsonValue& disk = (*report)["disks"][i];
        // Disks appear in argument order, each with its full path, and the human report heads each
        // one with "=== path".
        EXPECT_EQ(disk["medium"].text(), root + "/" + folders[i]);
        EXPECT_NE(human.out.find("=== " + disk["medium"].text() + "\n"), std::string::npos);
        // diskNumber is text: "1" for disk1, and "2" for both disk2 and disk2b.
        EXPECT_EQ(disk["diskNumber"].text(), i == 0 ? "1" : "2");
        // Every launcher hash equals the first disk's, since all are copies of the kit launcher,
        // and the human report prints each one after "SHA-256 ".
        EXPECT_EQ(disk["launcherSha256"].text(), (*report)["disks"][0]["launcherSha256"].text());
        EXPECT_NE(human.out.find("SHA-256 " + disk["launcherSha256"].text()), std::string::npos);
        for (size_t w = 0; w < disk["warnings"].size(); ++w)
            EXPECT_NE(human.out.find("[" + disk["warnings"][w]["code"].text() + "] " +
                                     disk["warnings"][w]["message"].text()),
                      std::string::npos);
    }
    // The disk without libraries: the built-in English notice for all nine.
    const JsonValue& notices = (*report)["disks"][2]["notices"];
    ASSERT_EQ(notices.size(), NoticeLanguages().size());
    // A missing library shows as JSON null, not as an empty string.
    EXPECT_TRUE(notices[0]["builtInEnglish"].isTrue());
    EXPECT_TRUE(notices[0]["library"].isNull());
    // notice-in-english must be disk2b's first warning.
    EXPECT_EQ((*report)["disks"][2]["warnings"][0]["code"].text(), "notice-in-english");
}

// On a later disk every language the launcher knows is looked at: the one
// without its library and without the fallback is named, with the exit code
// the launcher gives.
TEST_F(SetTest, LaterDiskNamesTheLanguagesLeftWithTheEnglishNotice)
{
    AddSet(2);
    // Only the libraries with suffixes US and JA are taken off disk 2; the others stay.
    Remove("disk2/install/setupus.dll");
    Remove("disk2/install/setupJA.dll");

    std::string error;
    // Loads and checks disk 2 in process, without the command line or manifests. The load error
    // text is not looked at.
    Medium medium = LoadMedium(root + "/disk2", error);
    CheckOptions options;
    // expectedDisk 2 plays the part of --expect-disk 2, so disk 2's number draws no finding, and
    // the notice warning is left as the single one.
    options.expectedDisk = 2;
    Report report = CheckMedium(medium, options);

    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].code, "notice-in-english");
    // The one warning names both languages together, followed by the launcher's exit code.
    EXPECT_NE(report.warnings[0].text.find("Users of Japanese and English (exit code 0xE0070001)"),
              std::string::npos)
        << report.warnings[0].text;
    for (const NoticeReading& notice : report.notices) {
        // lost is true only for the two suffixes whose libraries were removed. Those must read as
        // built-in English with no library, and every other language must read from
        // NoticeLibraryPath of its suffix.
        bool lost = notice.suffix == "JA" || notice.suffix == "US";
        EXPECT_EQ(notice.builtInEnglish, lost) << notice.language;
        EXPECT_EQ(notice.library.empty(), lost) << notice.language;
        if (!lost) {
            EXPECT_EQ(notice.library, NoticeLibraryPath(notice.suffix)) << notice.language;
        }
    }
}

}  // namespace
