// The Authenticode check: where the signature and the signed bytes lie in
// the file, and the digest of those bytes, read in blocks. Decoding the
// signature and the digest algorithms are the platform's (authenticode_*.cpp).
#include "tools/mediacheck/readers/authenticode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <vector>

#include "tools/mediacheck/readers/pe_resources.h"

namespace {

// The headers and section table of every PE file Windows loads lie well
// within this; a file whose do not is read as no PE file.
constexpr size_t kHeadBytes = size_t{64} << 10;
// Size of the one buffer the file digest is read through; each read asks for at most this many
// bytes, so memory stays at one block however large the file is.
constexpr size_t kBlockBytes = size_t{64} << 10;

// WIN_CERTIFICATE: dwLength, wRevision, wCertificateType, then the blob.
constexpr uint32_t kCertificateHeader = 8;
// FirstSignature accepts only this revision and type in the first entry; any other pair is
// reported with both values in hex.
constexpr uint16_t kCertificateRevision2 = 0x0200;
constexpr uint16_t kCertificateTypePkcsSignedData = 0x0002;

// Reads four bytes at `at` as an unsigned little-endian number: the bytes 10 02 00 00 give 0x0210,
// that is 528. The caller must keep at + 4 within the view; FirstSignature checks for 8 bytes
// before its calls.
uint32_t Little32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// Two bytes at `at`, little-endian: 00 02 give 0x0200. The caller keeps at + 2 within the view.
uint16_t Little16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// size bytes at offset, or nothing when the file does not give them all.
std::optional<std::string> ReadExactly(const ReadAt& read, uint64_t offset, size_t size)
{
    // Loops because the read callback may return fewer bytes than asked. A return of 0 means end
    // of file or a failed read, and gives nothing, so a short file never passes zeros off as its
    // bytes.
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
    // Each byte below 0x20 and DEL 0x7F become four characters: a tab gives "\x09", a newline
    // "\x0A". Bytes of 0x80 and up are appended unchanged, so multi-byte UTF-8 names are not
    // broken up.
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

// Fills only status, code and problem; signer and digestAlgorithm keep their defaults. The lambda
// in CheckSignature adds them once the platform has read the signature.
SignatureCheck Refused(SignatureStatus status, std::string_view code, std::string problem)
{
    SignatureCheck check;
    check.status = status;
    check.code = code;
    check.problem = std::move(problem);
    return check;
}

// Count with its noun: 1 gives "1 byte", 0 and 2 give "0 bytes" and "2 bytes".
std::string Bytes(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The first entry of the certificate table: the signature Windows checks,
// the whole of its blob (the DER signature and any bytes after it).
std::optional<std::string_view> FirstSignature(std::string_view table, std::string& problem)
{
    // Fewer than 8 bytes cannot hold dwLength, wRevision and wCertificateType, and reading them
    // would run past the view.
    if (table.size() < kCertificateHeader) {
        problem = "the certificate table holds " + Bytes(table.size()) + ", too few for a certificate entry";
        return std::nullopt;
    }
    uint32_t length = Little32(table, 0);
    uint16_t revision = Little16(table, 4);
    uint16_t type = Little16(table, 6);
    // dwLength counts its own 8-byte header, so a smaller value is impossible, and a larger one
    // than the table runs past it: a 1000-byte table whose entry claims 1200 is cut short. A
    // length below the table size passes; CheckSignature later allows at most 7 zero bytes after
    // the signature.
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
    // The view points into the caller's table string, which must outlive it; CheckSignature keeps
    // that string until it returns.
    return table.substr(kCertificateHeader, length - kCertificateHeader);
}

// --- the form of the signature, read by a bounded DER reader ---------------------

constexpr std::string_view kSignedDataOid = "1.2.840.113549.1.7.2";
// The OIDs are compared with OidText's output, so each is written in the same dotted decimal form.
constexpr std::string_view kContentTypeAttributeOid = "1.2.840.113549.1.9.3";
constexpr std::string_view kMessageDigestAttributeOid = "1.2.840.113549.1.9.4";
constexpr std::string_view kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr std::string_view kSha1Oid = "1.3.14.3.2.26";
constexpr std::string_view kSha256Oid = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view kMd5Oid = "1.2.840.113549.2.5";

// Tags are compared as whole first bytes; 0xA0 and 0xA1 are the constructed context-specific tags
// [0] and [1].
constexpr unsigned char kTagInteger = 0x02;
constexpr unsigned char kTagOctetString = 0x04;
constexpr unsigned char kTagNull = 0x05;
constexpr unsigned char kTagOid = 0x06;
constexpr unsigned char kTagSequence = 0x30;
constexpr unsigned char kTagSet = 0x31;
constexpr unsigned char kTagContext0 = 0xA0;
constexpr unsigned char kTagContext1 = 0xA1;

// contents and whole are views into the buffer that was read, and are valid only as long as it.
struct Der {
    unsigned char tag = 0;
    std::string_view contents;
    std::string_view whole;  // tag, length and contents
};

// The DER element at the start of in, which moves past it. False where the
// bytes are no DER element: a tag number of more than one byte, an
// indefinite or longer than needed length, or contents past the end.
bool ReadDer(std::string_view& in, Der& element)
{
    // Two bytes are the least a tag and a length take; a tag whose low five bits are all set is
    // followed by further tag bytes, which this reader does not take.
    if (in.size() < 2 || (static_cast<unsigned char>(in[0]) & 0x1F) == 0x1F)
        return false;
    size_t header = 2;
    size_t length = static_cast<unsigned char>(in[1]);
    // Long form: the low seven bits count the length bytes. A count of 0 is the indefinite form,
    // more than 4 is refused, and a first length byte of zero is a longer encoding than needed.
    if (length & 0x80) {
        size_t count = length & 0x7F;
        if (count == 0 || count > 4 || in.size() < 2 + count || in[2] == '\0')
            return false;
        length = 0;
        for (size_t i = 0; i < count; ++i)
            length = length << 8 | static_cast<unsigned char>(in[2 + i]);
        // A length below 128 must use the short form: 81 7F is refused, while 81 80 gives 128 with
        // a 3-byte header.
        if (length < 0x80)
            return false;
        header += count;
    }
    // Subtracting from the size rather than adding header + length cannot overflow; header never
    // exceeds in.size() here, since both forms checked their bytes above.
    if (length > in.size() - header)
        return false;
    element = {static_cast<unsigned char>(in[0]), in.substr(header, length), in.substr(0, header + length)};
    // `in` moves only here, so any failure above leaves it where it was.
    in.remove_prefix(header + length);
    return true;
}

// Reads only when the first byte is the expected tag; on a mismatch `in` is untouched, so an
// optional field can be tried and skipped, as ReadSignatureForm does with [0] and [1].
bool ReadDer(std::string_view& in, unsigned char tag, Der& element)
{
    return !in.empty() && static_cast<unsigned char>(in[0]) == tag && ReadDer(in, element);
}

// An OBJECT IDENTIFIER's contents as dotted numbers; empty when they are none.
std::string OidText(std::string_view bytes)
{
    // Base-128: each subidentifier ends at a byte whose top bit is clear, and the first holds two
    // arcs as X * 40 + Y, X at most 2. For 2A 86 48: 0x2A = 42 gives "1.2"; 0x86 carries 6; 0x48
    // ends 6 << 7 | 0x48 = 840, giving "1.2.840".
    std::string text;
    uint64_t value = 0;
    bool first = true;
    bool starting = true;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        // A subidentifier that begins with 0x80 carries a leading zero group; the value bound
        // stops a shift that would push bits past 64.
        if ((starting && byte == 0x80) || value > (UINT64_MAX >> 7))
            return {};
        value = value << 7 | (byte & 0x7F);
        starting = (byte & 0x80) == 0;
        if (!starting)
            continue;
        if (first) {
            uint64_t arc = value < 40 ? 0 : value < 80 ? 1 : 2;
            text += std::to_string(arc);
            value -= 40 * arc;
            first = false;
        }
        text += '.';
        text += std::to_string(value);
        value = 0;
    }
    // A last byte with its top bit set leaves a subidentifier unfinished, and the whole text is
    // dropped; empty contents give an empty text too, which ReadAlgorithm takes as failure.
    return starting ? text : std::string();
}

// An AlgorithmIdentifier: its OID, and parameters that are absent or NULL.
bool ReadAlgorithm(std::string_view& in, std::string& oid)
{
    // `in` has moved past the SEQUENCE even when a later check fails; every caller gives up on
    // false, so that position is never used.
    Der algorithm;
    Der identifier;
    if (!ReadDer(in, kTagSequence, algorithm))
        return false;
    std::string_view rest = algorithm.contents;
    if (!ReadDer(rest, kTagOid, identifier))
        return false;
    Der parameters;
    // Parameters, when present, must be exactly one NULL with empty contents and nothing after it;
    // any other parameter form makes the identifier unreadable.
    if (!rest.empty() && (!ReadDer(rest, kTagNull, parameters) || !parameters.contents.empty() || !rest.empty()))
        return false;
    oid = OidText(identifier.contents);
    return !oid.empty();
}

// What the signature is made of, as the portable reader finds it.
struct SignatureForm {
    // Stays Intact until a fault; FormFault keeps every field read before it, so a refused form
    // still carries its der for the platform decoder.
    SignatureStatus status = SignatureStatus::Intact;  // Intact: the form holds
    std::string problem;
    std::string_view code;
    std::string_view der;              // the ContentInfo, without what follows it in the blob
    std::string fileDigestOid;         // SpcIndirectDataContent's DigestInfo
    std::string signedDigest;
    std::string signerDigestOid;       // the SignerInfo's digestAlgorithm
    // The bytes whose digest, under signerDigestOid, must equal messageDigest; CheckSignature
    // hashes exactly these.
    std::string_view indirectContents;  // SpcIndirectDataContent without its tag and length
    std::string messageDigest;         // the signed attribute
};

// Takes the form by value and returns it, so callers write return FormFault(std::move(form), ...)
// and keep the fields read so far.
SignatureForm FormFault(SignatureForm form, SignatureStatus status, std::string_view code, std::string problem)
{
    form.status = status;
    form.code = code;
    form.problem = std::move(problem);
    return form;
}

SignatureForm Unreadable(SignatureForm form, std::string problem)
{
    return FormFault(std::move(form), SignatureStatus::Unreadable, "signature-unreadable", std::move(problem));
}

// The digest algorithms the rule lets a signature use, named for a finding.
std::optional<std::string> DigestRefusal(std::string_view oid, std::string_view what, const SignatureRules& rules)
{
    // SHA-256 always passes; SHA-1 passes only with allowSha1; every other OID is refused, SHA-384
    // and SHA-512 included.
    if (oid == kSha256Oid || (oid == kSha1Oid && rules.allowSha1))
        return std::nullopt;
    // MD5 is named here because DigestAlgorithmName does not list it; an OID neither knows is
    // shown dotted, as "the algorithm 1.2.3".
    std::string name = oid == kMd5Oid ? std::string("MD5") : std::string(DigestAlgorithmName(oid));
    if (name.empty())
        name = "the algorithm " + std::string(oid);
    return std::string(what) + " is taken with " + name + ", and the release signs with SHA-256" +
           (oid == kSha1Oid ? " (SHA-1 only with --allow-sha1)" : "");
}

// The signed attributes: contentType and messageDigest, once each, with one
// value each.
SignatureForm ReadSignedAttributes(SignatureForm form, std::string_view attributes)
{
    // The two flags catch a second contentType or messageDigest attribute; attributes of any other
    // type are skipped unread.
    bool contentType = false;
    bool messageDigest = false;
    while (!attributes.empty()) {
        Der attribute;
        Der type;
        Der values;
        if (!ReadDer(attributes, kTagSequence, attribute))
            return Unreadable(std::move(form), "the signer's signed attributes are not DER attributes");
        std::string_view parts = attribute.contents;
        if (!ReadDer(parts, kTagOid, type) || !ReadDer(parts, kTagSet, values) || !parts.empty())
            return Unreadable(std::move(form), "a signed attribute of the signer's is no type and set of values");
        std::string oid = OidText(type.contents);
        if (oid != kContentTypeAttributeOid && oid != kMessageDigestAttributeOid)
            continue;
        // seen refers to whichever flag belongs to this attribute, so one check serves both types.
        bool& seen = oid == kContentTypeAttributeOid ? contentType : messageDigest;
        std::string_view valueBytes = values.contents;
        Der value;
        // contentType must hold one OID and messageDigest one OCTET STRING; a second value, a
        // wrong tag or a repeat makes the set unreadable.
        if (seen || !ReadDer(valueBytes, oid == kContentTypeAttributeOid ? kTagOid : kTagOctetString, value) ||
            !valueBytes.empty())
            return Unreadable(std::move(form), "the signed attribute " + oid + " is not there once with one value");
        seen = true;
        if (oid == kMessageDigestAttributeOid)
            form.messageDigest = std::string(value.contents);
        else if (std::string signedType = OidText(value.contents); signedType != kSpcIndirectDataOid)
            return FormFault(std::move(form), SignatureStatus::Refused, "signature-content-type",
                             "its signed content type is " + signedType + ", not SpcIndirectDataContent (" +
                                 std::string(kSpcIndirectDataOid) + ")");
    }
    // Both attributes are needed. The message names the one that is missing, and when both are, it
    // names the content type.
    if (!contentType || !messageDigest)
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-no-signed-attributes",
                         std::string("the signer's signed attributes lack the ") +
                             (contentType ? "message digest" : "content type") +
                             ", so the signature does not bind the content it signs as Windows requires");
    return form;
}

// The blob as Windows requires an Authenticode signature to be: one PKCS#7
// SignedData of SpcIndirectDataContent for a PE image, one signer, signed
// attributes that bind the content, no nested signature, SHA-256.
SignatureForm ReadSignatureForm(std::string_view blob, const SignatureRules& rules)
{
    // Walks from the outside in: ContentInfo, SignedData, the encapsulated SpcIndirectDataContent,
    // the single SignerInfo and its attributes. Bytes that are not the expected DER give
    // Unreadable; a well-formed signature of a kind not allowed gives Refused. The digest rules
    // run only after the signer has been read whole.
    SignatureForm form;
    std::string_view in = blob;
    Der contentInfo;
    if (!ReadDer(in, kTagSequence, contentInfo))
        return Unreadable(std::move(form), "the certificate table's first entry holds no PKCS#7 structure");
    // Just the ContentInfo; whatever follows it in the blob is left out, and CheckSignature uses
    // this size to find those bytes.
    form.der = contentInfo.whole;
    std::string_view parts = contentInfo.contents;
    Der type;
    Der explicitContent;
    Der signedData;
    // ContentInfo must be exactly the SignedData OID and one [0]; any trailing element makes it
    // unreadable.
    if (!ReadDer(parts, kTagOid, type) || OidText(type.contents) != kSignedDataOid ||
        !ReadDer(parts, kTagContext0, explicitContent) || !parts.empty())
        return Unreadable(std::move(form), "the certificate table's first entry holds no PKCS#7 SignedData");
    std::string_view inner = explicitContent.contents;
    if (!ReadDer(inner, kTagSequence, signedData) || !inner.empty())
        return Unreadable(std::move(form), "the certificate table's first entry holds no PKCS#7 SignedData");

    std::string_view fields = signedData.contents;
    Der version;
    Der digestAlgorithms;
    Der encapsulated;
    // version and digestAlgorithms are read to pass over them; their values are not checked here.
    if (!ReadDer(fields, kTagInteger, version) || !ReadDer(fields, kTagSet, digestAlgorithms) ||
        !ReadDer(fields, kTagSequence, encapsulated))
        return Unreadable(std::move(form), "the PKCS#7 SignedData is not DER as PKCS#7 defines it");
    // A tag that differs leaves fields unmoved, so absent certificates or revocation lists cost
    // nothing and the SET of signers is read next either way.
    Der optional;
    ReadDer(fields, kTagContext0, optional);  // the certificates, when there
    ReadDer(fields, kTagContext1, optional);  // the revocation lists, when there
    Der signerInfos;
    if (!ReadDer(fields, kTagSet, signerInfos) || !fields.empty())
        return Unreadable(std::move(form), "the PKCS#7 SignedData is not DER as PKCS#7 defines it");

    // The content: SpcIndirectDataContent ::= SEQUENCE { data
    // SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }.
    std::string_view content = encapsulated.contents;
    Der contentType;
    if (!ReadDer(content, kTagOid, contentType))
        return Unreadable(std::move(form), "the PKCS#7 SignedData names no content type");
    // A readable content of another type is refused rather than called unreadable, and the message
    // shows its OID.
    if (std::string oid = OidText(contentType.contents); oid != kSpcIndirectDataOid)
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-content-type",
                         "it signs content of type " + oid + ", not SpcIndirectDataContent (" +
                             std::string(kSpcIndirectDataOid) + ")");
    Der wrapped;
    Der indirect;
    // The content must be the OID and one [0], with nothing after them.
    if (!ReadDer(content, kTagContext0, wrapped) || !content.empty())
        return Unreadable(std::move(form), "the signature carries no SpcIndirectDataContent");
    std::string_view wrappedBytes = wrapped.contents;
    if (!ReadDer(wrappedBytes, kTagSequence, indirect) || !wrappedBytes.empty())
        return Unreadable(std::move(form), "the signature's SpcIndirectDataContent is no DER sequence");
    // Kept without its tag and length, the form whose digest the messageDigest attribute holds.
    form.indirectContents = indirect.contents;
    std::string_view indirectParts = indirect.contents;
    Der data;
    Der dataType;
    Der digestInfo;
    if (!ReadDer(indirectParts, kTagSequence, data) || !ReadDer(indirectParts, kTagSequence, digestInfo) ||
        !indirectParts.empty())
        return Unreadable(std::move(form), "the signature's SpcIndirectDataContent holds no data and DigestInfo");
    std::string_view dataParts = data.contents;
    // Only the data's type is checked; the value after it is not read.
    if (!ReadDer(dataParts, kTagOid, dataType) || OidText(dataType.contents) != kSpcPeImageDataOid)
        return Unreadable(std::move(form), "the signature is not that of a PE image (its data type is " +
                                               OidText(dataType.contents) + ")");
    std::string_view digestParts = digestInfo.contents;
    Der digest;
    // The DigestInfo is an AlgorithmIdentifier and one OCTET STRING, with nothing after them; its
    // OID and bytes are the file digest CheckSignature compares.
    if (!ReadAlgorithm(digestParts, form.fileDigestOid) || !ReadDer(digestParts, kTagOctetString, digest) ||
        !digestParts.empty())
        return Unreadable(std::move(form), "the signature's SpcIndirectDataContent holds no readable DigestInfo");
    form.signedDigest = std::string(digest.contents);

