// Authenticode signatures checked as Windows checks them: files signed by
// osslsigncode, then changed one way each.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#include "tests/case_name.h"
#include "tools/mediacheck/readers/authenticode.h"
#include "tools/mediacheck/tests/json_reader.h"
#include "tools/mediacheck/tests/medium_fixture.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tools/mediacheck/tests/signing.h"
#include "tools/mediaset/mediaset.h"

namespace {

using case_name::PrintTo;

// Where a PE file's fields sit, from its own headers.
size_t PeOffset(const std::string& file)
{
    // Reads the little-endian 16-bit value at 0x3C, the DOS header's pointer to the PE signature.
    // Only the low two bytes of that 32-bit field are taken, so the PE header must start below 64
    // KiB.
    return static_cast<unsigned char>(file[0x3C]) | static_cast<unsigned char>(file[0x3D]) << 8;
}

bool IsPe32Plus(const std::string& file)
{
    // The optional header begins 24 bytes past the signature: 4 signature bytes plus the 20-byte
    // file header. Its magic 0x20B, stored as 0x0B then 0x02, marks PE32+.
    return file[PeOffset(file) + 24] == 0x0B && file[PeOffset(file) + 25] == 0x02;
}

size_t CertificateEntry(const std::string& file)
{
    // Data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one. Each
    // entry is 8 bytes, and the certificate table is entry 4. Example: with the PE header at 0x80
    // in a PE32 file, the entry sits at 0x80 + 24 + 96 + 32 = 0x118.
    return PeOffset(file) + 24 + (IsPe32Plus(file) ? 112 : 96) + 8 * 4;
}

uint32_t Get32(const std::string& file, size_t at)
{
    // Assembles four bytes little-endian. There is no bounds check, so at + 4 must lie within the
    // file.
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    return value;
}

uint32_t TableOffset(const std::string& file)
{
    // Unlike the other directories, the certificate table's address is a file offset, not an
    // address in memory.
    return Get32(file, CertificateEntry(file));
}

uint32_t TableSize(const std::string& file)
{
    // The size of the whole table, which may run past the entry's own length.
    return Get32(file, CertificateEntry(file) + 4);
}

std::string Flipped(std::string file, size_t at)
{
    // XOR with 0x01 flips the lowest bit, so the byte always changes while the length stays the
    // same. The file is taken by value, so the caller's copy is untouched.
    file[at] = static_cast<char>(file[at] ^ 0x01);
    return file;
}

// The PKCS#7 blob of the first certificate entry.
std::string_view Blob(const std::string& file)
{
    // Each table entry starts with an 8-byte header: a 4-byte length that counts the header, a
    // 2-byte revision and a 2-byte certificate type. The blob is that length minus 8, starting
    // right after the header.
    return std::string_view(file).substr(TableOffset(file) + 8, Get32(file, TableOffset(file)) - 8);
}

// A byte inside the last DER element of the blob that begins with header:
// for "\x04\x82\x01\x00", the signer's 2048-bit RSA signature.
size_t InsideLast(const std::string& file, std::string_view header)
{
    // rfind takes the last match, so earlier bytes equal to header, for instance inside the
    // certificates, are passed over.
    size_t at = Blob(file).rfind(header);
    // A miss is recorded as a test failure, but the function still returns.
    EXPECT_NE(at, std::string_view::npos);
    // Turns the blob position into a file offset: the table offset, plus the 8-byte entry header,
    // plus the match, plus the header's length, and then 10 bytes further into the element's
    // content.
    return TableOffset(file) + 8 + at + header.size() + 10;
}

// A byte of the digest the signature carries: the first OCTET STRING of 32
// bytes after the SHA-256 algorithm's identifier and its NULL parameters.
size_t InsideSignedDigest(const std::string& file)
{
    // The pattern holds a zero byte, so its length comes from sizeof minus the terminating NUL
    // rather than from a C-string length.
    static constexpr char kSha256Digest[] = "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20";
    size_t at = Blob(file).find(std::string_view(kSha256Digest, sizeof kSha256Digest - 1));
    EXPECT_NE(at, std::string_view::npos);
    // The offset lands 5 bytes into the 32-byte digest, so the flip changes the digest value, not
    // the encoding around it.
    return TableOffset(file) + 8 + at + sizeof kSha256Digest - 1 + 5;
}

std::string WithTable(std::string file, uint32_t offset, uint32_t size)
{
    // Only the directory entry is rewritten. The bytes and the entry's own length are left alone,
    // so callers append or cut bytes themselves.
    pe_builder::Put32(file, CertificateEntry(file), offset);
    pe_builder::Put32(file, CertificateEntry(file) + 4, size);
    return file;
}

std::string KitLauncher()
{
    std::string file = signing::ReadFile(std::string(MEDIA_KIT_DIR) + "/setup.exe");
    // An empty result fails this expectation here and the ASSERT in the test, rather than being
    // checked as a file.
    EXPECT_FALSE(file.empty()) << "no kit launcher: build the Windows trees with scripts/build";
    return file;
}

// Two unsigned libraries carrying the same string 1. The true argument builds the second as PE32+,
// so the cases cover both header layouts.
const std::string kLibrary = LibraryWithString1(u"Please insert disk %s.");
const std::string kLibrary64 = ResourceLibrary({StringBlock{1, 0x0409, {u"", u"Please insert disk %s."}}}, true);

struct SignatureCase {
    const char* name;
    std::function<std::string()> file;
    SignatureStatus status;
    std::string_view problem;  // a part of the problem told
    // Empty for statuses that carry no finding code.
    std::string_view code = "";  // the finding code, where the status has one
    // When true, SHA-1 signatures are let through. MD5 is refused either way.
    bool allowSha1 = false;
};

// The last section of the file made to reach its end: its raw data then
// holds the certificate table.
std::string LastSectionOverTable(std::string file)
{
    size_t pe = PeOffset(file);
    // NumberOfSections is at pe + 6 and SizeOfOptionalHeader at pe + 20, both little-endian 16-bit
    // values.
    size_t count = static_cast<unsigned char>(file[pe + 6]) | static_cast<unsigned char>(file[pe + 7]) << 8;
    size_t optionalSize = static_cast<unsigned char>(file[pe + 20]) | static_cast<unsigned char>(file[pe + 21]) << 8;
    // Section headers follow the optional header at 40 bytes each. last is the header of section
    // count - 1, so the file needs at least one section.
    size_t last = pe + 24 + optionalSize + 40 * (count - 1);
    // At offset 16 of a section header is SizeOfRawData, and at 20 PointerToRawData. The size is
    // set so the raw data runs from its start to the end of the file, taking in the table that
    // signing appended.
    pe_builder::Put32(file, last + 16, static_cast<uint32_t>(file.size() - Get32(file, last + 20)));
    return file;
}

signing::Craft Crafted(void (*change)(signing::Craft&))
{
    // Starts from a default Craft and applies one change. The captureless lambdas in the cases
    // convert to this function pointer, while {} passed to Resigned keeps every default.
    signing::Craft craft;
    change(craft);
    return craft;
}

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, ChecksTheDigestAndTheSignature)
{
    // Each case builds its file afresh, so no change leaks into another case.
    std::string file = GetParam().file();
    ASSERT_FALSE(file.empty());

    SignatureRules rules{GetParam().allowSha1, {}};
    SignatureCheck check = CheckSignatureOfBytes(file, rules);

    // Statuses are compared by name so a failure prints readable words.
    EXPECT_EQ(SignatureStatusName(check.status), SignatureStatusName(GetParam().status)) << check.problem;
    EXPECT_NE(check.problem.find(GetParam().problem), std::string::npos) << check.problem;
    EXPECT_EQ(check.code, GetParam().code) << check.problem;
    // These statuses are reached only once the signature was read far enough to name a signer.
    // Unreadable and Unsigned must leave signer empty, and Refused is not checked.
    bool signatureRead = check.status == SignatureStatus::Intact || check.status == SignatureStatus::DigestMismatch ||
                         check.status == SignatureStatus::SignatureBroken;
    if (check.status != SignatureStatus::Refused) {
        EXPECT_EQ(check.signer, signatureRead ? std::string(signing::kSignerSubject) : std::string());
    }
    // Problem text must be present exactly when the status is neither Intact nor Unsigned.
    EXPECT_EQ(check.problem.empty(), check.status == SignatureStatus::Intact ||
                                         check.status == SignatureStatus::Unsigned);
    // The documentation explains the code.
    if (!check.code.empty()) {
        // The code must appear as a table cell "| `code` |" in the findings document.
        EXPECT_NE(signing::ReadFile(FINDINGS_DOC).find("| `" + std::string(check.code) + "` |"), std::string::npos)
            << check.code;
    }

    // Read from disk as a stream, the same.
    std::string path = ::testing::TempDir() + "signature-" + GetParam().name;
    signing::WriteFile(path, file);
    SignatureCheck streamed = CheckFileSignature(path, rules);
    std::remove(path.c_str());
    EXPECT_EQ(streamed.status, check.status);
    EXPECT_EQ(streamed.problem, check.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SignatureTest,
    ::testing::Values(
        SignatureCase{"Intact", [] { return signing::Signed(kLibrary); }, SignatureStatus::Intact, ""},
        // SHA-1 only where asked for.
        SignatureCase{"IntactSha1Allowed", [] { return signing::Signed(kLibrary, "sha1"); }, SignatureStatus::Intact, "",
                      "", true},
        SignatureCase{"Sha1Refused", [] { return signing::Signed(kLibrary, "sha1"); }, SignatureStatus::Refused,
                      "SHA-1", "signature-weak-digest"},
        SignatureCase{"KitLauncherIntact", [] { return signing::Signed(KitLauncher()); }, SignatureStatus::Intact,
                      ""},
        // A file whose size is no multiple of eight is padded before its
        // table: the padding is signed too.
        SignatureCase{"OddSizeIntact", [] { return signing::Signed(kLibrary + "tail"); }, SignatureStatus::Intact,
                      ""},
        // The checksum is left out of the digest: a tool may set it after signing.
        SignatureCase{"ChecksumChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // Offset 64 of the optional header is CheckSum.
                          pe_builder::Put32(file, PeOffset(file) + 24 + 64, 0x12345678);
                          return file;
                      },
                      SignatureStatus::Intact, ""},
        // PE32+ keeps its directories 16 bytes further on.
        SignatureCase{"Pe32PlusChecksumChanged",
                      [] {
                          // CheckSum comes before the fields that grow in PE32+, so it sits at the
                          // same offset 64 there too.
                          std::string file = signing::Signed(kLibrary64);
                          pe_builder::Put32(file, PeOffset(file) + 24 + 64, 0x12345678);
                          return file;
                      },
                      SignatureStatus::Intact, ""},
        SignatureCase{"Pe32PlusSectionByteChanged", [] { return Flipped(signing::Signed(kLibrary64), 0x200 + 0x50); },
                      SignatureStatus::DigestMismatch, "changed after signing", "signature-digest-mismatch"},
        SignatureCase{"SectionByteChanged", [] { return Flipped(signing::Signed(kLibrary), 0x200 + 0x50); },
                      SignatureStatus::DigestMismatch, "changed after signing", "signature-digest-mismatch"},
        SignatureCase{"HeaderByteChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, PeOffset(file) + 8);  // the time stamp
                      },
                      SignatureStatus::DigestMismatch, "SHA-256 digest is not the one signed", "signature-digest-mismatch"},
        SignatureCase{"KitLauncherCodeChanged",
                      [] {
                          std::string file = signing::Signed(KitLauncher());
                          return Flipped(file, 0x400 + 0x100);  // in .text
                      },
                      SignatureStatus::DigestMismatch, "changed after signing", "signature-digest-mismatch"},
        SignatureCase{"Sha1SectionByteChanged", [] { return Flipped(signing::Signed(kLibrary, "sha1"), 0x210); },
                      SignatureStatus::DigestMismatch, "SHA-1 digest", "signature-digest-mismatch", true},
        // The table must end the file: bytes after it are in no digest.
        SignatureCase{"ByteAppendedAfterTable", [] { return signing::Signed(kLibrary) + "x"; },
                      SignatureStatus::Refused, "before the end of the file", "signature-table-misplaced"},
        // Bytes inside the table but after the signature: no digest covers
        // them. At most seven zeros pad it.
        SignatureCase{"BytesAfterSignatureInTable",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // TableOffset and TableSize come from the unchanged headers. The table
                          // grows by 8 to take in the appended bytes, but the entry's length
                          // stays, so those bytes sit in the table past the entry.
                          return WithTable(file + std::string(8, 'x'), TableOffset(file), TableSize(file) + 8);
                      },
                      SignatureStatus::Refused, "after the signature", "signature-table-padding"},
        SignatureCase{"FortyBytesInTheEntryAfterSignature",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          file += std::string(40, 'x');
                          // Here the entry's length grows by 40 as well, so the bytes sit inside
                          // the entry, after the DER blob.
                          pe_builder::Put32(file, TableOffset(file), Get32(file, TableOffset(file)) + 40);
                          return WithTable(file, TableOffset(file), TableSize(file) + 40);
                      },
                      SignatureStatus::Refused, "after the signature", "signature-table-padding"},
        SignatureCase{"EightZerosAfterSignature",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // Eight zeros, one more than padding may hold.
                          return WithTable(file + std::string(8, '\0'), TableOffset(file), TableSize(file) + 8);
                      },
                      SignatureStatus::Refused, "at most 7 zero bytes", "signature-table-padding"},
        // A section's raw data over the table: the digest would leave the
        // bytes the table covers out (the launcher's last section, .reloc).
        SignatureCase{"TableInsideLastSection",
                      [] { return LastSectionOverTable(signing::Signed(KitLauncher())); }, SignatureStatus::Refused,
                      "lies within the raw data of section", "signature-table-misplaced"},
        // Signatures made otherwise than a release makes them.
        SignatureCase{"ResignedAsARelease", [] { return signing::Resigned(signing::Signed(kLibrary), {}); },
                      SignatureStatus::Intact, ""},
        SignatureCase{"TwoSigners",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.signers = 2; }));
                      },
                      SignatureStatus::Refused, "2 signers", "signature-signer-count"},
        SignatureCase{"Md5Signer",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.signerDigest = EVP_md5; }));
                      },
                      SignatureStatus::Refused, "MD5", "signature-weak-digest"},
        // Not even where SHA-1 is allowed.
        SignatureCase{"Md5SignerSha1Allowed",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.signerDigest = EVP_md5; }));
                      },
                      SignatureStatus::Refused, "MD5", "signature-weak-digest", true},
        SignatureCase{"Sha1FileDigestUnderSha256Signer",
                      [] { return signing::Resigned(signing::Signed(kLibrary, "sha1"), {}); },
                      SignatureStatus::Refused, "the file's digest is taken with SHA-1", "signature-weak-digest"},
        SignatureCase{"Sha1SignerOverSha256FileDigest",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.signerDigest = EVP_sha1; }));
                      },
                      SignatureStatus::Refused, "the signer's digest is taken with SHA-1", "signature-weak-digest"},
        SignatureCase{"NoSignedAttributes",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.signedAttributes = false; }));
                      },
                      SignatureStatus::Refused, "signs no attributes", "signature-no-signed-attributes"},
        SignatureCase{"DataContentType",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.dataContentType = true; }));
                      },
                      SignatureStatus::Refused, "1.2.840.113549.1.7.1", "signature-content-type"},
        SignatureCase{"NestedSignature",
                      [] {
                          return signing::Resigned(signing::Signed(kLibrary),
                                                   Crafted([](signing::Craft& c) { c.nested = true; }));
                      },
                      SignatureStatus::Refused, "nested signature", "signature-nested"},
        SignatureCase{"SignedDigestChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // The signed digest is changed, so it no longer matches the file either.
                          // The case expects the broken signature to be what is named.
                          return Flipped(file, InsideSignedDigest(file));
                      },
                      SignatureStatus::SignatureBroken, "does not verify", "signature-broken"},
        SignatureCase{"SignerSignatureChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, InsideLast(file, std::string_view("\x04\x82\x01\x00", 4)));
                      },
                      SignatureStatus::SignatureBroken, "does not verify", "signature-broken"},
        SignatureCase{"BlobNotDer",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // The first blob byte is flipped, so the outer DER tag is wrong and
                          // nothing parses.
                          return Flipped(file, TableOffset(file) + 8);
                      },
                      SignatureStatus::Unreadable, "no PKCS#7 structure", "signature-unreadable"},
        SignatureCase{"NotPkcs7Type",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // Offset 6 of the entry header is the certificate type.
                          pe_builder::Put16(file, TableOffset(file) + 6, 0x0001);  // an X.509 certificate
                          return file;
                      },
                      SignatureStatus::Unreadable, "not a PKCS#7 signature", "signature-unreadable"},
        SignatureCase{"TableCutShort",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          file.resize(file.size() - 16);
                          // The directory size shrinks with the file, but the entry's length still
                          // claims 16 bytes more than the table now holds.
                          return WithTable(file, TableOffset(file), TableSize(file) - 16);
                      },
                      SignatureStatus::Unreadable, "cut short", "signature-unreadable"},
        SignatureCase{"FileCutShort",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // The directory is unchanged, so the table claims 100 bytes past the new
                          // end of the file.
                          return file.substr(0, file.size() - 100);
                      },
                      SignatureStatus::Unreadable, "reaches past the end of the file", "signature-unreadable"},
        SignatureCase{"TableOutsideTheFile",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // The offset lies within 16 of 2^32, so offset plus size computed in 32
                          // bits would wrap. The case expects it reported past the end.
                          return WithTable(file, 0xFFFFFFF0u, TableSize(file));
                      },
                      SignatureStatus::Unreadable, "reaches past the end of the file", "signature-unreadable"},
        SignatureCase{"TableOverTheHeaders",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // Offset 0x40 points into the file's headers.
                          return WithTable(file, 0x40, TableSize(file));
                      },
                      SignatureStatus::Unreadable, "within the file's headers", "signature-unreadable"},
        SignatureCase{"TableTooLarge",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // Eight bytes over the limit, filled with zeros so the file really holds
                          // them.
                          uint32_t size = kMostCertificateTable + 8;
                          return WithTable(file + std::string(size, '\0'), TableOffset(file), size);
                      },
                      SignatureStatus::Unreadable, "larger than", "signature-unreadable"},
        SignatureCase{"NoSignature", [] { return kLibrary; }, SignatureStatus::Unsigned, ""},
        SignatureCase{"TableOfNoSize",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          // A table of size 0 counts as no signature, although the signed bytes
                          // remain.
                          return WithTable(file, TableOffset(file), 0);
                      },
                      SignatureStatus::Unsigned, ""},
        SignatureCase{"NotAPeFile", [] { return std::string("MZ and some text"); }, SignatureStatus::Unsigned, ""}),
    case_name::ByName{});

