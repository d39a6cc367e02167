// The Authenticode signature of a PE file, checked as Windows checks it
// before it shows a program or library as signed: the digest of the file
// (all of it but the checksum field, the certificate table's directory entry
// and the certificate table) against the digest the signature carries, and
// the signer's signature over that digest. Whom the signer's certificate
// chains up to is not checked here.
//
// The file is read as a stream, in blocks, whatever its size; of it only the
// headers and the certificate table are held, and a table larger than
// kMostCertificateTable is refused unread. Every offset the file gives is
// checked against the file before it is followed: the file is untrusted.
//
// The signature itself (WIN_CERTIFICATE, PKCS#7 SignedData,
// SpcIndirectDataContent) is decoded by the platform's cryptography:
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
    Intact,           // the digest signed is the file's, and the signature verifies
};

struct SignatureCheck {
    SignatureStatus status = SignatureStatus::Unsigned;
    // The subject of the signer's certificate, "CN=..., O=..." (most
    // specific part first); empty when it was not read.
    std::string signer;
    // The digest algorithm the signature names, "SHA-256"; empty when not read.
    std::string digestAlgorithm;
    // For Unreadable, SignatureBroken and DigestMismatch: what is wrong, as
    // the end of a sentence ("the certificate table lies outside the file").
    std::string problem;
};

// A certificate table larger than this is no signature this tool reads: a
// signature with its certificates, nested signatures and time stamps takes
// some tens of kilobytes.
inline constexpr uint32_t kMostCertificateTable = 4u << 20;

// Reads up to size bytes of the file from offset into buffer; the count
// read, short only at the end of the file or on a read error.
using ReadAt = std::function<size_t(uint64_t offset, char* buffer, size_t size)>;

// The signature of a file of fileSize bytes, read through read.
SignatureCheck CheckSignature(uint64_t fileSize, const ReadAt& read);
// The same of a file on disk; Unreadable when it cannot be read.
SignatureCheck CheckFileSignature(const std::filesystem::path& path);
// The same of a file held in memory.
SignatureCheck CheckSignatureOfBytes(std::string_view file);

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

// What a PKCS#7 SignedData blob (a WIN_CERTIFICATE's bCertificate) says.
struct DecodedSignature {
    bool read = false;  // an Authenticode signature of a PE image, decoded
    std::string problem;  // why not, when not
    std::string digestAlgorithmOid;  // of SpcIndirectDataContent's DigestInfo
    std::string signedDigest;        // the digest's bytes
    std::string signer;              // see SignatureCheck::signer
    bool signatureVerifies = false;  // the signer's signature over the content
};
DecodedSignature DecodeSignature(std::string_view signedData);

// Hands a function that adds bytes to the digest to feed, which adds the
// file's bytes through it and returns whether it could read them all; the
// digest of the algorithm with that OID, or nothing when the algorithm is
// not one the platform computes or feed failed.
using AddBytes = std::function<void(std::string_view bytes)>;
std::optional<std::string> ComputeDigest(std::string_view algorithmOid,
                                         const std::function<bool(const AddBytes& add)>& feed);
