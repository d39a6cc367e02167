// A whole set as it ships, gated as a release gates it
// (mediacheck --strict --kit KIT --ca CA SET): three disks laid out from a
// kit signed by a throwaway authority, each with content files and its
// manifest, then spoilt one way per row.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include "tests/case_name.h"
#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediacheck/tests/manifest_fixture.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/signing.h"
#include "tools/mediaset/mediaset.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;

constexpr std::string_view kLabel = "TamvexKit 12c";

// The kit's setup.exe and notice libraries signed by the signer given (the
// test authority's own by default), with their SHA256SUMS, in folder.
void MakeSignedKit(const std::string& folder, const std::string& certificate = {})
{
    const signing::Authority& authority = signing::TestAuthority();
    std::string sums;
    std::vector<std::string> parts = {"setup.exe"};
    for (const fs::directory_entry& library : fs::directory_iterator(kKitDir + "/install"))
        parts.push_back("install/" + library.path().filename().string());
    std::sort(parts.begin(), parts.end());
    fs::create_directories(folder + "/install");
    for (const std::string& part : parts) {
        std::string file = signing::ReadFile(kKitDir + "/" + part);
        std::string made = certificate.empty()
                               ? signing::Signed(file)
                               : signing::SignedWith(file, certificate, authority.folder + "/signer.key");
        signing::WriteFile(folder + "/" + part, made);
        sums += Sha256Hex(made) + "  " + part + "\n";
    }
    signing::WriteFile(folder + "/SHA256SUMS", sums);
}

// A kit signed as a release signs it, made once for the test program; and
// one signed with an expired certificate.
const std::string& SignedKit(bool expired)
{
    static std::string kits[2];
    std::string& kit = kits[expired ? 1 : 0];
    if (kit.empty() && !signing::TestAuthority().folder.empty()) {
        kit = signing::TestAuthority().folder + (expired ? "/expired-kit" : "/signed-kit");
        MakeSignedKit(kit, expired ? signing::ExpiredSignerPem() : std::string());
    }
    return kit;
}

std::string AuthorityPem()
{
    return signing::TestAuthority().folder + "/ca.pem";
}

class ShippedSetTest : public MediumTest {
public:
    void CopyIn(const std::string& from, const std::string& relativePath) const
    {
        fs::path to = fs::path(root) / relativePath;
        fs::create_directories(to.parent_path());
        std::error_code error;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "cannot copy " << from << ": " << error.message();
    }

    // A set of three disks from the kit in root/<set>: the launcher and
    // notice libraries, the data files, a runtime folder, a content file
    // of each disk's own; disk 1 with both installers. The manifests are
    // written last, as mediakit writes them.
    void LayOut(const std::string& kit, const std::string& set = "set", std::string_view content = "content") const
    {
        std::vector<std::string> disks;
        for (int disk = 1; disk <= 3; ++disk) {
            std::string folder = set + "/" + DiskFolderName(disk);
            CopyIn(kit + "/setup.exe", folder + "/setup.exe");
            for (const fs::directory_entry& library : fs::directory_iterator(kit + "/install"))
                CopyIn(library.path().string(), folder + "/install/" + library.path().filename().string());
            Write(folder + "/stage/disk.label", DiskLabelText(disk, kLabel));
            Write(folder + "/stage/shiphomeproperties.xml",
                  ShipHomePropertiesText(kPlatformIdEither, "Microsoft Windows"));
            Folder(folder + "/stage/Components/tamvex.jdk");
            Write(folder + "/stage/Components/part" + std::to_string(disk) + ".jar",
                  std::string(content) + " of disk " + std::to_string(disk));
            if (disk == 1) {
                CopyIn(kStubInstaller, folder + "/install/win32/setup.exe");
                CopyIn(kStubInstaller64, folder + "/install/win64/setup.exe");
            }
            disks.push_back(root + "/" + folder);
        }
        manifest_fixture::WriteManifests(disks, std::string(kLabel));
    }

    // Each disk of the set as a disc image, disk<k>.iso, in root/<images>.
    void MakeImages(const std::string& set, const std::string& images) const
    {
        fs::create_directories(root + "/" + images);
        for (int disk = 1; disk <= 3; ++disk) {
            std::vector<std::string> words = {"/usr/bin/xorriso", "-no_rc", "-report_about", "FAILURE", "-outdev",
                                              "stdio:" + root + "/" + images + "/disk" + std::to_string(disk) + ".iso",
                                              "-joliet", "on", "-rockridge", "off", "-volid",
                                              "TAMVEX_" + std::to_string(disk), "-map",
                                              root + "/" + set + "/" + DiskFolderName(disk), "/"};
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            pid_t child = 0;
            ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xorriso failed";
        }
    }
};

