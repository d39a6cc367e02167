// mediacheck on disc images: read as Windows reads the drive a user inserts
// them in (the Joliet names and label), judged by the image rules, and
// refused when they are no image at all.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/case_name.h"
#include "tools/mediacheck/tests/manifest_fixture.h"
#include "tools/mediacheck/tests/medium_fixture.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

extern "C" char** environ;

class ImageTest : public MediumTest {
public:
    // An image of the typical medium made by xorriso with these settings
    // (and these more files), at root/images/<name>.
    std::string MakeImage(const std::string& name, std::vector<std::string> settings,
                          std::vector<std::string> moreMaps = {}) const
    {
        AddTypicalMedium();
        // The medium's manifest, as mediakit writes it, before anything else lies in root.
        manifest_fixture::WriteManifests({root}, "Tamvex Suite");
        fs::create_directories(root + "/images");
        std::string image = root + "/images/" + name;
        std::vector<std::string> words = {"/usr/bin/xorriso", "-no_rc", "-report_about", "FAILURE",
                                          "-outdev", "stdio:" + image};
        words.insert(words.end(), settings.begin(), settings.end());
        for (const char* top : {"setup.exe", "stage", "install", "SHA256SUMS"})
            words.insert(words.end(), {"-map", root + "/" + top, std::string("/") + top});
        words.insert(words.end(), moreMaps.begin(), moreMaps.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xorriso failed for " << name;
        return image;
    }
};

struct ImageCase {
    const char* name;
    std::vector<std::string> settings;
    bool deep;                // a tree of nine levels beside the medium's
    std::string_view code;    // the finding
    int strictStatus;
};

class ImageFindingTest : public ImageTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageFindingTest, Finding)
{
    const ImageCase& c = GetParam();
    std::vector<std::string> maps;
    if (c.deep) {
        Write("deep/b/c/d/e/f/g/h/i/readme.txt", "nine levels");
        maps = {"-map", root + "/deep", "/deep"};
    }
    std::string image = MakeImage(std::string(c.name) + ".iso", c.settings, maps);

    // The medium's programs are made by the test, unsigned: a dry run.
    MediacheckRun run = Run({"--strict", "--allow-unsigned", image});

    EXPECT_EQ(run.exitStatus, c.strictStatus) << run.out << run.err;
    if (!c.code.empty()) {
        EXPECT_NE(run.out.find("[" + std::string(c.code) + "]"), std::string::npos) << run.out;
    }
}

const std::vector<std::string> kJoliet = {"-joliet", "on", "-rockridge", "off"};

std::vector<std::string> With(std::vector<std::string> settings, std::vector<std::string> more)
{
    settings.insert(settings.end(), more.begin(), more.end());
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageFindingTest,
    ::testing::Values(
        ImageCase{"JolietPasses", With(kJoliet, {"-volid", "TAMVEX_1"}), false, "", 0},
        // Rock Ridge beside Joliet changes nothing Windows sees.
        ImageCase{"RockRidgeToo", {"-joliet", "on", "-rockridge", "on", "-volid", "TAMVEX_1"}, false, "", 0},
        ImageCase{"WithoutJoliet", {"-joliet", "off", "-rockridge", "off", "-volid", "TAMVEX_1"}, false,
                  "image-without-joliet", 1},
        ImageCase{"NineLevels", With(kJoliet, {"-volid", "TAMVEX_1"}), true, "image-too-deep", 1},
        ImageCase{"LowerCaseLabel", With(kJoliet, {"-volid", "Tamvex 1"}), false, "image-volume-label", 1},
        ImageCase{"LabelCutByJoliet", With(kJoliet, {"-volid", "TAMVEX_SUITE_TWELVE_1"}), false,
                  "image-volume-label-differs", 1}),
    case_name::ByName{});

TEST_F(ImageTest, TheImageIsReadAsTheDriveD)
{
    std::string image = MakeImage("disk1.iso", With(kJoliet, {"-volid", "TAMVEX_1"}));
    MediacheckRun run = Run({"--strict", "--allow-unsigned", image});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("Image " + image + ": volume label \"TAMVEX_1\" (Joliet), read as the read-only drive D:\\"),
              std::string::npos)
        << run.out;
    // Started from a drive's root only: an image is no folder below one.
    MediacheckRun below = Run({image, "--launcher-path", "D:\\disks\\setup.exe"});
    EXPECT_EQ(below.exitStatus, 2);
    EXPECT_NE(below.err.find("is a disc image, which is read at a drive's root"), std::string::npos) << below.err;
    MediacheckRun other = Run({image, "--launcher-path", "E:\\setup.exe"});
    EXPECT_EQ(other.exitStatus, 0) << other.out << other.err;
}

TEST_F(ImageTest, WhatIsNoImageIsRefusedByName)
{
    fs::create_directories(root + "/images");
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"text.iso", "not an image"}, {"empty.iso", ""}, {"zeros.iso", std::string(40000, '\0')}}) {
        Write("images/" + name, bytes);
        MediacheckRun run = Run({root + "/images/" + name});
        EXPECT_EQ(run.exitStatus, 2) << name;
        EXPECT_NE(run.err.find(root + "/images/" + name), std::string::npos) << run.err;
    }
}

TEST_F(ImageTest, CutShortImageIsRefused)
{
    std::string image = MakeImage("disk1.iso", With(kJoliet, {"-volid", "TAMVEX_1"}));
    // The volume descriptors stay; the folders after them are gone.
    fs::resize_file(image, 20 * 2048);
    MediacheckRun run = Run({image});
    EXPECT_EQ(run.exitStatus, 2) << run.out;
    EXPECT_NE(run.err.find(image), std::string::npos) << run.err;
}

}  // namespace
