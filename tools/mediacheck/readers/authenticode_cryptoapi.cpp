// The signature decoded, and its signer's signature verified, by Windows'
// own CryptoAPI (crypt32; SpcIndirectDataContent through the decoder
// wintrust registers); the digests computed by it too.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/mediacheck/readers/authenticode.h"

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// A parameter of a decoded message, as CryptMsgGetParam gives it.
std::optional<std::vector<BYTE>> MessageParameter(HCRYPTMSG message, DWORD type, DWORD index)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(message, type, index, nullptr, &size))
        return std::nullopt;
    std::vector<BYTE> bytes(size);
    if (size != 0 && !CryptMsgGetParam(message, type, index, bytes.data(), &size))
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// der decoded as the structure type names, into buffer (which the structure
// points into); the structure, or null.
const void* Decoded(LPCSTR structType, const std::vector<BYTE>& der, std::vector<BYTE>& buffer)
{
    DWORD size = 0;
    if (der.empty() || !CryptDecodeObjectEx(kEncoding, structType, der.data(), static_cast<DWORD>(der.size()), 0,
                                            nullptr, nullptr, &size))
        return nullptr;
    buffer.assign(size, 0);
    if (!CryptDecodeObjectEx(kEncoding, structType, der.data(), static_cast<DWORD>(der.size()), 0, nullptr,
                             buffer.data(), &size))
        return nullptr;
    return buffer.data();
}

std::string Utf8Of(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(size - 1));
    return utf8;
}

// The certificate's subject, most specific part first.
std::string SubjectOf(PCCERT_CONTEXT certificate)
{
    constexpr DWORD kFlags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    CERT_NAME_BLOB* name = &certificate->pCertInfo->Subject;
    DWORD length = CertNameToStrW(X509_ASN_ENCODING, name, kFlags, nullptr, 0);
    if (length <= 1)
        return std::string();
    std::vector<wchar_t> text(length);
    CertNameToStrW(X509_ASN_ENCODING, name, kFlags, text.data(), length);
    return Utf8Of(text.data());
}

// Whether the message digest among the signed attributes is the digest of
// the content: SpcIndirectDataContent's contents, without its own tag and
// length, which are its elements one after another. Windows checks this in
// CMSG_CTRL_VERIFY_SIGNATURE too, but not every implementation of that call
// does, and without it a changed digest of the file would pass as signed.
bool MessageDigestHolds(HCRYPTMSG message, const std::vector<BYTE>& content)
{
    std::optional<std::vector<BYTE>> info = MessageParameter(message, CMSG_SIGNER_INFO_PARAM, 0);
    std::vector<BYTE> elementsBuffer;
    auto* elements = static_cast<const CRYPT_SEQUENCE_OF_ANY*>(Decoded(X509_SEQUENCE_OF_ANY, content, elementsBuffer));
    if (!info || elements == nullptr)
        return false;
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(info->data());
    std::optional<std::string> computed;
    if (signer->HashAlgorithm.pszObjId != nullptr)
        computed = ComputeDigest(signer->HashAlgorithm.pszObjId, [elements](const AddBytes& add) {
            for (DWORD i = 0; i < elements->cValue; ++i)
                add(std::string_view(reinterpret_cast<const char*>(elements->rgValue[i].pbData),
                                     elements->rgValue[i].cbData));
            return true;
        });
    if (!computed)
        return false;
    for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
        if (attribute.pszObjId == nullptr || strcmp(attribute.pszObjId, szOID_PKCS_9_MESSAGE_DIGEST) != 0)
            continue;
        if (attribute.cValue != 1)
            return false;
        std::vector<BYTE> der(attribute.rgValue[0].pbData, attribute.rgValue[0].pbData + attribute.rgValue[0].cbData);
        std::vector<BYTE> buffer;
        const auto* digest = static_cast<const CRYPT_DATA_BLOB*>(Decoded(X509_OCTET_STRING, der, buffer));
        return digest != nullptr && digest->cbData == computed->size() &&
               std::equal(computed->begin(), computed->end(), reinterpret_cast<const char*>(digest->pbData));
    }
    return false;
}

}  // namespace