struct ShippedCase {
    const char* name;
    bool signedKit;  // laid out from the signed kit, else from the unsigned build/kit
    std::function<void(const ShippedSetTest&)> spoil;
    // The gate's words after --strict --kit KIT: "SET" and "diskN" name the
    // set's folder and its disks, "CA" the authority, "OTHER-CA" another.
    std::vector<std::string> words;
    int status;
    std::string code;   // a finding the report must hold; empty: none at all
    std::string said;   // what the human report must say; may be empty
};

class ShippedSetGateTest : public ShippedSetTest, public ::testing::WithParamInterface<ShippedCase> {};

TEST_P(ShippedSetGateTest, GivesItsVerdict)
{
    const ShippedCase& c = GetParam();
    std::string kit = c.signedKit ? SignedKit(false) : kKitDir;
    ASSERT_FALSE(kit.empty());
    LayOut(kit);
    c.spoil(*this);

    std::vector<std::string> words = {"--strict", "--kit", kit};
    for (const std::string& word : c.words)
        words.push_back(word == "SET"          ? root + "/set"
                        : word == "IMAGES"     ? root + "/images"
                        : word == "CA"         ? AuthorityPem()
                        : word == "OTHER-CA"   ? signing::OtherAuthorityPem()
                        : word == "UNSIGNED-KIT" ? kKitDir
                        : word.starts_with("disk") ? root + "/set/" + word
                                                   : word);
    MediacheckRun human = Run(words);
    words.push_back("--json");
    MediacheckRun json = Run(words);

    EXPECT_EQ(human.exitStatus, c.status) << human.err << human.out;
    EXPECT_EQ(json.exitStatus, c.status);
    std::optional<JsonValue> report = ParseWholeJson(json.out);
    ASSERT_TRUE(report.has_value()) << json.err << json.out;
    std::string codes;
    auto collect = [&codes](const JsonValue& findings) {
        for (size_t i = 0; i < findings.size(); ++i)
            codes += findings[i]["code"].text() + " ";
    };
    if ((*report)["disks"].size() == 0) {  // one medium
        collect((*report)["failures"]);
        collect((*report)["warnings"]);
    } else {
        for (size_t disk = 0; disk < (*report)["disks"].size(); ++disk) {
            collect((*report)["disks"][disk]["failures"]);
            collect((*report)["disks"][disk]["warnings"]);
        }
        collect((*report)["set"]["failures"]);
        collect((*report)["set"]["warnings"]);
    }
    if (c.code.empty()) {
        EXPECT_EQ(codes, "");
    } else {
        EXPECT_NE((" " + codes).find(" " + c.code + " "), std::string::npos) << codes;
    }
    if (!c.said.empty()) {
        EXPECT_NE(human.out.find(c.said), std::string::npos) << human.out;
    }
}

void Spoil(const ShippedSetTest&) {}

