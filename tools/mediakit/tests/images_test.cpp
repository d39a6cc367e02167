// mediakit --images: one disc image of each disk, which mediacheck reads
// back as Windows reads the drive it is inserted in and passes; what an
// image cannot hold is refused, naming the path, before anything is
// written; the same inputs give the same bytes; an image changed after it
// was made fails the gate.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/case_name.h"
#include "tools/mediacheck/medium/disc_image_reader.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediakit/tests/kit_fixture.h"
#include "tools/mediaset/capacity.h"
#include "tools/mediaset/disc_image.h"
#include "tools/mediaset/mediaset.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using namespace kit_test;

class ImagesTest : public KitTest {
public:
    std::string Images() const { return root + "/images"; }
    // A set with images, labelled TAMVEX_12_<disk> unless the label is
    // derived from the set's.
    std::vector<std::string> ImageArguments(int disks = 2, std::string_view platform = "any",
                                            bool labelled = true) const
    {
        std::vector<std::string> arguments = Arguments(disks, platform);
        arguments.insert(arguments.end(), {"--images", Images()});
        if (labelled)
            arguments.insert(arguments.end(), {"--volume-label", "TAMVEX_12_"});
        return arguments;
    }
    // The release gate on the images alone, the kit being the build's
    // unsigned one: a dry run's.
    KitRun Gate(const std::vector<std::string>& images) const
    {
        std::vector<std::string> arguments = {"--strict", "--allow-unsigned", "--kit", kKitDir};
        arguments.insert(arguments.end(), images.begin(), images.end());
        return Mediacheck(arguments);
    }
};

struct SetCase {
    const char* name;
    int disks;
    std::string platform;
    std::vector<std::string> more;
    std::vector<std::string> labels;  // of the images, disk by disk
};

class ImageSetTest : public ImagesTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ImageSetTest, ImagesPassTheGateAsTheDriveAUserInserts)
{
    const SetCase& c = GetParam();
    std::vector<std::string> arguments = ImageArguments(c.disks, c.platform, false);
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());

    KitRun run = Run(arguments);

    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> images;
    for (int disk = 1; disk <= c.disks; ++disk) {
        std::string image = Images() + "/" + ImageFileName(disk);
        images.push_back(image);
        // Read as Windows reads it: the label, and every name and byte of
        // the disk's folder.
        std::string pattern = (fs::path(root) / "read.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        UnpackedImage unpacked;
        ASSERT_EQ(UnpackImage(image, pattern, unpacked), "");
        EXPECT_EQ(unpacked.volume.jolietLabel.value_or("none"), c.labels[static_cast<size_t>(disk - 1)]);
        EXPECT_EQ(unpacked.volume.isoLabel, c.labels[static_cast<size_t>(disk - 1)]);
        EXPECT_EQ(Snapshot(pattern), Snapshot(out + "/" + DiskFolderName(disk))) << image;
        // The room mediakit reckons with before writing (--medium) is
        // enough.
        EXPECT_LE(fs::file_size(image), DiskBytesNeeded(unpacked.entries)) << image;
    }
    EXPECT_EQ(fs::exists(out + "/disk1/autorun.inf"),
              std::find(c.more.begin(), c.more.end(), "--autorun") != c.more.end());
    KitRun gate = Gate(images);
    EXPECT_EQ(gate.status, 0) << gate.out << gate.err;
    EXPECT_NE(gate.out.find("read as the read-only drive D:\\"), std::string::npos) << gate.out;
    // A folder of images stands for them.
    KitRun folder = Gate({Images()});
    EXPECT_EQ(folder.status, 0) << folder.out << folder.err;
    // Nothing left beside the images folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find("images.mediakit-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ImageSetTest,
    ::testing::Values(
        SetCase{"TwoDisksAnyWindowsLabelDerived", 2, "any", {"--label", "Tamvex 12"}, {"TAMVEX_12_1", "TAMVEX_12_2"}},
        SetCase{"OneDisk64BitWithAutorun", 1, "64-bit", {"--autorun", "--volume-label", "TAMVEX_"}, {"TAMVEX_1"}},
        SetCase{"ThreeDisks32BitLabelled", 3, "32-bit", {"--volume-label", "SUITE12_DISK"},
                {"SUITE12_DISK1", "SUITE12_DISK2", "SUITE12_DISK3"}}),
    case_name::ByName{});

struct ImageRefusalCase {
    const char* name;
    std::string file;  // a file of the runtime, with this many bytes (sparse)
    uint64_t size;
    std::vector<std::string> more;
    std::string complaint;  // names the path and the rule
};

class ImageRefusalTest : public ImagesTest, public ::testing::WithParamInterface<ImageRefusalCase> {};

TEST_P(ImageRefusalTest, RefusedBeforeAnythingIsWritten)
{
    const ImageRefusalCase& c = GetParam();
    if (!c.file.empty()) {
        Write("jdk/" + c.file, "");
        fs::resize_file(fs::path(root) / "jdk" / c.file, c.size);
    }
    // The label rows give their own label, or none.
    std::vector<std::string> arguments = ImageArguments(2, "any", !c.file.empty());
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());

    KitRun run = Run(arguments);

    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Nothing was written"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Images()));
}

