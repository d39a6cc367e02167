// A whole set as it ships, gated as a release gates it
// (mediacheck --strict --kit KIT --ca CA SET): three disks laid out by
// mediakit from a kit signed by a throwaway authority, each with the
// product's files and its manifest, then spoilt one way per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/case_name.h"
#include "tools/mediacheck/mediacheck.h"
#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediacheck/tests/signing.h"
#include "tools/mediakit/tests/kit_fixture.h"
#include "tools/mediaset/disc_image.h"
#include "tools/mediaset/mediaset.h"
#include "tools/mediaset/sha256.h"

namespace fs = std::filesystem;

namespace {

using case_name::PrintTo;
using kit_test::KitRun;
using kit_test::kKitDir;
using kit_test::KitTest;

constexpr std::string_view kSetLabel = "TamvexKit 12c";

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

class ShippedSetTest : public KitTest {
public:
    void Remove(const std::string& relativePath) const { fs::remove_all(fs::path(root) / relativePath); }

    // The product's files of disk k: two file groups of its own, and on
    // disk 1 a product list and a page beside the launcher's part; their
    // bytes marked by tag, so that another tag gives another layout.
    static std::vector<std::pair<std::string, std::string>> ContentOf(int disk, std::string_view tag)
    {
        std::string k = std::to_string(disk);
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* group : {"filegroup1", "filegroup2"})
            files.push_back({"stage/Disk" + k + "/" + group + ".jar",
                             std::string(tag) + ": " + group + " of disk " + k});
        if (disk == 1) {
            files.push_back({"stage/products.xml", "<products tag=\"" + std::string(tag) + "\"/>\n"});
            files.push_back({"doc/index.html", "<html>" + std::string(tag) + "</html>\n"});
        }
        return files;
    }

    // A set of three disks laid out by mediakit from the kit in root/<set>,
    // as a release lays it out: the product's installers and a runtime on
    // disk 1, each disk its content (root/<set>-content/disk<k>); with
    // images, one of each disk in root/images. Whether mediakit laid it out
    // and its check passed.
    bool LayOut(const std::string& kit, const std::string& set = "set", std::string_view tag = "content",
                bool images = false) const
    {
        std::vector<std::string> arguments = {kit,          root + "/" + set,
                                              "--disks",    "3",
                                              "--label",    std::string(kSetLabel),
                                              "--platform", "any",
                                              "--platform-name", "Microsoft Windows",
                                              "--installers", root + "/product",
                                              "--runtime",  root + "/jdk"};
        for (int disk = 1; disk <= 3; ++disk) {
            std::string content = set + "-content/disk" + std::to_string(disk);
            for (const auto& [path, bytes] : ContentOf(disk, tag))
                Write(content + "/" + path, bytes);
            arguments.insert(arguments.end(), {"--content", std::to_string(disk) + "=" + root + "/" + content});
        }
        if (images)
            arguments.insert(arguments.end(), {"--images", root + "/images"});
        KitRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return run.status == 0;
    }

    // One byte of a content file of disk k changed in that disk's image
    // itself, after mediakit made it: the image's manifest still lists it
    // as it was.
    void ChangeInImage(int disk, const std::string& bytes) const
    {
        std::string image = root + "/images/" + ImageFileName(disk);
        std::string held = Read(image);
        size_t at = held.find(bytes);
        ASSERT_NE(at, std::string::npos) << image << " does not hold " << bytes;
        ASSERT_EQ(held.find(bytes, at + 1), std::string::npos) << image << " holds " << bytes << " twice";
        held[at] ^= 0x20;
        std::ofstream(image, std::ios::binary | std::ios::trunc)
            .write(held.data(), static_cast<std::streamsize>(held.size()));
    }

};