// --- a set whose kit was signed ------------------------------------------------

// The kit's launcher and notice libraries by their place on a disk, signed
// as scripts/sign signs them, or as built.
std::map<std::string, std::string> KitFiles(bool signedKit)
{
    // Keys are places relative to a disk's folder, such as "setup.exe" or "install/<name>".
    std::map<std::string, std::string> files;
    std::string kit = MEDIA_KIT_DIR;
    files["setup.exe"] = signing::ReadFile(kit + "/setup.exe");
    for (const std::filesystem::directory_entry& library : std::filesystem::directory_iterator(kit + "/install"))
        files["install/" + library.path().filename().string()] = signing::ReadFile(library.path().string());
    // Each copy is signed in place in the map; the kit on disk is not touched.
    if (signedKit)
        for (auto& [place, bytes] : files)
            bytes = signing::Signed(bytes);
    return files;
}

const std::map<std::string, std::string>& SignedKitFiles()
{
    // A function-local static, built on first use and shared by every signed case. Changes are
    // made to the copies written on disk, never to this map.
    static const std::map<std::string, std::string> files = KitFiles(true);
    return files;
}

struct SignedSetCase {
    const char* name;
    bool signedKit;
    // What happens to a file after signing: its place on the set
    // ("disk2/setup.exe"), and the change.
    std::string place;
    std::function<std::string(const std::string&)> change;
    int status;
    std::string finding;  // "[code] text" the report holds; empty: no signature finding
};