const std::string kName64(64, 'n');
const std::string kFolder58(58, 'f');

// Each rule at its boundary: the row just past it (the rows just within
// are the image rules' own table, tools/mediaset/tests/disc_image_test.cpp,
// and the name of 64 characters here).
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ImageRefusalTest,
    ::testing::Values(
        ImageRefusalCase{"NameOf65", kName64 + "x", 1, {},
                         "disk1\\stage\\Components\\tamvex.jdk\\" + kName64 + "x: [image-name-too-long]"},
        ImageRefusalCase{"FileOf4GiB", "lib/big.bin", 0x100000000ull, {},
                         "disk1\\stage\\Components\\tamvex.jdk\\lib\\big.bin: [image-file-too-large]"},
        // \stage\Components\tamvex.jdk\ takes 29 characters from the root.
        ImageRefusalCase{"PathOf121", kFolder58 + "/" + std::string(121 - 29 - 59, 'p'), 1, {},
                         "[image-path-too-long]"},
        ImageRefusalCase{"NineLevels", "a/b/c/d/e/f.txt", 1, {}, "disk1\\stage\\Components\\tamvex.jdk\\a\\b\\c\\d\\e: [image-too-deep]"},
        ImageRefusalCase{"LabelOf17", "", 0, {"--volume-label", "SIXTEEN_CHARS_XY"},
                         "disk1.iso: [image-volume-label] the volume label \"SIXTEEN_CHARS_XY1\" has 17 characters; "
                         "Joliet holds 16"},
        ImageRefusalCase{"DerivedLabelCut", "", 0, {},
                         "\"TAMVEXKIT_12C_DISK_SET_1\" has 24 characters; Joliet holds 16 (ISO 9660 32) and Windows "
                         "would show it cut; give a shorter prefix with --volume-label"},
        ImageRefusalCase{"LowerCaseLabel", "", 0, {"--volume-label", "suite"}, "other than A-Z, 0-9 and _"},
        // The disks are measured before the images, or their folders, are made.
        ImageRefusalCase{"LargerThanTheMedium", "lib/small.bin", 1, {"--medium", "65536"},
                         "disks do not fit the medium (65536, 65536 bytes):\n  disk 1 takes "}),
    case_name::ByName{});

TEST_F(ImagesTest, NameOf64FitsAndIsReadBackWhole)
{
    Write("jdk/" + kName64, "long name");
    KitRun run = Run(ImageArguments(1));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    KitRun gate = Gate({Images() + "/disk1.iso"});
    EXPECT_EQ(gate.status, 0) << gate.out;
    std::string pattern = (fs::path(root) / "read.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    UnpackedImage unpacked;
    ASSERT_EQ(UnpackImage(Images() + "/disk1.iso", pattern, unpacked), "");
    EXPECT_EQ(Read(pattern + "/stage/Components/tamvex.jdk/" + kName64), "long name");
}

TEST_F(ImagesTest, SameInputsGiveTheSameBytes)
{
    ASSERT_EQ(Run(ImageArguments()).status, 0);
    std::vector<std::string> second = With(ImageArguments(), "--images", root + "/again");
    second[1] = root + "/set-again";
    // The set laid out anew, in other folders and later: the same images.
    sleep(1);
    KitRun run = Run(second);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (int disk = 1; disk <= 2; ++disk) {
        std::string first = Read(Images() + "/" + ImageFileName(disk));
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(first == Read(root + "/again/" + ImageFileName(disk))) << ImageFileName(disk) << " differs";
    }
}

TEST_F(ImagesTest, AnImageChangedAfterMakingFailsTheGate)
{
    ASSERT_EQ(Run(ImageArguments()).status, 0);
    // One byte of setup.exe on disk 2 changed in the image itself.
    std::string image = Images() + "/disk2.iso";
    std::string bytes = Read(image);
    std::string launcher = Read(kKitDir + "/setup.exe");
    size_t at = bytes.find(launcher.substr(0, 4096));
    ASSERT_NE(at, std::string::npos);
    bytes[at + launcher.size() / 2] ^= 0x01;
    std::ofstream(image, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    KitRun gate = Gate({Images()});

    EXPECT_EQ(gate.status, 1) << gate.out;
    EXPECT_NE(gate.out.find("disk2.iso"), std::string::npos) << gate.out;
}

TEST_F(ImagesTest, AFolderHoldingOtherFilesIsReplacedOnlyWithForce)
{
    Write("images/notes.txt", "mine");
    KitRun run = Run(ImageArguments());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds notes.txt, which is not an image of this set"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Read(Images() + "/notes.txt"), "mine");

    std::vector<std::string> forced = ImageArguments();
    forced.push_back("--force");
    run = Run(forced);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(Images() + "/notes.txt"));
    EXPECT_TRUE(fs::exists(Images() + "/disk2.iso"));
}

TEST_F(ImagesTest, ImagesFolderApartFromTheSet)
{
    KitRun run = Run(With(ImageArguments(), "--images", out + "/images"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("overlap"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
