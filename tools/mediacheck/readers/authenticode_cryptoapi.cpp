// The signer's signature verified by Windows' own CryptoAPI (crypt32); the
// digests computed by it too. The form of the signature is read by the
// portable code (authenticode.cpp), as in the native build.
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

}  // namespace

DecodedSignature DecodeSignature(std::string_view signedData, std::string_view signedContent)
{
    // The content is the message's own; the portable code has checked the
    // message digest over it, as CryptMsgControl does not everywhere.
    (void)signedContent;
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

    std::optional<std::vector<BYTE>> signerInfo = MessageParameter(message, CMSG_SIGNER_CERT_INFO_PARAM, 0);
    PCCERT_CONTEXT signer =
        signerInfo ? CertGetSubjectCertificateFromStore(store, kEncoding, reinterpret_cast<CERT_INFO*>(signerInfo->data()))
                   : nullptr;
    if (signer != nullptr) {
        decoded.signer = SubjectOf(signer);
        // The signer's signature over the signed attributes; whom the
        // certificate chains up to is not asked.
        decoded.signatureVerifies = CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo) != FALSE;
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

std::string TrustProblem(std::string_view signedData, const std::string& authorityPem, std::string_view& code)
{
    // The Windows build refuses --ca on its command line: an authority of
    // the caller's own is not one CryptoAPI's chain engine is simply handed.
    (void)signedData;
    (void)authorityPem;
    code = "signature-untrusted";
    return "its chain is not checked by this build";
}