// Lays out a two-disk set from the kit, signed or as built, optionally changes one file on it, and
// checks the set through both the human and the JSON report.
class SignedSetTest : public MediumTest, public ::testing::WithParamInterface<SignedSetCase> {
public:
    // Disks laid out as a release engineer lays them out from the kit.
    void AddDisk(const std::string& folder, int number, const std::map<std::string, std::string>& kit) const
    {
        for (const auto& [place, bytes] : kit)
            Write(folder + "/" + place, bytes);
        // The same label and product name on both disks, so only signatures can tell the disks
        // apart.
        Write(folder + "/stage/disk.label", DiskLabelText(number, "TamvexKit 12c"));
        Write(folder + "/stage/shiphomeproperties.xml", ShipHomePropertiesText(kPlatformIdEither, "Microsoft Windows"));
        Folder(folder + "/stage/Components/tamvex.jdk");
        if (number == 1) {
            // Each installer of its folder's bitness, as the gate wants them.
            std::string installer = signing::ReadFile(STUB_INSTALLER);
            std::string installer64 = signing::ReadFile(STUB_INSTALLER_64);
            // A failure here ends only AddDisk; the test is still marked failed.
            ASSERT_FALSE(installer.empty() || installer64.empty())
                << "no stub installer: build the Windows trees with scripts/build";
            Write(folder + "/install/win32/setup.exe", installer);
            Write(folder + "/install/win64/setup.exe", installer64);
        }
    }
};