    // Exactly one signer: Windows refuses more.
    size_t signers = 0;
    std::string_view signerList = signerInfos.contents;
    Der signerInfo;
    Der each;
    for (std::string_view walk = signerList; !walk.empty(); ++signers)
        if (!ReadDer(walk, kTagSequence, each))
            return Unreadable(std::move(form), "the PKCS#7 SignedData's signers are not DER");
    if (signers != 1)
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-signer-count",
                         "it has " + std::to_string(signers) + " signers, and Windows accepts exactly one");
    // Reads the first signer from the original list; the walk above already read it, so this
    // cannot fail.
    ReadDer(signerList, kTagSequence, signerInfo);

    // SignerInfo ::= SEQUENCE { version, issuerAndSerialNumber or [0]
    // subjectKeyIdentifier, digestAlgorithm, [0] authenticatedAttributes
    // OPTIONAL, digestEncryptionAlgorithm, encryptedDigest, [1]
    // unauthenticatedAttributes OPTIONAL }
    std::string_view signer = signerInfo.contents;
    Der issuer;
    Der signedAttributes;
    Der encryptedDigest;
    Der unsignedAttributes;
    std::string encryptionOid;
    // The signer is named either by issuerAndSerialNumber, a SEQUENCE, or by the primitive [0] tag
    // 0x80.
    bool identified = ReadDer(signer, kTagInteger, version) &&
                      (ReadDer(signer, kTagSequence, issuer) || ReadDer(signer, 0x80, issuer));
    if (!identified || !ReadAlgorithm(signer, form.signerDigestOid))
        return Unreadable(std::move(form), "the signer's information is not DER as PKCS#7 defines it");
    // The signed attributes are optional at this point; without [0] the view is unchanged and the
    // encryption algorithm is read next.
    bool attributes = ReadDer(signer, kTagContext0, signedAttributes);
    Der encryption;
    // The encryption algorithm is read to pass over it; its OID is not checked here.
    if (!ReadDer(signer, kTagSequence, encryption) || !ReadDer(signer, kTagOctetString, encryptedDigest))
        return Unreadable(std::move(form), "the signer's information is not DER as PKCS#7 defines it");
    bool unsignedPresent = ReadDer(signer, kTagContext1, unsignedAttributes);
    // Anything left after the optional [1] makes the SignerInfo unreadable.
    if (!signer.empty())
        return Unreadable(std::move(form), "the signer's information is not DER as PKCS#7 defines it");

    // The file's digest is checked before the signer's, so when both are weak the finding names
    // the file's.
    if (std::optional<std::string> refusal = DigestRefusal(form.fileDigestOid, "the file's digest", rules))
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-weak-digest", *refusal);
    if (std::optional<std::string> refusal = DigestRefusal(form.signerDigestOid, "the signer's digest", rules))
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-weak-digest", *refusal);
    if (!attributes)
        return FormFault(std::move(form), SignatureStatus::Refused, "signature-no-signed-attributes",
                         "the signer signs no attributes, so the signature does not bind the content it signs as "
                         "Windows requires");
    // Results of the attribute reading replace the form, including a refusal or an unreadable
    // status set inside it.
    form = ReadSignedAttributes(std::move(form), signedAttributes.contents);
    if (form.status != SignatureStatus::Intact)
        return form;

    // A nested signature is refused, not followed: the release signs once.
    for (std::string_view walk = unsignedPresent ? unsignedAttributes.contents : std::string_view(); !walk.empty();) {
        Der attribute;
        Der attributeType;
        if (!ReadDer(walk, kTagSequence, attribute))
            return Unreadable(std::move(form), "the signer's unsigned attributes are not DER attributes");
        std::string_view attributeParts = attribute.contents;
        // An attribute whose first element is no OID is skipped, not refused.
        if (ReadDer(attributeParts, kTagOid, attributeType) && OidText(attributeType.contents) == kNestedSignatureOid)
            return FormFault(std::move(form), SignatureStatus::Refused, "signature-nested",
                             "it carries a nested signature, which Windows checks on its own and this check does "
                             "not follow: sign the file once, with SHA-256");
    }
    return form;
}