DecodedSignature DecodeSignature(std::string_view signedData)
{
    DecodedSignature decoded;
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(signedData.size()),
                         reinterpret_cast<BYTE*>(const_cast<char*>(signedData.data()))};
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    if (signedData.empty() ||
        !CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message, nullptr)) {
        decoded.problem = "the certificate table's first entry holds no PKCS#7 structure";
        return decoded;
    }
    std::unique_ptr<void, void (*)(void*)> closeStore(store, [](void* s) { CertCloseStore(s, 0); });
    std::unique_ptr<void, void (*)(void*)> closeMessage(message, [](void* m) { CryptMsgClose(m); });

    std::optional<std::vector<BYTE>> contentType = MessageParameter(message, CMSG_INNER_CONTENT_TYPE_PARAM, 0);
    std::string type = contentType ? std::string(reinterpret_cast<const char*>(contentType->data()),
                                                 strnlen(reinterpret_cast<const char*>(contentType->data()),
                                                         contentType->size()))
                                   : std::string();
    if (type != kSpcIndirectDataOid) {
        decoded.problem = "the signature signs no SpcIndirectDataContent (content type " + type + ")";
        return decoded;
    }
    std::optional<std::vector<BYTE>> content = MessageParameter(message, CMSG_CONTENT_PARAM, 0);
    std::vector<BYTE> buffer;
    auto* indirect = content ? static_cast<const SPC_INDIRECT_DATA_CONTENT*>(
                                   Decoded(SPC_INDIRECT_DATA_CONTENT_STRUCT, *content, buffer))
                             : nullptr;
    if (indirect == nullptr) {
        decoded.problem = "the signature's SpcIndirectDataContent cannot be decoded";
        return decoded;
    }
    std::string dataType = indirect->Data.pszObjId != nullptr ? indirect->Data.pszObjId : "";
    if (dataType != kSpcPeImageDataOid) {
        decoded.problem = "the signature is not that of a PE image (its data type is " + dataType + ")";
        return decoded;
    }
    decoded.digestAlgorithmOid = indirect->DigestAlgorithm.pszObjId != nullptr ? indirect->DigestAlgorithm.pszObjId : "";
    decoded.signedDigest.assign(reinterpret_cast<const char*>(indirect->Digest.pbData), indirect->Digest.cbData);

    std::optional<std::vector<BYTE>> signerInfo = MessageParameter(message, CMSG_SIGNER_CERT_INFO_PARAM, 0);
    PCCERT_CONTEXT signer =
        signerInfo ? CertGetSubjectCertificateFromStore(store, kEncoding, reinterpret_cast<CERT_INFO*>(signerInfo->data()))
                   : nullptr;
    if (signer != nullptr) {
        decoded.signer = SubjectOf(signer);
        // The signer's signature over the signed attributes, and their
        // message digest over the content; whom the certificate chains up
        // to is not asked.
        decoded.signatureVerifies = CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo) != FALSE &&
                                    MessageDigestHolds(message, *content);
        CertFreeCertificateContext(signer);
    }
    decoded.read = true;
    return decoded;
}

std::optional<std::string> ComputeDigest(std::string_view algorithmOid,
                                         const std::function<bool(const AddBytes& add)>& feed)
{
    ALG_ID algorithm = CertOIDToAlgId(std::string(algorithmOid).c_str());
    HCRYPTPROV provider = 0;
    if (algorithm == 0 || !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return std::nullopt;
    HCRYPTHASH hash = 0;
    std::optional<std::string> digest;
    if (CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
        bool hashed = true;
        bool added = feed([&](std::string_view bytes) {
            hashed = hashed && CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size()), 0);
        });
        BYTE value[64];
        DWORD length = sizeof value;
        if (added && hashed && CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0))
            digest = std::string(reinterpret_cast<const char*>(value), length);
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return digest;
}
