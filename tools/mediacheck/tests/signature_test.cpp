// Authenticode signatures checked as Windows checks them: files signed by
// osslsigncode, then changed one way each.
#include <gtest/gtest.h>

#include <functional>

#include "tests/case_name.h"
#include "tools/mediacheck/authenticode.h"
#include "tools/mediacheck/tests/pe_builder.h"
#include "tools/mediacheck/tests/signing.h"

namespace {

using case_name::PrintTo;

// Where a PE file's fields sit, from its own headers.
size_t PeOffset(const std::string& file)
{
    return static_cast<unsigned char>(file[0x3C]) | static_cast<unsigned char>(file[0x3D]) << 8;
}

bool IsPe32Plus(const std::string& file)
{
    return file[PeOffset(file) + 24] == 0x0B && file[PeOffset(file) + 25] == 0x02;
}

size_t CertificateEntry(const std::string& file)
{
    return PeOffset(file) + 24 + (IsPe32Plus(file) ? 112 : 96) + 8 * 4;
}

uint32_t Get32(const std::string& file, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    return value;
}

uint32_t TableOffset(const std::string& file)
{
    return Get32(file, CertificateEntry(file));
}

uint32_t TableSize(const std::string& file)
{
    return Get32(file, CertificateEntry(file) + 4);
}

std::string Flipped(std::string file, size_t at)
{
    file[at] = static_cast<char>(file[at] ^ 0x01);
    return file;
}

// The PKCS#7 blob of the first certificate entry.
std::string_view Blob(const std::string& file)
{
    return std::string_view(file).substr(TableOffset(file) + 8, Get32(file, TableOffset(file)) - 8);
}

// A byte inside the last DER element of the blob that begins with header:
// for "\x04\x82\x01\x00", the signer's 2048-bit RSA signature.
size_t InsideLast(const std::string& file, std::string_view header)
{
    size_t at = Blob(file).rfind(header);
    EXPECT_NE(at, std::string_view::npos);
    return TableOffset(file) + 8 + at + header.size() + 10;
}

// A byte of the digest the signature carries: the first OCTET STRING of 32
// bytes after the SHA-256 algorithm's identifier and its NULL parameters.
size_t InsideSignedDigest(const std::string& file)
{
    static constexpr char kSha256Digest[] = "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20";
    size_t at = Blob(file).find(std::string_view(kSha256Digest, sizeof kSha256Digest - 1));
    EXPECT_NE(at, std::string_view::npos);
    return TableOffset(file) + 8 + at + sizeof kSha256Digest - 1 + 5;
}

std::string WithTable(std::string file, uint32_t offset, uint32_t size)
{
    pe_builder::Put32(file, CertificateEntry(file), offset);
    pe_builder::Put32(file, CertificateEntry(file) + 4, size);
    return file;
}

std::string KitLauncher()
{
    std::string file = signing::ReadFile(std::string(MEDIA_KIT_DIR) + "/setup.exe");
    EXPECT_FALSE(file.empty()) << "no kit launcher: build the Windows trees with scripts/build";
    return file;
}

const std::string kLibrary = LibraryWithString1(u"Please insert disk %s.");

struct SignatureCase {
    const char* name;
    std::function<std::string()> file;
    SignatureStatus status;
    std::string_view problem;  // a part of the problem told
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, ChecksTheDigestAndTheSignature)
{
    std::string file = GetParam().file();
    ASSERT_FALSE(file.empty());

    SignatureCheck check = CheckSignatureOfBytes(file);

    EXPECT_EQ(SignatureStatusName(check.status), SignatureStatusName(GetParam().status)) << check.problem;
    EXPECT_NE(check.problem.find(GetParam().problem), std::string::npos) << check.problem;
    bool signatureRead = check.status == SignatureStatus::Intact || check.status == SignatureStatus::DigestMismatch ||
                         check.status == SignatureStatus::SignatureBroken;
    EXPECT_EQ(check.signer, signatureRead ? std::string(signing::kSignerSubject) : std::string());
    EXPECT_EQ(check.problem.empty(), check.status == SignatureStatus::Intact ||
                                         check.status == SignatureStatus::Unsigned);

    // Read from disk as a stream, the same.
    std::string path = ::testing::TempDir() + "signature-" + GetParam().name;
    signing::WriteFile(path, file);
    SignatureCheck streamed = CheckFileSignature(path);
    std::remove(path.c_str());
    EXPECT_EQ(streamed.status, check.status);
    EXPECT_EQ(streamed.problem, check.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SignatureTest,
    ::testing::Values(
        SignatureCase{"Intact", [] { return signing::Signed(kLibrary); }, SignatureStatus::Intact, ""},
        SignatureCase{"IntactSha1", [] { return signing::Signed(kLibrary, "sha1"); }, SignatureStatus::Intact, ""},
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
                          pe_builder::Put32(file, PeOffset(file) + 24 + 64, 0x12345678);
                          return file;
                      },
                      SignatureStatus::Intact, ""},
        SignatureCase{"SectionByteChanged", [] { return Flipped(signing::Signed(kLibrary), 0x200 + 0x50); },
                      SignatureStatus::DigestMismatch, "changed after signing"},
        SignatureCase{"HeaderByteChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, PeOffset(file) + 8);  // the time stamp
                      },
                      SignatureStatus::DigestMismatch, "SHA-256 digest is not the one signed"},
        SignatureCase{"KitLauncherCodeChanged",
                      [] {
                          std::string file = signing::Signed(KitLauncher());
                          return Flipped(file, 0x400 + 0x100);  // in .text
                      },
                      SignatureStatus::DigestMismatch, "changed after signing"},
        SignatureCase{"Sha1SectionByteChanged", [] { return Flipped(signing::Signed(kLibrary, "sha1"), 0x210); },
                      SignatureStatus::DigestMismatch, "SHA-1 digest"},
        SignatureCase{"ByteAppendedAfterTable", [] { return signing::Signed(kLibrary) + "x"; },
                      SignatureStatus::DigestMismatch, "changed after signing"},
        // Bytes inside the table but after the signature: no digest covers them.
        SignatureCase{"BytesAfterSignatureInTable",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return WithTable(file + std::string(8, 'x'), TableOffset(file), TableSize(file) + 8);
                      },
                      SignatureStatus::DigestMismatch, "holds bytes after the signature"},
        SignatureCase{"SignedDigestChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, InsideSignedDigest(file));
                      },
                      SignatureStatus::SignatureBroken, "does not verify"},
        SignatureCase{"SignerSignatureChanged",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, InsideLast(file, std::string_view("\x04\x82\x01\x00", 4)));
                      },
                      SignatureStatus::SignatureBroken, "does not verify"},
        SignatureCase{"BlobNotDer",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return Flipped(file, TableOffset(file) + 8);
                      },
                      SignatureStatus::Unreadable, "no PKCS#7 structure"},
        SignatureCase{"NotPkcs7Type",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          pe_builder::Put16(file, TableOffset(file) + 6, 0x0001);  // an X.509 certificate
                          return file;
                      },
                      SignatureStatus::Unreadable, "not a PKCS#7 signature"},
        SignatureCase{"TableCutShort",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return WithTable(file, TableOffset(file), TableSize(file) - 16);
                      },
                      SignatureStatus::Unreadable, "cut short"},
        SignatureCase{"FileCutShort",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return file.substr(0, file.size() - 100);
                      },
                      SignatureStatus::Unreadable, "reaches past the end of the file"},
        SignatureCase{"TableOutsideTheFile",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return WithTable(file, 0xFFFFFFF0u, TableSize(file));
                      },
                      SignatureStatus::Unreadable, "reaches past the end of the file"},
        SignatureCase{"TableOverTheHeaders",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return WithTable(file, 0x40, TableSize(file));
                      },
                      SignatureStatus::Unreadable, "within the file's headers"},
        SignatureCase{"TableTooLarge",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          uint32_t size = kMostCertificateTable + 8;
                          return WithTable(file + std::string(size, '\0'), TableOffset(file), size);
                      },
                      SignatureStatus::Unreadable, "larger than"},
        SignatureCase{"NoSignature", [] { return kLibrary; }, SignatureStatus::Unsigned, ""},
        SignatureCase{"TableOfNoSize",
                      [] {
                          std::string file = signing::Signed(kLibrary);
                          return WithTable(file, TableOffset(file), 0);
                      },
                      SignatureStatus::Unsigned, ""},
        SignatureCase{"NotAPeFile", [] { return std::string("MZ and some text"); }, SignatureStatus::Unsigned, ""}),
    case_name::ByName{});

}  // namespace
