// The Authenticode check: where the signature and the signed bytes lie in
// the file, and the digest of those bytes, read in blocks. Decoding the
// signature and the digest algorithms are the platform's (authenticode_*.cpp).
#include "tools/mediacheck/readers/authenticode.h"

#include <algorithm>
#include <fstream>

#include "tools/mediacheck/readers/pe_resources.h"

namespace {

// The headers and section table of every PE file Windows loads lie well
// within this; a file whose do not is read as no PE file.
constexpr size_t kHeadBytes = size_t{64} << 10;
constexpr size_t kBlockBytes = size_t{64} << 10;

// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType, then the blob.
constexpr uint32_t kCertificateHeader = 8;
constexpr uint16_t kCertificateRevision2 = 0x0200;
constexpr uint16_t kCertificateTypePkcsSignedData = 0x0002;

uint32_t Little32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

uint16_t Little16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// size bytes at offset, or nothing when the file does not give them all.
std::optional<std::string> ReadExactly(const ReadAt& read, uint64_t offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        size_t got = read(offset + done, bytes.data() + done, size - done);
        if (got == 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

// A subject as a line of a report can show it: control characters as \xHH.
std::string Printable(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            shown.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xF]);
        else
            shown += c;
    }
    return shown;
}

SignatureCheck Refused(SignatureStatus status, std::string problem, const DecodedSignature* decoded = nullptr)
{
    SignatureCheck check;
    check.status = status;
    check.problem = std::move(problem);
    if (decoded != nullptr) {
        check.signer = Printable(decoded->signer);
        check.digestAlgorithm = std::string(DigestAlgorithmName(decoded->digestAlgorithmOid));
    }
    return check;
}

std::string Bytes(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The first entry of the certificate table: the signature Windows checks.
// Anything in the table after it (but the zeros that pad it to eight bytes)
// would be bytes of the file that no digest covers.
std::optional<std::string> FirstSignature(std::string_view table, std::string& problem)
{
    if (table.size() < kCertificateHeader) {
        problem = "the certificate table holds " + Bytes(table.size()) + ", too few for a certificate entry";
        return std::nullopt;
    }
    uint32_t length = Little32(table, 0);
    uint16_t revision = Little16(table, 4);
    uint16_t type = Little16(table, 6);
    if (length < kCertificateHeader || length > table.size()) {
        problem = "the certificate table's first entry claims " + Bytes(length) + ", but the table holds " +
                  Bytes(table.size()) + " (cut short)";
        return std::nullopt;
    }
    if (revision != kCertificateRevision2 || type != kCertificateTypePkcsSignedData) {
        problem = "the certificate table's first entry is of revision " + HexText(revision, 4) + " and type " +
                  HexText(type, 4) + ", not a PKCS#7 signature (revision 0x0200, type 0x0002)";
        return std::nullopt;
    }
    return std::string(table.substr(kCertificateHeader, length - kCertificateHeader));
}

// Whether the table holds nothing after its first entry but the zeros that
// round it up to eight bytes.
bool OnlyPaddingAfter(std::string_view table, uint32_t length)
{
    uint64_t padded = (uint64_t{length} + 7) / 8 * 8;
    if (table.size() > padded)
        return false;
    std::string_view rest = table.substr(length);
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\0'; });
}

}  // namespace

std::string_view DigestAlgorithmName(std::string_view oid)
{
    struct Known {
        std::string_view oid;
        std::string_view name;
    };
    static constexpr Known kKnown[] = {{"1.3.14.3.2.26", "SHA-1"},
                                       {"2.16.840.1.101.3.4.2.1", "SHA-256"},
                                       {"2.16.840.1.101.3.4.2.2", "SHA-384"},
                                       {"2.16.840.1.101.3.4.2.3", "SHA-512"}};
    for (const Known& known : kKnown)
        if (known.oid == oid)
            return known.name;
    return std::string_view();
}