struct ShippedCase {
    const char* name;
    bool signedKit;  // laid out from the signed kit, else from the unsigned build/kit
    bool images;     // laid out with mediakit --images too
    std::function<void(const ShippedSetTest&)> spoil;
    // The gate's words after --strict --kit KIT: "SET" and "diskN" name the
    // set's folder and its disks, "IMAGES" the images' folder, "CA" the
    // authority, "OTHER-CA" another.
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
    ASSERT_TRUE(LayOut(kit, "set", "content", c.images));
    c.spoil(*this);
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::string> words = {"--strict", "--kit", kit};
    for (const std::string& word : c.words)
        words.push_back(word == "SET"          ? root + "/set"
                        : word == "IMAGES"     ? root + "/images"
                        : word == "CA"         ? AuthorityPem()
                        : word == "OTHER-CA"   ? signing::OtherAuthorityPem()
                        : word == "UNSIGNED-KIT" ? kKitDir
                        : word.starts_with("disk") ? root + "/set/" + word
                                                   : word);
    KitRun human = Mediacheck(words);
    words.push_back("--json");
    KitRun json = Mediacheck(words);

    EXPECT_EQ(human.status, c.status) << human.err << human.out;
    EXPECT_EQ(json.status, c.status);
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
        ShippedCase{"SignedSetPasses", true, false, Spoil, {"--ca", "CA", "SET"}, 0, "",
                    "Result: PASS: disk 1 starts"},
        ShippedCase{"SignedSetByItsDisksPasses", true, false, Spoil, {"disk3", "disk1", "disk2"}, 0, "",
                    "Set           disk 2 of 3 of the set \"TamvexKit 12c\" (layout "},
        ShippedCase{"DiskLeftOff", true, false, Spoil, {"disk1", "disk2"}, 1, "set-disks-missing",
                    "disk 3 was not given"},
        ShippedCase{"LoneLaterDisk", true, false, Spoil, {"disk2", "--expect-disk", "2"}, 1, "set-disks-missing",
                    "This is disk 2 of 3 of the set \"TamvexKit 12c\" (layout "},
        // Disk 3 of a set laid out with other content, as one left from an
        // earlier build of the release.
        ShippedCase{"DiskOfAnotherLayout", true, false,
                    [](const ShippedSetTest& t) {
                        ASSERT_TRUE(t.LayOut(SignedKit(false), "other", "other content"));
                        t.Remove("set/disk3");
                        fs::rename(t.root + "/other/disk3", t.root + "/set/disk3");
                    },
                    {"SET"}, 1, "set-layouts-differ", ""},
        ShippedCase{"ContentFileChanged", true, false,
                    [](const ShippedSetTest& t) { t.Write("set/disk2/stage/Disk2/filegroup1.jar", "changed"); },
                    {"SET"}, 1, "manifest-file-changed", "stage/Disk2/filegroup1.jar is not the file SHA256SUMS lists"},
        ShippedCase{"ContentFileAdded", true, false,
                    [](const ShippedSetTest& t) { t.Write("set/disk3/stage/Disk3/extra.jar", "more"); },
                    {"SET"}, 1, "manifest-file-extra", "stage/Disk3/extra.jar is on the disk but not in SHA256SUMS"},
        ShippedCase{"ContentFileMissing", true, false,
                    [](const ShippedSetTest& t) { t.Remove("set/disk1/stage/Disk1/filegroup1.jar"); },
                    {"SET"}, 1, "manifest-file-missing", "SHA256SUMS lists stage/Disk1/filegroup1.jar"},
        ShippedCase{"ManifestMissing", true, false, [](const ShippedSetTest& t) { t.Remove("set/disk2/SHA256SUMS"); },
                    {"SET"}, 1, "manifest-missing", "Set           no SHA256SUMS: not known"},
        ShippedCase{"ManifestMalformed", true, false,
                    [](const ShippedSetTest& t) { t.Write("set/disk2/SHA256SUMS", "# TamvexKit installation set\n"); },
                    {"SET"}, 1, "manifest-malformed", ""},
        ShippedCase{"ManifestOfAnotherDisk", true, false,
                    [](const ShippedSetTest& t) {
                        t.Write("set/disk3/stage/disk.label", DiskLabelText(2, kSetLabel));
                    },
                    {"disk3", "--expect-disk", "2"}, 1, "manifest-disk-differs", ""},
        ShippedCase{"Unsigned", false, false, Spoil, {"SET"}, 1, "unsigned", "[unsigned] setup.exe, "},
        ShippedCase{"UnsignedAllowedForADryRun", false, false, Spoil, {"--allow-unsigned", "SET"}, 0, "",
                    "Result: PASS (unsigned allowed: a dry run): "},
        ShippedCase{"SignedByAnotherAuthority", true, false, Spoil, {"--ca", "OTHER-CA", "SET"}, 1,
                    "signature-untrusted", "not vouched for by the authority CN=Another test CA"},
        ShippedCase{"SignedSetAgainstTheUnsignedKit", true, false, Spoil, {"--kit", "UNSIGNED-KIT", "SET"}, 1,
                    "kit-launcher-differs",
                    "The disk's copy is signed and the kit's is not: give the signed kit (--kit) the set was laid out "
                    "from."},
        ShippedCase{"DiskOneWithoutARuntime", true, false,
                    [](const ShippedSetTest& t) { t.Remove("set/disk1/stage/Components/tamvex.jdk"); }, {"SET"}, 1,
                    "disk-1-not-started",
                    "Ship a Java runtime on disk 1 (mediakit --runtime, into stage\\Components\\tamvex.jdk), or users "
                    "must start setup.exe with -jreLoc and the folder of a Java runtime."},
        ShippedCase{"ImagesOfTheSetPass", true, true, Spoil, {"--ca", "CA", "IMAGES"}, 0, "", "Result: PASS"},
        ShippedCase{"ImageWithAChangedFile", true, true,
                    [](const ShippedSetTest& t) { t.ChangeInImage(2, "content: filegroup1 of disk 2"); },
                    {"IMAGES"}, 1, "manifest-file-changed", ""}),
    case_name::ByName{});

