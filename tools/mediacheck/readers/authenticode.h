// The Authenticode signature of a PE file, checked as Windows checks it
// before it shows a program or library as signed: the digest of the file as
// the format defines it (the headers but the checksum field and the
// certificate table's directory entry, then each section's raw data in file
// order, then what follows them up to the certificate table) against the
// digest the signature carries, and the signer's signature over that digest.
// Whom the signer's certificate chains up to is not checked here.
//
// The file is read as a stream, in blocks, whatever its size; of it only the
// headers and the certificate table are held, and a table larger than
// kMostCertificateTable is refused unread. Every offset the file gives is
// checked against the file before it is followed: the file is untrusted.
//
// The form of the signature (WIN_CERTIFICATE, PKCS#7 SignedData,
// SpcIndirectDataContent, the signer's attributes) is read here, by a
// bounded DER reader of its own, so that both builds hold it to one rule;
// only the signer's signature is verified by the platform's cryptography:
// OpenSSL's libcrypto in the native build, CryptoAPI in the Windows one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class SignatureStatus {
    Unsigned,         // no certificate table, or no PE file to sign
    Unreadable,       // a certificate table, but no Authenticode signature read from it
    SignatureBroken,  // the signer's signature does not verify over what it signs
    DigestMismatch,   // the file's digest is not the one signed: changed after signing
    Refused,          // read, but of a form Windows or the release refuses (see its code)
    Untrusted,        // intact, but its signer is not one the authority asked for vouches for
    Intact,           // the digest signed is the file's, and the signature verifies
};

struct SignatureCheck {
    SignatureStatus status = SignatureStatus::Unsigned;
    // The subject of the signer's certificate, "CN=..., O=..." (most
    // specific part first); empty when it was not read.
    std::string signer;
    // The digest algorithm the signature names, "SHA-256"; empty when not read.
    std::string digestAlgorithm;
    // For Unreadable, SignatureBroken, DigestMismatch and Refused: what is
    // wrong, as the end of a sentence ("the certificate table lies outside
    // the file"), and the finding code that stands for it
    // ("signature-table-padding"; docs/mediacheck.md lists them).
    std::string problem;
    std::string_view code;
};

// What a signature may use beyond the rule: SHA-1, for the file's digest or
// the signer's, only where asked for (--allow-sha1). MD5 never.
struct SignatureRules {
    bool allowSha1 = false;
    // With an authority (a PEM certificate, --ca): the signer's certificate
    // must chain to it, be in its validity period now, and be for signing
    // code (the extended key usage Code Signing), as scripts/verify holds a
    // signed kit. Empty: whom it chains to is not asked.
    std::string authorityPem;
};

// A certificate table larger than this is no signature this tool reads: a
// signature with its certificates, nested signatures and time stamps takes
// some tens of kilobytes.
inline constexpr uint32_t kMostCertificateTable = 4u << 20;

// Reads up to size bytes of the file from offset into buffer; the count
// read, short only at the end of the file or on a read error.
using ReadAt = std::function<size_t(uint64_t offset, char* buffer, size_t size)>;

// The signature of a file of fileSize bytes, read through read.
SignatureCheck CheckSignature(uint64_t fileSize, const ReadAt& read, const SignatureRules& rules = {});
// The same of a file on disk; Unreadable when it cannot be read.
SignatureCheck CheckFileSignature(const std::filesystem::path& path, const SignatureRules& rules = {});
// The same of a file held in memory.
SignatureCheck CheckSignatureOfBytes(std::string_view file, const SignatureRules& rules = {});

// "signed by CN=..., intact" and the like, for reports.
std::string SignatureText(const SignatureCheck& check);
// "intact", "digest-mismatch"...: the status as JSON reports name it.
std::string_view SignatureStatusName(SignatureStatus status);

// --- what the platform's cryptography provides ---------------------------------

// SpcIndirectDataContent, the content an Authenticode signature signs, and
// the type of its data for a PE image: SpcPeImageData.
inline constexpr std::string_view kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
inline constexpr std::string_view kSpcPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";

// "SHA-256" for the digest algorithms a signature of a file may name (SHA-1
// and the SHA-2 family); empty for any other.
std::string_view DigestAlgorithmName(std::string_view oid);

// What the platform's cryptography says of a PKCS#7 SignedData blob (DER,
// its form already read here) and the content it signs (the contents of
// SpcIndirectDataContent, without its own tag and length).
struct DecodedSignature {
    bool read = false;    // decoded by the platform
    std::string problem;  // why not, when not
    std::string signer;   // see SignatureCheck::signer
    bool signatureVerifies = false;  // the signer's signature over its signed attributes and the content
};
DecodedSignature DecodeSignature(std::string_view signedData, std::string_view signedContent);

// Why the signer of a PKCS#7 SignedData blob (its form already read and its
// signature verified) is not trusted under the authority (a PEM
// certificate): its certificate does not chain to it ("signature-untrusted"),
// is outside its validity period now ("signature-expired"), or is not for
// signing code ("signature-not-for-code"); the code goes into code. Empty
// when it is trusted.
std::string TrustProblem(std::string_view signedData, const std::string& authorityPem, std::string_view& code);

// Hands a function that adds bytes to the digest to feed, which adds the
// file's bytes through it and returns whether it could read them all; the
// digest of the algorithm with that OID, or nothing when the algorithm is
// not one the platform computes or feed failed.
using AddBytes = std::function<void(std::string_view bytes)>;
std::optional<std::string> ComputeDigest(std::string_view algorithmOid,
                                         const std::function<bool(const AddBytes& add)>& feed);