// Whether nothing follows the signature in the table but the at most seven
// zeros that round its entry up to eight bytes.
bool OnlyPaddingAfter(std::string_view rest)
{
    // True for 0 to 7 bytes, all zero. With a 1530-byte ContentInfo after the 8-byte header and a
    // 1544-byte table, 6 bytes remain and must be zeros; an empty rest passes.
    return rest.size() < 8 && std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\0'; });
}

}  // namespace

// Linear lookup in a fixed list; an unlisted OID, MD5 among them, gives an empty view. The names
// are static, so the returned view never dangles.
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

SignatureCheck CheckSignature(uint64_t fileSize, const ReadAt& read, const SignatureRules& rules)
{
    // The smaller of the file size and 64 KiB, so a file shorter than kHeadBytes is read whole and
    // ReadExactly never asks past its end.
    size_t headSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kHeadBytes));
    std::optional<std::string> head = ReadExactly(read, 0, headSize);
    if (!head)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", "the file cannot be read");
    // No layout, or a zero entry position, offset or size, counts as no signature and gives a
    // default-constructed check.
    std::optional<PeSignatureLayout> layout = ReadSignatureLayout(*head);
    if (!layout || layout->certificateEntryAt == 0 || layout->certificateOffset == 0 ||
        layout->certificateSize == 0)
        return SignatureCheck{};

    uint64_t tableStart = layout->certificateOffset;
    // Example: a table at 0x5000 of 0x1000 bytes ends at 0x6000, which must be the file size.
    uint64_t tableEnd = tableStart + layout->certificateSize;
    std::string where = "the certificate table (" + Bytes(layout->certificateSize) + " at offset " +
                        std::to_string(tableStart) + ")";
    if (tableEnd > fileSize)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable",
                       where + " reaches past the end of the file (" + Bytes(fileSize) + ")");
    // Within the headers it would leave fields of theirs out of the digest.
    if (tableStart < layout->certificateEntryAt + 8 || tableStart < layout->sizeOfHeaders)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", where + " lies within the file's headers");
    if (layout->certificateSize > kMostCertificateTable)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable",
                       where + " is larger than the " + Bytes(kMostCertificateTable) + " a signature takes");
    // The digest takes every section whole and then the bytes up to the
    // table: a table over a section's bytes would leave them out of it, and
    // bytes after the table are in no digest.
    for (const PeSignatureLayout::RawSection& section : layout->sections)
        if (section.size != 0 && uint64_t{section.offset} + section.size > tableStart)
            return Refused(SignatureStatus::Refused, "signature-table-misplaced",
                           where + " lies within the raw data of section \"" + section.name + "\" (bytes " +
                               std::to_string(section.offset) + " to " +
                               std::to_string(uint64_t{section.offset} + section.size) +
                               "), whose bytes it leaves out of the signed digest");
    // With no section over the table and no bytes after it, every byte of the file is either
    // hashed or the table itself.
    if (tableEnd != fileSize)
        return Refused(SignatureStatus::Refused, "signature-table-misplaced",
                       where + " ends " + Bytes(fileSize - tableEnd) +
                           " before the end of the file: no signed digest covers the bytes after it");
    std::optional<std::string> table = ReadExactly(read, tableStart, layout->certificateSize);
    if (!table)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", "the file cannot be read");
    std::string problem;
    std::optional<std::string_view> blob = FirstSignature(*table, problem);
    if (!blob)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", problem);
    SignatureForm form = ReadSignatureForm(*blob, rules);
    // An unreadable form stops before the platform decoder; a refused form is still decoded, so
    // its finding can name the signer.
    if (form.status == SignatureStatus::Unreadable)
        return Refused(form.status, form.code, form.problem);
    // The platform's reading: the signer, and whether its signature verifies.
    // A form refused stays refused, whatever the platform reads of it.
    DecodedSignature decoded = DecodeSignature(form.der, form.indirectContents);
    // Adds the signer the platform read and the digest's name to a finding; it captures decoded
    // and form by reference.
    auto refused = [&](SignatureStatus status, std::string_view code, std::string text) {
        SignatureCheck check = Refused(status, code, std::move(text));
        check.signer = Printable(decoded.signer);
        check.digestAlgorithm = std::string(DigestAlgorithmName(form.fileDigestOid));
        return check;
    };
    if (form.status != SignatureStatus::Intact)
        return refused(form.status, form.code, form.problem);
    // The platform could not read the signature, so this finding carries no signer.
    if (!decoded.read)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", decoded.problem);
    // The offset within the table of the first byte after the ContentInfo; der lies inside the
    // blob, which lies after the header, so it never exceeds the table size.
    size_t afterSignature = kCertificateHeader + form.der.size();
    if (!OnlyPaddingAfter(std::string_view(*table).substr(afterSignature)))
        return refused(SignatureStatus::Refused, "signature-table-padding",
                       where + " holds " + Bytes(table->size() - afterSignature) +
                           " after the signature, where at most 7 zero bytes may pad it: no signed digest covers "
                           "them");
    // An intact form uses SHA-256, or SHA-1 when allowed, and both are listed, so this name is
    // never empty here.
    std::string_view algorithm = DigestAlgorithmName(form.fileDigestOid);

    // What the signer's attributes bind: the digest of the content they sign.
    std::optional<std::string> contentDigest = ComputeDigest(form.signerDigestOid, [&](const AddBytes& add) {
        add(form.indirectContents);
        return true;
    });
    // The file's digest as Authenticode defines it: the headers but the
    // checksum and the table's directory entry, each section's raw data in
    // file order, then the bytes after the last of them up to the table.
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    // The headers minus the 4-byte checksum and the 8-byte table entry: with the checksum at 0xD8,
    // the entry at 0x128 and 0x400 header bytes, the ranges are [0, 0xD8), [0xDC, 0x128) and
    // [0x130, 0x400).
    std::vector<Range> ranges = {{0, layout->checksumAt},
                                 {layout->checksumAt + 4, layout->certificateEntryAt},
                                 {layout->certificateEntryAt + 8, layout->sizeOfHeaders}};
    // A copy, sorted by file offset as the digest requires; the stable sort keeps table order
    // among sections at the same offset.
    std::vector<PeSignatureLayout::RawSection> sections = layout->sections;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    // covered follows the furthest section end, starting at SizeOfHeaders, so the last range runs
    // from there to the table. The checks above keep it at or before tableStart, and the range is
    // empty when the two meet.
    uint64_t covered = layout->sizeOfHeaders;
    for (const PeSignatureLayout::RawSection& section : sections)
        if (section.size != 0) {
            ranges.push_back({section.offset, uint64_t{section.offset} + section.size});
            covered = std::max(covered, uint64_t{section.offset} + section.size);
        }
    ranges.push_back({covered, tableStart});
    bool readFailed = false;
    // The callback feeds each range block by block; returning false stops the digest. readFailed
    // tells a failed read apart from an algorithm the platform cannot compute.
    std::optional<std::string> digest = ComputeDigest(form.fileDigestOid, [&](const AddBytes& add) {
        std::string block(kBlockBytes, '\0');
        for (const Range& range : ranges)
            for (uint64_t at = range.start; at < range.end;) {
                // A block never reaches past the range's end, so bytes between ranges, such as the
                // checksum, are never fed.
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
    // A failed read is reported first, so it is not taken for an algorithm that is unavailable.
    if (readFailed)
        return refused(SignatureStatus::Unreadable, "signature-unreadable", "the file cannot be read");
    if (!digest || !contentDigest)
        return refused(SignatureStatus::Unreadable, "signature-unreadable",
                       "the " + std::string(algorithm) + " digest cannot be computed here");
    // A content digest that differs, or a signature the platform does not verify, are both a
    // broken signature. This runs before the file digest, so a changed signature is reported as
    // such, not as a changed file.
    if (*contentDigest != form.messageDigest || !decoded.signatureVerifies)
        return refused(SignatureStatus::SignatureBroken, "signature-broken",
                       "the signer's signature does not verify over the digest it signs (the signature was changed)");
    if (*digest != form.signedDigest)
        return refused(SignatureStatus::DigestMismatch, "signature-digest-mismatch",
                       "the file's " + std::string(algorithm) +
                           " digest is not the one signed: its bytes were changed after signing");
    // The chain is checked only when an authority PEM is given; without one, a signature that
    // verifies with a matching digest is Intact. TrustProblem sets the code of its finding.
    if (!rules.authorityPem.empty()) {
        std::string_view code;
        if (std::string problem = TrustProblem(form.der, rules.authorityPem, code); !problem.empty())
            return refused(SignatureStatus::Untrusted, code, problem);
    }
    SignatureCheck check;
    check.status = SignatureStatus::Intact;
    check.signer = Printable(decoded.signer);
    check.digestAlgorithm = std::string(algorithm);
    return check;
}

// A stream that fails to open also fails its seek, so the check after tellg covers both cases.
SignatureCheck CheckFileSignature(const std::filesystem::path& path, const SignatureRules& rules)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (!file || size < 0)
        return Refused(SignatureStatus::Unreadable, "signature-unreadable", "the file cannot be read");
    return CheckSignature(
        static_cast<uint64_t>(size),
        [&file](uint64_t offset, char* buffer, size_t count) {
            // A short read at the end sets eofbit and failbit, and the next seekg would fail
            // without this clear.
            file.clear();
            file.seekg(static_cast<std::streamoff>(offset));
            file.read(buffer, static_cast<std::streamsize>(count));
            // gcount counts the bytes actually read: 0 at or past the end, which ReadExactly and
            // the digest loop take as a failed read.
            return static_cast<size_t>(file.gcount());
        },
        rules);
}

SignatureCheck CheckSignatureOfBytes(std::string_view file, const SignatureRules& rules)
{
    // The lambda holds a copy of the view, not of the bytes, so the caller's bytes must stay alive
    // until CheckSignature returns.
    return CheckSignature(
        file.size(),
        [file](uint64_t offset, char* buffer, size_t count) {
            // Past the end gives 0, the same signal as the stream reader; substr shortens a count
            // that would run past it.
            if (offset >= file.size())
                return size_t{0};
            std::string_view part = file.substr(static_cast<size_t>(offset), count);
            std::copy(part.begin(), part.end(), buffer);
            return part.size();
        },
        rules);
}

std::string SignatureText(const SignatureCheck& check)
{
    // With no signer name this is just "signed": an intact check by X reads "signed by X (SHA-256
    // digest matches)".
    std::string signer = check.signer.empty() ? std::string("signed") : "signed by " + check.signer;
    switch (check.status) {
    case SignatureStatus::Unsigned:
        return "not signed";
    case SignatureStatus::Unreadable:
        return "signature unreadable: " + check.problem;
    case SignatureStatus::SignatureBroken:
    case SignatureStatus::DigestMismatch:
    case SignatureStatus::Refused:
    case SignatureStatus::Untrusted:
        // Each of these four findings reads as the signer, then ", but " and the problem.
        return signer + ", but " + check.problem;
    case SignatureStatus::Intact:
        break;
    }
    return signer + " (" + check.digestAlgorithm + " digest matches)";
}

// Intact leaves the switch with break, and "intact" is returned after it.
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
    case SignatureStatus::Refused:
        return "refused";
    case SignatureStatus::Untrusted:
        return "untrusted";
    case SignatureStatus::Intact:
        break;
    }
    return "intact";
}
