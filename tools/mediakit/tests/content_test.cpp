// The product's content on the disks, each disk's manifest and the medium
// the disks must fit: content lands at its disk's root and is part of the
// set (found in place, replaced whole with --force); no content stands in
// for a file of the launcher's part; every disk's SHA256SUMS lists every
// other file of the disk with the digest of the bytes on it; a disk one
// byte larger than its medium is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/case_name.h"
#include "tools/mediakit/tests/kit_fixture.h"
#include "tools/mediaset/manifest.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

// Adds content folders for disks 1 and 3 to what KitTest builds, and gives disk 2 none, so the
// tests can check that each disk gets only its own content.
class ContentTest : public KitTest {
public:
    void SetUp() override
    {
        // KitTest::SetUp has to run first: it creates the temporary root that Write and the
        // folders below are placed in.
        KitTest::SetUp();
        Write("content1/stage/products.xml", "<products/>\n");
        Write("content1/doc/index.html", "<html></html>\n");
        Write("content3/stage/Disk3/filegroup1.jar", "PK jar of disk 3");
        // Write only makes the parent folders of a file, so an empty folder has to be made here;
        // the tests expect it to reach disk 3 as a folder even though it holds no file.
        fs::create_directories(root + "/content3/stage/Disk3/empty");
    }
    std::vector<std::string> ContentArguments() const
    {
        // A three-disk set, then one --content K=DIR pair per disk that has content, e.g.
        // "1=<root>/content1" for disk 1.
        std::vector<std::string> arguments = Arguments(3);
        arguments.insert(arguments.end(),
                         {"--content", "1=" + root + "/content1", "--content", "3=" + root + "/content3"});
        return arguments;
    }
};