SignatureCheck CheckSignature(uint64_t fileSize, const ReadAt& read)
{
    size_t headSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kHeadBytes));
    std::optional<std::string> head = ReadExactly(read, 0, headSize);
    if (!head)
        return Refused(SignatureStatus::Unreadable, "the file cannot be read");
    std::optional<PeSignatureLayout> layout = ReadSignatureLayout(*head);
    if (!layout || layout->certificateEntryAt == 0 || layout->certificateOffset == 0 ||
        layout->certificateSize == 0)
        return SignatureCheck{};

    uint64_t tableStart = layout->certificateOffset;
    uint64_t tableEnd = tableStart + layout->certificateSize;
    std::string where = "the certificate table (" + Bytes(layout->certificateSize) + " at offset " +
                        std::to_string(tableStart) + ")";
    if (tableEnd > fileSize)
        return Refused(SignatureStatus::Unreadable,
                       where + " reaches past the end of the file (" + Bytes(fileSize) + ")");
    // Within the headers it would leave fields of theirs out of the digest.
    if (tableStart < layout->certificateEntryAt + 8)
        return Refused(SignatureStatus::Unreadable, where + " lies within the file's headers");
    if (layout->certificateSize > kMostCertificateTable)
        return Refused(SignatureStatus::Unreadable,
                       where + " is larger than the " + Bytes(kMostCertificateTable) + " a signature takes");
    std::optional<std::string> table = ReadExactly(read, tableStart, layout->certificateSize);
    if (!table)
        return Refused(SignatureStatus::Unreadable, "the file cannot be read");
    std::string problem;
    std::optional<std::string> signedData = FirstSignature(*table, problem);
    if (!signedData)
        return Refused(SignatureStatus::Unreadable, problem);
    DecodedSignature decoded = DecodeSignature(*signedData);
    if (!decoded.read)
        return Refused(SignatureStatus::Unreadable, decoded.problem);
    std::string_view algorithm = DigestAlgorithmName(decoded.digestAlgorithmOid);
    if (algorithm.empty())
        return Refused(SignatureStatus::Unreadable,
                       "the signature's digest algorithm " + decoded.digestAlgorithmOid +
                           " is none of SHA-1, SHA-256, SHA-384 and SHA-512",
                       &decoded);

    // Every byte of the file but the checksum field, the certificate table's
    // directory entry and the table, in the order the file holds them.
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    const Range ranges[] = {{0, layout->checksumAt},
                            {layout->checksumAt + 4, layout->certificateEntryAt},
                            {layout->certificateEntryAt + 8, tableStart},
                            {tableEnd, fileSize}};
    bool readFailed = false;
    std::optional<std::string> digest = ComputeDigest(decoded.digestAlgorithmOid, [&](const AddBytes& add) {
        std::string block(kBlockBytes, '\0');
        for (const Range& range : ranges)
            for (uint64_t at = range.start; at < range.end;) {
                size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, range.end - at));
                size_t got = read(at, block.data(), want);
                if (got == 0) {
                    readFailed = true;
                    return false;
                }
                add(std::string_view(block.data(), got));
                at += got;
            }
        return true;
    });
    if (readFailed)
        return Refused(SignatureStatus::Unreadable, "the file cannot be read", &decoded);
    if (!digest)
        return Refused(SignatureStatus::Unreadable,
                       "the " + std::string(algorithm) + " digest cannot be computed here", &decoded);
    if (!decoded.signatureVerifies)
        return Refused(SignatureStatus::SignatureBroken,
                       "the signer's signature does not verify over the digest it signs (the signature was changed)",
                       &decoded);
    if (*digest != decoded.signedDigest)
        return Refused(SignatureStatus::DigestMismatch,
                       "the file's " + std::string(algorithm) +
                           " digest is not the one signed: its bytes were changed after signing",
                       &decoded);
    if (!OnlyPaddingAfter(*table, Little32(*table, 0)))
        return Refused(SignatureStatus::DigestMismatch,
                       where + " holds bytes after the signature, which no signed digest covers", &decoded);
    SignatureCheck check;
    check.status = SignatureStatus::Intact;
    check.signer = Printable(decoded.signer);
    check.digestAlgorithm = std::string(algorithm);
    return check;
}

SignatureCheck CheckFileSignature(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (!file || size < 0)
        return Refused(SignatureStatus::Unreadable, "the file cannot be read");
    return CheckSignature(static_cast<uint64_t>(size), [&file](uint64_t offset, char* buffer, size_t count) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(buffer, static_cast<std::streamsize>(count));
        return static_cast<size_t>(file.gcount());
    });
}

SignatureCheck CheckSignatureOfBytes(std::string_view file)
{
    return CheckSignature(file.size(), [file](uint64_t offset, char* buffer, size_t count) {
        if (offset >= file.size())
            return size_t{0};
        std::string_view part = file.substr(static_cast<size_t>(offset), count);
        std::copy(part.begin(), part.end(), buffer);
        return part.size();
    });
}

std::string SignatureText(const SignatureCheck& check)
{
    std::string signer = check.signer.empty() ? std::string("signed") : "signed by " + check.signer;
    switch (check.status) {
    case SignatureStatus::Unsigned:
        return "not signed";
    case SignatureStatus::Unreadable:
        return "signature unreadable: " + check.problem;
    case SignatureStatus::SignatureBroken:
    case SignatureStatus::DigestMismatch:
        return signer + ", but " + check.problem;
    case SignatureStatus::Intact:
        break;
    }
    return signer + " (" + check.digestAlgorithm + " digest matches)";
}

std::string_view SignatureStatusName(SignatureStatus status)
{
    switch (status) {
    case SignatureStatus::Unsigned:
        return "unsigned";
    case SignatureStatus::Unreadable:
        return "unreadable";
    case SignatureStatus::SignatureBroken:
        return "signature-broken";
    case SignatureStatus::DigestMismatch:
        return "digest-mismatch";
    case SignatureStatus::Intact:
        break;
    }
    return "intact";
}
