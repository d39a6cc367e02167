// A medium folder made afresh in a temporary directory for each test, and
// runs of mediacheck on it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/platform_media.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tools/mediacheck/checks/disk.h"
#include "tools/mediacheck/checks/fields.h"
#include "tools/mediacheck/checks/gate.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediacheck/medium/kit.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediacheck/report/report.h"
#include "tools/mediacheck/simulation/predict.h"
#include "tools/mediacheck/simulation/run.h"
#include "tools/mediacheck/text/languages.h"
#include "tools/mediacheck/text/text_encoding.h"
#include "tools/mediacheck/text/wording.h"

// What the set fixtures are made from: the kit, the stub installers (32-bit
// and 64-bit) as the product, and the 64-bit twin as another launcher.
inline const std::string kKitDir = MEDIA_KIT_DIR;
// Each path comes from a macro the build defines, and this header does not compile without them.
inline const std::string kStubInstaller = STUB_INSTALLER;
inline const std::string kStubInstaller64 = STUB_INSTALLER_64;
inline const std::string kOtherLauncher = OTHER_LAUNCHER;

// What one in-process run of mediacheck gave: exitStatus stays -1 until Run stores RunMediacheck's
// result, and out and err hold all that was written to the two streams.
struct MediacheckRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

class MediumTest : public ::testing::Test {
public:
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so pattern names the new directory
    // afterwards. Each test thus gets a directory of its own, and every helper below resolves its
    // relative paths against root.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mediacheck-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    // Errors are ignored, so a removal that fails does not turn a passing test into a failing one.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Relative paths with forward slashes.
    void Write(const std::string& relativePath, std::string_view bytes) const
    {
        // Parent folders are made first and an existing file is truncated, so a test can replace
        // any file of the medium with one call.
        std::filesystem::path path = std::filesystem::path(root) / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    void Folder(const std::string& relativePath) const
    {
        std::filesystem::create_directories(std::filesystem::path(root) / relativePath);
    }

    void Remove(const std::string& relativePath) const
    {
        // Removes recursively, and a path that does not exist removes nothing.
        std::filesystem::remove_all(std::filesystem::path(root) / relativePath);
    }

    // A disk-1 medium with a shipped runtime, both installers and the given
    // platform id.
    void AddTypicalMedium(std::string_view platformId = "2000") const
    {
        // The root launcher uses ProgramImage's default machine and so is a PE32 image. The win64
        // installer is given 0x8664, which ProgramImage turns into PE32+.
        Write("setup.exe", ProgramImage());
        Folder("stage/Components/tamvex.jdk");
        Write("install/win32/setup.exe", ProgramImage(0x14C));
        Write("install/win64/setup.exe", ProgramImage(0x8664));
        Write("stage/disk.label", DiskLabel("Tamvex Suite"));
        Write("stage/shiphomeproperties.xml", ShipHomeProperties(platformId, "Microsoft Windows"));
    }

    // Runs mediacheck in this process with the given command line and captures both streams as
    // text.
    MediacheckRun Run(std::vector<std::string> arguments) const
    {
        MediacheckRun run;
        std::ostringstream out;
        std::ostringstream err;
        run.exitStatus = RunMediacheck(arguments, out, err);
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    // Always checks root, whatever folder the caller set. A load error is recorded as a non-fatal
    // failure, and the check still runs on whatever LoadMedium returned.
    Report Check(CheckOptions options = {}) const
    {
        options.folder = root;
        std::string error;
        Medium medium = LoadMedium(root, error);
        EXPECT_EQ(error, "");
        return CheckMedium(medium, options);
    }

    // Options for a single Windows of the given bitness, held as a one-element list, together with
    // the given command-line arguments.
    static CheckOptions Windows(int bits, std::vector<std::string> arguments = {})
    {
        CheckOptions options;
        options.windowsBits = {bits};
        options.arguments = std::move(arguments);
        return options;
    }

    std::string root;
};