TEST_P(SignedSetTest, FailsTheSetWhereASignatureDoesNotHold)
{
    const SignedSetCase& c = GetParam();
    // Binding a const reference to the temporary from KitFiles(false) extends its life to the end
    // of the test body.
    const std::map<std::string, std::string>& kit = c.signedKit ? SignedKitFiles() : KitFiles(false);
    // at throws if the launcher's place is absent, and an empty launcher fails the case before any
    // disk is written.
    ASSERT_FALSE(kit.at("setup.exe").empty());
    AddDisk("disk1", 1, kit);
    AddDisk("disk2", 2, kit);
    // The change is applied to the bytes as written on disk, after both disks are laid out, so
    // only that one copy differs.
    if (c.change)
        Write(c.place, c.change(signing::ReadFile(root + "/" + c.place)));

    // The same tree is checked twice: the human report for the verdict and finding text, the JSON
    // report for each file's signature fields.
    MediacheckRun run = Run({root + "/disk1", root + "/disk2"});
    MediacheckRun json = Run({root + "/disk1", root + "/disk2", "--json"});

    EXPECT_EQ(run.exitStatus, c.status) << run.out;
    // Any signature code counts, so the clean cases must draw none at all.
    size_t found = run.out.find("[signature-");
    if (c.finding.empty()) {
        EXPECT_EQ(found, std::string::npos) << run.out;
    } else {
        EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
        // The documentation explains the code.
        std::string code = c.finding.substr(0, c.finding.find(']') + 1);
        std::string doc = signing::ReadFile(FINDINGS_DOC);
        EXPECT_NE(doc.find("`" + code.substr(1, code.size() - 2) + "`"), std::string::npos) << code;
    }
    // Every other file of every disk says whom it was signed by, and that
    // the signature holds.
    std::optional<JsonValue> report = ParseWholeJson(json.out);
    ASSERT_TRUE(report.has_value()) << json.out;
    auto expect = [&](const JsonValue& signature, std::string place) {
        // The report writes places with backslashes, as the finding texts show, so they are turned
        // into slashes before comparing with c.place.
        std::replace(place.begin(), place.end(), '\\', '/');
        // The changed file is skipped; only the others must read as intact.
        if (place == c.place)
            return;
        if (!c.signedKit) {
            // For a kit as built, every signature must be JSON null.
            EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(signature.value)) << place;
            return;
        }
        EXPECT_EQ(signature["status"].text(), "intact") << place;
        EXPECT_EQ(signature["signer"].text(), signing::kSignerSubject) << place;
    };
    for (size_t disk = 0; disk < 2; ++disk) {
        std::string folder = "disk" + std::to_string(disk + 1) + "/";
        const JsonValue& medium = (*report)["disks"][disk];
        expect(medium["launcherSignature"], folder + "setup.exe");
        // The test expects one library entry per kit file other than the launcher, on each disk.
        ASSERT_EQ(medium["libraries"].size(), kit.size() - 1);
        for (size_t i = 0; i < medium["libraries"].size(); ++i)
            expect(medium["libraries"][i]["signature"], folder + medium["libraries"][i]["path"].text());
    }
}

