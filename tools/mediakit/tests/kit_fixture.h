// The fixture of mediakit's tests: a folder of the test's own with the
// product's installers (the stub installer) and a runtime, the arguments of
// a whole set, and a run of mediakit in the test's process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mediacheck/checks/disk.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediacheck/checks/set.h"
#include "tools/mediacheck/medium/medium.h"
#include "tools/mediakit/mediakit.h"
#include "tools/mediaset/mediaset.h"

namespace kit_test {

namespace fs = std::filesystem;

inline const std::string kKitDir = MEDIA_KIT_DIR;
inline const std::string kStubInstaller = STUB_INSTALLER;
inline const std::string kStubInstaller64 = STUB_INSTALLER_64;

inline constexpr std::string_view kLabel = "TamvexKit 12c (disk set)";
inline constexpr std::string_view kName = "Microsoft Windows x64 (64-bit)";

struct KitRun {
    int status = -1;
    std::string out;
    std::string err;
};

class KitTest : public ::testing::Test {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "mediakit-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        out = root + "/set";
        // The product's installers and a runtime, as a release engineer has them.
        for (const char* flavour : {"win32", "win64"}) {
            fs::create_directories(root + "/product/" + flavour);
            std::error_code error;
            const std::string& stub = flavour == std::string("win32") ? kStubInstaller : kStubInstaller64;
            fs::copy_file(stub, root + "/product/" + flavour + "/setup.exe", error);
            ASSERT_FALSE(error) << "cannot copy " << stub << " (build the Windows trees with scripts/build)";
        }
        Write("jdk/bin/java.exe", "MZ runtime");
        Write("jdk/release", "JAVA_VERSION=\"1.8\"\n");
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void Write(const std::string& relativePath, std::string_view bytes) const
    {
        fs::path path = fs::path(root) / relativePath;
        fs::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string Read(const std::string& path) const
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // The arguments of a set with everything given; changes replace the
    // value after an option, or add options.
    std::vector<std::string> Arguments(int disks = 2, std::string_view platform = "any") const
    {
        return {kKitDir,          out,
                "--disks",        std::to_string(disks),
                "--label",        std::string(kLabel),
                "--platform",     std::string(platform),
                "--platform-name", std::string(kName),
                "--installers",   root + "/product",
                "--runtime",      root + "/jdk"};
    }

    static KitRun Run(const std::vector<std::string>& arguments)
    {
        return RunTool(RunMediakit, arguments);
    }

    // mediacheck run in the test's process.
    static KitRun Mediacheck(const std::vector<std::string>& arguments)
    {
        return RunTool(RunMediacheck, arguments);
    }

    template <typename Tool>
    static KitRun RunTool(Tool tool, const std::vector<std::string>& arguments)
    {
        KitRun run;
        std::ostringstream outText;
        std::ostringstream errText;
        run.status = tool(arguments, outText, errText);
        run.out = outText.str();
        run.err = errText.str();
        return run;
    }

    // One disk read back by mediacheck on both Windows, as the disk it must be.
    Report CheckDisk(int disk) const
    {
        std::string error;
        Medium medium = LoadMedium(out + "/" + DiskFolderName(disk), error);
        EXPECT_EQ(error, "");
        CheckOptions options;
        options.folder = medium.folder;
        options.expectedDisk = disk;
        Report report = CheckMedium(medium, options);
        // Read back alone on purpose: that the other disks were not given
        // is no finding about this one.
        std::erase_if(report.warnings, [](const Finding& finding) { return finding.code == "set-disks-missing"; });
        return report;
    }

    std::string root;
    std::string out;
};

// Everything below a folder, links not followed: each path with what it is
// and holds, so that two snapshots are equal only when nothing was written.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code code;
    for (fs::recursive_directory_iterator walk(folder, code); !code && walk != fs::recursive_directory_iterator();
         walk.increment(code)) {
        std::string& entry = entries[walk->path().lexically_relative(folder).generic_string()];
        fs::file_type type = walk->symlink_status(code).type();
        if (type == fs::file_type::symlink) {
            entry = "link to " + fs::read_symlink(walk->path(), code).string();
        } else if (type == fs::file_type::regular) {
            std::ifstream file(walk->path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            entry = "file " + bytes.str();
        } else {
            entry = type == fs::file_type::directory ? "folder" : "other";
        }
    }
    return entries;
}

inline std::vector<std::string> With(std::vector<std::string> arguments, const std::string& option, const std::string& value)
{
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) {
            arguments[i + 1] = value;
            return arguments;
        }
    arguments.push_back(option);
    arguments.push_back(value);
    return arguments;
}

inline std::vector<std::string> Without(std::vector<std::string> arguments, const std::string& option)
{
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) {
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    return arguments;
}

}  // namespace kit_test