// A signer whose certificate has expired is refused with --ca, as Windows
// refuses it without a time stamp; without --ca its validity is not asked.
TEST_F(ShippedSetTest, ExpiredSignerFailsWithTheAuthority)
{
    const std::string& kit = SignedKit(true);
    ASSERT_FALSE(kit.empty());
    ASSERT_TRUE(LayOut(kit));

    KitRun withAuthority = Mediacheck({"--strict", "--kit", kit, "--ca", AuthorityPem(), root + "/set"});
    KitRun without = Mediacheck({"--strict", "--kit", kit, root + "/set"});

    EXPECT_EQ(withAuthority.status, 1) << withAuthority.out;
    EXPECT_NE(withAuthority.out.find("[signature-expired] setup.exe is signed by CN=Expired test signer"),
              std::string::npos)
        << withAuthority.out;
    EXPECT_EQ(without.status, 0) << without.out;
}

// A set's folder stands for several disks: where one disk is asked for,
// the gate says to name it, or to check the set.
TEST_F(ShippedSetTest, SetFolderWhereOneDiskIsExpected)
{
    ASSERT_TRUE(LayOut(kKitDir));

    KitRun run = Mediacheck({root + "/set", "--expect-disk", "2"});

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(root + "/set is a set's folder, not a disk: name the disk"), std::string::npos) << run.err;
}

// --ca takes an authority's certificate; anything else is a usage error.
TEST_F(ShippedSetTest, AuthorityThatIsNoCertificate)
{
    ASSERT_TRUE(LayOut(kKitDir));
    Write("not-a-ca.pem", "hello");

    KitRun run = Mediacheck({"--strict", "--ca", root + "/not-a-ca.pem", root + "/set"});

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--ca takes a PEM certificate of an authority"), std::string::npos) << run.err;
}

}  // namespace