std::string Flip(const std::string& file, size_t at)
{
    // Returns a changed copy; the string read from disk is not altered.
    return Flipped(file, at);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SignedSetTest,
    ::testing::Values(
        SignedSetCase{"SignedAndIntact", true, "", nullptr, 0, ""},
        SignedSetCase{"NotSigned", false, "", nullptr, 0, ""},
        SignedSetCase{"LauncherChangedAfterSigning", true, "disk2/setup.exe",
                      [](const std::string& file) { return Flip(file, 0x400 + 0x100); }, 1,
                      "[signature-digest-mismatch] setup.exe is signed by CN=Throwaway test signer, O=Tamvex Test, "
                      "but the file's SHA-256 digest is not the one signed"},
        SignedSetCase{"LibraryChangedAfterSigning", true, "disk1/install/setupD.dll",
                      [](const std::string& file) { return Flip(file, 0x400 + 0x10); }, 1,
                      "[signature-digest-mismatch] install\\setupD.dll is signed by"},
        SignedSetCase{"LibrarySignatureChanged", true, "disk2/install/setupF.dll",
                      [](const std::string& file) {
                          return Flip(file, InsideLast(file, std::string_view("\x04\x82\x01\x00", 4)));
                      },
                      1, "[signature-broken] install\\setupF.dll is signed by"},
        SignedSetCase{"LibraryBytesAfterSignature", true, "disk2/install/setupJA.dll",
                      [](const std::string& file) {
                          // Forty bytes are appended and the table grows to cover them, while the
                          // entry's length is left as it was.
                          return WithTable(file + std::string(40, 'x'), TableOffset(file), TableSize(file) + 40);
                      },
                      1, "[signature-table-padding] install\\setupJA.dll is signed by CN=Throwaway test signer"},
        SignedSetCase{"LauncherTableCutShort", true, "disk1/setup.exe",
                      [](const std::string& file) {
                          // The offset and size are read before the cut, which leaves the headers
                          // unchanged. The table shrinks by the 8 bytes dropped, but the entry's
                          // length still claims them.
                          return WithTable(file.substr(0, file.size() - 8), TableOffset(file), TableSize(file) - 8);
                      },
                      1, "[signature-unreadable] setup.exe carries a signature Windows cannot read"}),
    case_name::ByName{});

}  // namespace