INSTANTIATE_TEST_SUITE_P(
    Sets, ShippedSetGateTest,
    ::testing::Values(
        ShippedCase{"SignedSetPasses", true, Spoil, {"--ca", "CA", "SET"}, 0, "",
                    "Result: PASS: disk 1 starts"},
        ShippedCase{"SignedSetByItsDisksPasses", true, Spoil, {"disk3", "disk1", "disk2"}, 0, "",
                    "Set           disk 2 of 3 of the set \"TamvexKit 12c\" (layout "},
        ShippedCase{"DiskLeftOff", true, Spoil, {"disk1", "disk2"}, 1, "set-disks-missing",
                    "disk 3 was not given"},
        ShippedCase{"LoneLaterDisk", true, Spoil, {"disk2", "--expect-disk", "2"}, 1, "set-disks-missing",
                    "This is disk 2 of 3 of the set \"TamvexKit 12c\" (layout "},
        ShippedCase{"DiskOfAnotherLayout", true,
                    [](const ShippedSetTest& t) {
                        t.LayOut(SignedKit(false), "other", "other content");
                        t.Remove("set/disk3");
                        fs::rename(t.root + "/other/disk3", t.root + "/set/disk3");
                    },
                    {"SET"}, 1, "set-layouts-differ", ""},
        ShippedCase{"ContentFileChanged", true,
                    [](const ShippedSetTest& t) { t.Write("set/disk2/stage/Components/part2.jar", "changed"); },
                    {"SET"}, 1, "manifest-file-changed", "stage/Components/part2.jar is not the file SHA256SUMS lists"},
        ShippedCase{"ContentFileAdded", true,
                    [](const ShippedSetTest& t) { t.Write("set/disk3/stage/Components/extra.jar", "more"); },
                    {"SET"}, 1, "manifest-file-extra", "stage/Components/extra.jar is on the disk but not in SHA256SUMS"},
        ShippedCase{"ContentFileMissing", true,
                    [](const ShippedSetTest& t) { t.Remove("set/disk1/stage/Components/part1.jar"); },
                    {"SET"}, 1, "manifest-file-missing", "SHA256SUMS lists stage/Components/part1.jar"},
        ShippedCase{"ManifestMissing", true, [](const ShippedSetTest& t) { t.Remove("set/disk2/SHA256SUMS"); },
                    {"SET"}, 1, "manifest-missing", "Set           no SHA256SUMS: not known"},
        ShippedCase{"ManifestMalformed", true,
                    [](const ShippedSetTest& t) { t.Write("set/disk2/SHA256SUMS", "# TamvexKit installation set\n"); },
                    {"SET"}, 1, "manifest-malformed", ""},
        ShippedCase{"ManifestOfAnotherDisk", true,
                    [](const ShippedSetTest& t) {
                        t.Write("set/disk3/stage/disk.label", DiskLabelText(2, kLabel));
                    },
                    {"disk3", "--expect-disk", "2"}, 1, "manifest-disk-differs", ""},
        ShippedCase{"Unsigned", false, Spoil, {"SET"}, 1, "unsigned", "[unsigned] setup.exe, "},
        ShippedCase{"UnsignedAllowedForADryRun", false, Spoil, {"--allow-unsigned", "SET"}, 0, "",
                    "Result: PASS (unsigned allowed: a dry run): "},
        ShippedCase{"SignedByAnotherAuthority", true, Spoil, {"--ca", "OTHER-CA", "SET"}, 1, "signature-untrusted",
                    "not vouched for by the authority CN=Another test CA"},
        ShippedCase{"SignedSetAgainstTheUnsignedKit", true, Spoil, {"--kit", "UNSIGNED-KIT", "SET"}, 1,
                    "kit-launcher-differs",
                    "The disk's copy is signed and the kit's is not: give the signed kit (--kit) the set was laid out "
                    "from."},
        ShippedCase{"DiskOneWithoutARuntime", true,
                    [](const ShippedSetTest& t) { t.Remove("set/disk1/stage/Components/tamvex.jdk"); }, {"SET"}, 1,
                    "disk-1-not-started",
                    "Ship a Java runtime on disk 1 (mediakit --runtime, into stage\\Components\\tamvex.jdk), or users "
                    "must start setup.exe with -jreLoc and the folder of a Java runtime."},
        ShippedCase{"ImagesOfTheSetPass", true,
                    [](const ShippedSetTest& t) { t.MakeImages("set", "images"); }, {"--ca", "CA", "IMAGES"}, 0, "",
                    "Result: PASS"},
        ShippedCase{"ImageWithAChangedFile", true,
                    [](const ShippedSetTest& t) {
                        t.Write("set/disk2/stage/Components/part2.jar", "changed");
                        t.MakeImages("set", "images");
                    },
                    {"IMAGES"}, 1, "manifest-file-changed", ""}),
    case_name::ByName{});

// A signer whose certificate has expired is refused with --ca, as Windows
// refuses it without a time stamp; without --ca its validity is not asked.
TEST_F(ShippedSetTest, ExpiredSignerFailsWithTheAuthority)
{
    const std::string& kit = SignedKit(true);
    ASSERT_FALSE(kit.empty());
    LayOut(kit);

    MediacheckRun withAuthority = Run({"--strict", "--kit", kit, "--ca", AuthorityPem(), root + "/set"});
    MediacheckRun without = Run({"--strict", "--kit", kit, root + "/set"});

    EXPECT_EQ(withAuthority.exitStatus, 1) << withAuthority.out;
    EXPECT_NE(withAuthority.out.find("[signature-expired] setup.exe is signed by CN=Expired test signer"),
              std::string::npos)
        << withAuthority.out;
    EXPECT_EQ(without.exitStatus, 0) << without.out;
}

// A set's folder stands for several disks: where one disk is asked for,
// the gate says to name it, or to check the set.
TEST_F(ShippedSetTest, SetFolderWhereOneDiskIsExpected)
{
    LayOut(kKitDir);

    MediacheckRun run = Run({root + "/set", "--expect-disk", "2"});

    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(root + "/set is a set's folder, not a disk: name the disk"), std::string::npos) << run.err;
}

// --ca takes an authority's certificate; anything else is a usage error.
TEST_F(ShippedSetTest, AuthorityThatIsNoCertificate)
{
    LayOut(kKitDir);
    Write("not-a-ca.pem", "hello");

    MediacheckRun run = Run({"--strict", "--ca", root + "/not-a-ca.pem", root + "/set"});

    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("--ca takes a PEM certificate of an authority"), std::string::npos) << run.err;
}

}  // namespace
