// The disk manifest: what mediakit writes reads back the same, sha256sum
// checks it as it stands, every malformed line is refused with its number,
// and the layout identifier tells any two layouts apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/case_name.h"
#include "tools/mediaset/manifest.h"
#include "tools/mediaset/sha256.h"

namespace {

using case_name::PrintTo;
namespace fs = std::filesystem;

// kDigestA is 64 'a' characters, well formed as lower-case hex but the digest of no known content;
// kDigestB is the real digest of "b".
const std::string kDigestA(64, 'a');
const std::string kDigestB = Sha256Hex("b");

// The fields in order are label, disk, disk count, a 32-character layout and the files.
Manifest SampleManifest()
{
    Manifest manifest{"Tamvex Suite 4.2", 2, 3, std::string(32, '5'), {}};
    manifest.files = {{kDigestB, "stage/disk.label"}, {kDigestA, "install/setupD.dll"}, {kDigestA, "setup.exe"}};
    // The entries come unsorted and SortManifestEntries orders them by path, which the text check
    // and files[2] below rely on.
    SortManifestEntries(manifest.files);
    return manifest;
}

TEST(ManifestTest, ReadsBackWhatItWrites)
{
    Manifest written = SampleManifest();
    std::string text = ManifestText(written);
    // The header is the title line, then the label, then "disk: N of M", each behind "# ".
    EXPECT_TRUE(text.starts_with("# TamvexKit installation set\n# label: Tamvex Suite 4.2\n# disk: 2 of 3\n"));
    // Each entry is written as digest, two spaces and path, the text form sha256sum reads; the
    // order is the sorted one.
    EXPECT_NE(text.find(kDigestA + "  install/setupD.dll\n" + kDigestA + "  setup.exe\n" + kDigestB +
                        "  stage/disk.label\n"),
              std::string::npos);
    std::string error;
    // ParseManifest gives an empty result and fills error when it refuses the text.
    auto read = ParseManifest(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->label, written.label);
    EXPECT_EQ(read->disk, 2);
    EXPECT_EQ(read->disks, 3);
    EXPECT_EQ(read->layout, written.layout);
    ASSERT_EQ(read->files.size(), 3u);
    EXPECT_EQ(read->files[2].path, "stage/disk.label");
    EXPECT_EQ(read->files[2].digest, kDigestB);

    // Line ends as a Windows editor saves them read the same.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto readCrlf = ParseManifest(crlf, error);
    ASSERT_TRUE(readCrlf) << error;
    EXPECT_EQ(readCrlf->files.size(), 3u);
}

// sha256sum checks a disk by its manifest as written, the comments skipped.
TEST(ManifestTest, Sha256sumChecksTheDisk)
{
    // The folder is named by process id so two runs at once do not share it, and is removed first
    // in case an earlier run left it.
    fs::path disk = fs::path(::testing::TempDir()) / ("manifest_disk_" + std::to_string(getpid()));
    fs::remove_all(disk);
    fs::create_directories(disk / "install");
    std::ofstream(disk / "setup.exe") << "launcher";
    std::ofstream(disk / "install/setupD.dll") << "notice";
    Manifest manifest{"Tamvex", 1, 1, std::string(32, '0'),
                      {{Sha256Hex("launcher"), "setup.exe"}, {Sha256Hex("notice"), "install/setupD.dll"}}};
    SortManifestEntries(manifest.files);
    std::ofstream(disk / "SHA256SUMS") << ManifestText(manifest);
    // --strict makes sha256sum fail on any line it cannot read, so passing shows every non-comment
    // line is well formed; the shell command needs cd and sha256sum on the path.
    std::string check = "cd '" + disk.string() + "' && sha256sum --quiet --strict -c SHA256SUMS >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    // Overwriting one listed file must make the check fail, which shows it compares content and
    // not just names.
    std::ofstream(disk / "install/setupD.dll") << "changed";
    EXPECT_NE(std::system(check.c_str()), 0);
    fs::remove_all(disk);
}

struct MalformedCase {
    const char* name;
    std::string text;
    // A piece of text the error must contain.
    const char* says;
};

// Four header lines, so the first entry after kHeader is the fifth line, the number the cases
// below expect in errors.
const std::string kHeader = "# TamvexKit installation set\n# label: L\n# disk: 1 of 2\n# layout: " +
                            std::string(32, 'c') + "\n";

class MalformedManifestTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedManifestTest, IsRefusedSayingWhy)
{
    std::string error;
    EXPECT_FALSE(ParseManifest(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// A missing title or layout is refused as such; a bad disk line, a second label, a short layout,
// an upper-case digest, one space, no path, a path not relative or leaving the disk, a repeated
// path and an unended last line are each refused with the line or rule named.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedManifestTest,
    ::testing::Values(
        MalformedCase{"NoTitle", "# label: L\n# disk: 1 of 2\n# layout: " + std::string(32, 'c') + "\n", "title"},
        MalformedCase{"NoLayout", "# TamvexKit installation set\n# label: L\n# disk: 1 of 2\n", "layout"},
        MalformedCase{"DiskPastTheCount", "# TamvexKit installation set\n# label: L\n# disk: 3 of 2\n", "line 3"},
        MalformedCase{"DiskZero", "# TamvexKit installation set\n# label: L\n# disk: 0 of 2\n", "line 3"},
        MalformedCase{"SecondLabel", kHeader + "# label: M\n", "line 5: a second label"},
        MalformedCase{"ShortLayout", "# TamvexKit installation set\n# layout: abc\n", "line 2"},
        MalformedCase{"UpperCaseDigest", kHeader + std::string(64, 'A') + "  setup.exe\n", "line 5"},
        MalformedCase{"OneSpace", kHeader + kDigestA + " setup.exe\n", "line 5"},
        MalformedCase{"NoPath", kHeader + kDigestA + "  \n", "line 5"},
        MalformedCase{"Escaped", kHeader + "\\" + kDigestA + "  a\\\\b\n", "escaped"},
        MalformedCase{"AbsolutePath", kHeader + kDigestA + "  /etc/passwd\n", "relative"},
        MalformedCase{"LeavesTheDisk", kHeader + kDigestA + "  install/../../x\n", "plain path"},
        MalformedCase{"Backslashes", kHeader + kDigestA + "  install\\setupD.dll\n", "relative"},
        MalformedCase{"ListedTwice", kHeader + kDigestA + "  setup.exe\n" + kDigestA + "  setup.exe\n",
                      "listed twice"},
        MalformedCase{"LastLineUnended", kHeader + kDigestA + "  setup.exe", "no line end"}),
    case_name::ByName{});

// Any change to any disk, the label or the number of disks gives another
// layout; the same lists give the same one.
TEST(ManifestTest, LayoutIdentifierTellsLayoutsApart)
{
    // Two disks, each listing setup.exe with the same digest.
    std::vector<std::vector<ManifestEntry>> disks = {{{kDigestA, "setup.exe"}}, {{kDigestA, "setup.exe"}}};
    std::string layout = LayoutIdentifier("L", disks);
    // The identifier is always 32 characters long, and the same input gives the same one.
    EXPECT_EQ(layout.size(), 32u);
    EXPECT_EQ(layout, LayoutIdentifier("L", disks));
    EXPECT_NE(layout, LayoutIdentifier("M", disks));
    auto changed = disks;
    changed[1][0].digest = kDigestB;
    EXPECT_NE(layout, LayoutIdentifier("L", changed));
    auto renamed = disks;
    renamed[1][0].path = "setup.ex";
    EXPECT_NE(layout, LayoutIdentifier("L", renamed));
    auto moved = disks;
    // Disk 0 emptied and disk 1 given a second entry: the digests stay the same, but how the
    // entries spread over the disks changes.
    moved[0].clear();
    moved[1].push_back({kDigestA, "setup.exe2"});
    EXPECT_NE(layout, LayoutIdentifier("L", moved));
    auto fewer = disks;
    // One disk fewer with the other disk unchanged.
    fewer.pop_back();
    EXPECT_NE(layout, LayoutIdentifier("L", fewer));
}

}  // namespace