TEST_F(ContentTest, LandsAtTheDiskRootAndIsFoundInPlace)
{
    KitRun run = Run(ContentArguments());

    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(Read(out + "/disk1/stage/products.xml"), "<products/>\n");
    EXPECT_EQ(Read(out + "/disk1/doc/index.html"), "<html></html>\n");
    EXPECT_EQ(Read(out + "/disk3/stage/Disk3/filegroup1.jar"), "PK jar of disk 3");
    EXPECT_TRUE(fs::is_directory(out + "/disk3/stage/Disk3/empty"));
    // Disk 2 was given no --content, so nothing from content1 may appear on it.
    EXPECT_FALSE(fs::exists(out + "/disk2/doc"));
    // content1 holds two files (products.xml and index.html), so the first run reports "2 written,
    // 0 replaced" for disk 1.
    EXPECT_NE(run.out.find("  copied    " + root + "/content1/ to " + out + "/disk1/: 2 written, 0 replaced"),
              std::string::npos)
        << run.out;

    // The same arguments again, on the set just made; every file is already in place, so no line
    // may report a write.
    KitRun again = Run(ContentArguments());

    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("  wrote "), std::string::npos) << again.out;
    // content3 holds one regular file, so disk 3 counts 1 unchanged; the empty folder is not
    // counted.
    EXPECT_NE(again.out.find(out + "/disk3/: 0 written, 0 replaced, 1 unchanged"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("  unchanged " + out + "/disk3/SHA256SUMS\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("already holds this set: nothing was written"), std::string::npos) << again.out;
}

TEST_F(ContentTest, ChangedContentIsReplacedOnlyWithForceAndWhole)
{
    ASSERT_EQ(Run(ContentArguments()).status, 0);
    // Changes one content file and removes content1/doc, so the set on disk no longer matches its
    // sources.
    Write("content1/stage/products.xml", "<products version=\"2\"/>\n");
    fs::remove_all(root + "/content1/doc");
    // Taken before the refused run, so the comparison at the end proves that no file, folder or
    // link was touched.
    std::map<std::string, std::string> before = Snapshot(out);

    KitRun refused = Run(ContentArguments());

    EXPECT_EQ(refused.status, 2);
    // The manifests of the other disks too: the layout they name changed.
    EXPECT_NE(refused.err.find("exist and differ from what the set needs:\n  " + out + "/disk1/SHA256SUMS\n  " + out +
                               "/disk1/stage/products.xml\n  " + out + "/disk2/SHA256SUMS\n"),
              std::string::npos)
        << refused.err;
    // disk1/doc/ is still in the output but its source is gone, so it is listed as not part of the
    // set rather than as differing.
    EXPECT_NE(refused.err.find("these are not part of this set:\n  " + out + "/disk1/doc/\n"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Snapshot(out), before);

    std::vector<std::string> forced = ContentArguments();
    // With --force the differing files are replaced and whatever is not part of the set is removed
    // as a whole, as the doc folder is below.
    forced.push_back("--force");
    KitRun run = Run(forced);

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read(out + "/disk1/stage/products.xml"), "<products version=\"2\"/>\n");
    EXPECT_FALSE(fs::exists(out + "/disk1/doc"));
    EXPECT_NE(run.out.find("  removed   " + out + "/disk1/doc/\n"), std::string::npos) << run.out;
}

// Each manifest read back as mediacheck and sha256sum read it: the header
// names the set, the disk and a layout the same on every disk, the list
// names every other file of the disk with the digest of its bytes.
TEST_F(ContentTest, EveryDiskListsEveryOtherFileWithItsDigest)
{
    std::vector<std::string> arguments = ContentArguments();
    // --autorun adds autorun.inf, which the last check expects disk 2's manifest to list.
    arguments.push_back("--autorun");
    KitRun run = Run(arguments);
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    // The file lists recomputed for each disk, kept so that the layout identifier can be derived
    // from all of them at the end.
    std::vector<std::vector<ManifestEntry>> disks;
    // Equal layouts collapse in a set, so a size of 1 shows that every disk names the same layout.
    std::set<std::string> layouts;
    for (int disk = 1; disk <= 3; ++disk) {
        SCOPED_TRACE("disk " + std::to_string(disk));
        std::string folder = out + "/" + DiskFolderName(disk);
        std::string error;
        std::optional<Manifest> manifest = ParseManifest(Read(folder + "/SHA256SUMS"), error);
        ASSERT_TRUE(manifest) << error;
        EXPECT_EQ(manifest->label, kLabel);
        EXPECT_EQ(manifest->disk, disk);
        EXPECT_EQ(manifest->disks, 3);
        layouts.insert(manifest->layout);
        std::vector<ManifestEntry> held;
        // Rebuilds the list from the bytes on disk. It takes every regular file except SHA256SUMS
        // itself, with its path relative to the disk folder in forward slashes. Folders such as
        // the empty one are skipped.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != "SHA256SUMS")
                held.push_back({Sha256Hex(Read(entry.path().string())),
                                entry.path().lexically_relative(folder).generic_string()});
        // Sorting puts the recomputed list in the manifest's order, so entry i on each side names
        // the same file.
        SortManifestEntries(held);
        // Checking the sizes first keeps the loop below from indexing past the end of
        // manifest->files.
        ASSERT_EQ(manifest->files.size(), held.size());
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(manifest->files[i].path, held[i].path);
            EXPECT_EQ(manifest->files[i].digest, held[i].digest) << held[i].path;
        }
        disks.push_back(held);
    }
    ASSERT_EQ(layouts.size(), 1u);
    // The identifier recomputed from the label and the three file lists has to equal the one every
    // header carries.
    EXPECT_EQ(*layouts.begin(), LayoutIdentifier(kLabel, disks));
    // Checks the raw text as sha256sum reads it: a digest, two spaces, then the path.
    EXPECT_NE(Read(out + "/disk3/SHA256SUMS").find("  stage/Disk3/filegroup1.jar\n"), std::string::npos);
    EXPECT_NE(Read(out + "/disk2/SHA256SUMS").find("  autorun.inf\n"), std::string::npos);
}

// One content path that collides with what the launcher part places on disk 2.
struct LaunchersPartCase {
    const char* name;
    std::string path;  // below the content folder of disk 2
    // When set, a folder is made at the path instead of a file, so a folder is refused there as a
    // file would be.
    bool folder;
    // A fragment that must appear in the error output; paths in it use backslashes, as Windows
    // shows them.
    std::string complaint;
};

class LaunchersPartTest : public KitTest, public ::testing::WithParamInterface<LaunchersPartCase> {};

TEST_P(LaunchersPartTest, IsRefusedNamingThePath)
{
    const LaunchersPartCase& c = GetParam();
    // A harmless file beside the colliding one, so the refusal can only come from c.path.
    Write("content/readme.txt", "the product's");
    if (c.folder)
        fs::create_directories(root + "/content/" + c.path);
    else
        Write("content/" + c.path, "content");

    // Arguments() has no --content, so With appends it for disk 2 of the two-disk set.
    KitRun run = Run(With(Arguments(), "--content", "2=" + root + "/content"));

    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(from " + root + "/content/"), std::string::npos) << run.err;
    // The output folder must not exist: the refusal comes before anything is written.
    EXPECT_FALSE(fs::exists(out));
}

// The mixed-case rows (SETUP.Exe, Install/SetupXX.DLL, Stage/ShipHome.bak) expect a refusal
// despite their case, and "install" given as a file clashes with a folder of the launcher's part.
INSTANTIATE_TEST_SUITE_P(
    Paths, LaunchersPartTest,
    ::testing::Values(
        LaunchersPartCase{"Launcher", "setup.exe", false, "disk2\\setup.exe (from"},
        LaunchersPartCase{"LauncherInOtherCase", "SETUP.Exe", false, "is the launcher, which comes from the kit"},
        LaunchersPartCase{"LauncherAsAFolder", "setup.exe", true, "is the launcher"},
        LaunchersPartCase{"NoticeLibrary", "install/setupD.dll", false, "is a notice library"},
        LaunchersPartCase{"NoticeLibraryTheKitLacks", "Install/SetupXX.DLL", false, "is a notice library"},
        LaunchersPartCase{"DiskLabel", "stage/disk.label", false, "is the disk's label file"},
        LaunchersPartCase{"PlatformFile", "stage/shiphomeproperties.xml", false, "is a platform file"},
        LaunchersPartCase{"AnyShipHomeFile", "Stage/ShipHome.bak", false, "is a platform file"},
        LaunchersPartCase{"Installer", "install/win64/setup.exe", false, "in the installers' folder install\\win64"},
        LaunchersPartCase{"BesideTheInstaller", "install/win32/readme.txt", false, "in the installers' folder"},
        LaunchersPartCase{"RuntimeNoteFolder", "stage/Components/tamvex.jdk/release", false,
                          "in a runtime folder the launcher looks in (stage\\Components\\tamvex.jdk)"},
        LaunchersPartCase{"AnotherRuntimeFolder", "stage/components/TAMVEX.JRE", true,
                          "in a runtime folder the launcher looks in (stage\\Components\\tamvex.jre)"},
        LaunchersPartCase{"Autorun", "AutoRun.inf", false, "is the disk's autorun file"},
        LaunchersPartCase{"Manifest", "sha256sums", false, "is the disk's manifest"},
        LaunchersPartCase{"FileWhereTheLauncherHasAFolder", "install", false,
                          "is a file where the launcher's part has a folder"}),
    case_name::ByName{});

// --content goes through the same source checks as the other options: links, reserved names, the
// disk range, a missing folder, the K=DIR form and duplicates.
TEST_F(KitTest, ContentIsRefusedAsTheOtherSourcesAre)
{
    Write("content/readme.txt", "the product's");
    Write("links/readme.txt", "the product's");
    // The link inside links points at a regular file, so it is refused for being a link, not for
    // its target.
    fs::create_symlink(root + "/content/readme.txt", root + "/links/linked.txt");
    // con.txt carries a reserved Windows device name.
    Write("badnames/con.txt", "a device's name");
    struct Row {
        std::vector<std::string> arguments;
        std::string complaint;
    };
    // With would overwrite the first --content value, so both pairs for disk 1 are inserted by
    // hand.
    std::vector<std::string> twice = Arguments();
    twice.insert(twice.end(), {"--content", "1=" + root + "/content", "--content", "1=" + root + "/links"});
    // Each row is run separately; the complaint doubles as the failure message, so a failing row
    // can be identified.
    for (const Row& row :
         {Row{With(Arguments(), "--content", "2=" + root + "/links"), root + "/links/linked.txt is a symbolic link"},
          Row{With(Arguments(), "--content", "1=" + root + "/badnames"), "disk1\\con.txt: [name-reserved-device]"},
          Row{With(Arguments(), "--content", "3=" + root + "/content"), "--content 3=" + root + "/content: the set has 2 disks"},
          Row{With(Arguments(), "--content", "2=" + root + "/none"), "--content 2: " + root + "/none is not a folder"},
          Row{With(Arguments(), "--content", root + "/content"), "--content takes K=DIR"},
          Row{With(Arguments(), "--content", "02=" + root + "/content"), "--content takes K=DIR"},
          Row{twice, "--content 1= is given twice"}}) {
        KitRun run = Run(row.arguments);
        EXPECT_EQ(run.status, 2) << row.complaint;
        EXPECT_NE(run.err.find(row.complaint), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out)) << row.complaint;
    }
}

// The medium at its boundary: a disk that needs exactly its bytes fits, one
// byte less is refused before anything is written, naming the disk, its
// size and the overflow.
TEST_F(ContentTest, DisksFitAMediumOfExactlyTheirSize)
{
    // An 8 MiB file makes disk 3 need more than 8 MiB, well beyond the 2048-byte medium used
    // first.
    Write("content3/stage/Disk3/large.bin", std::string(8 * 1024 * 1024, 'x'));
    std::vector<std::string> arguments = ContentArguments();

    // A medium of 2048 bytes is too small for every disk. The refusal lists each disk's size,
    // which is how the test learns disk 3's exact need.
    KitRun measured = Run(With(arguments, "--medium", "2048"));

    ASSERT_EQ(measured.status, 2);
    EXPECT_NE(measured.err.find("disks do not fit the medium (2048, 2048 bytes):\n  disk 1 takes "),
              std::string::npos)
        << measured.err;
    std::string marker = "disk 3 takes ";
    size_t at = measured.err.find(marker);
    ASSERT_NE(at, std::string::npos) << measured.err;
    // stoull reads the leading digits after the marker and stops at the space, e.g. "8392704
    // bytes" gives 8392704.
    uint64_t needed = std::stoull(measured.err.substr(at + marker.size()));
    EXPECT_GT(needed, 8u * 1024 * 1024);

    // One byte below the need, so the message must say "1 byte too many".
    KitRun short1 = Run(With(arguments, "--medium", std::to_string(needed - 1)));

    EXPECT_EQ(short1.status, 2);
    EXPECT_NE(short1.err.find("a disk does not fit the medium"), std::string::npos) << short1.err;
    EXPECT_NE(short1.err.find("disk 3 takes " + std::to_string(needed) + " bytes as ISO 9660 with Joliet lays it out; "
                              "the medium holds " + std::to_string(needed - 1) + ": 1 byte too many"),
              std::string::npos)
        << short1.err;
    EXPECT_NE(short1.err.find("Nothing was written"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));

    // Exactly the need is accepted, so the limit includes its last byte.
    KitRun exact = Run(With(arguments, "--medium", std::to_string(needed)));

    EXPECT_EQ(exact.status, 0) << exact.err;
    // The medium given by name: "CD" is accepted here, though the error message spells the names
    // in lower case.
    EXPECT_EQ(Run(With(arguments, "--medium", "CD")).status, 0);
}

TEST_F(KitTest, MediumIsOneOfTheMediaOrANumberOfBytes)
{
    // Covers an unknown name, a value one byte under the 2048 minimum, zero, exponent notation, a
    // negative number and the empty string; each typed value must be quoted back in the refusal.
    for (std::string typed : {"floppy", "2047", "0", "1e9", "-4700372992", ""}) {
        KitRun run = Run(With(Arguments(), "--medium", typed));
        EXPECT_EQ(run.status, 2) << typed;
        EXPECT_NE(run.err.find("--medium takes cd, dvd, dvd-dl, bd or a number of bytes (at least 2048), not \"" +
                               typed + "\""),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
