// The signature decoded, and its signer's signature verified, by OpenSSL's
// libcrypto; the digests computed by it too.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "tools/mediacheck/readers/authenticode.h"

namespace {

// A unique_ptr whose deleter is a function pointer, so each libcrypto object is freed by its own
// free function on every return path, early ones included.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// The certificate's subject, most specific part first, in UTF-8 with
// control characters escaped.
std::string SubjectOf(X509* certificate)
{
    Owned<BIO> out(BIO_new(BIO_s_mem()), [](BIO* bio) { BIO_free(bio); });
    // RFC 2253 escaping, but bytes with the top bit set are left as they are so UTF-8 passes
    // through; parts are separated by ", " (multi-valued ones by " + "), in reverse order so CN
    // comes first, with short field names.
    constexpr unsigned long kFlags =
        (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN;
    if (!out || X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, kFlags) < 0)
        return std::string();
    char* text = nullptr;
    // The pointer is into the BIO's own buffer and is not NUL-terminated, so it is copied by
    // length before out is freed.
    long length = BIO_get_mem_data(out.get(), &text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace

DecodedSignature DecodeSignature(std::string_view signedData, std::string_view signedContent)
{
    DecodedSignature decoded;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(signedData.data());
    // d2i_PKCS7 reads one structure from the start; how far it advanced at is not looked at here.
    Owned<PKCS7> p7(d2i_PKCS7(nullptr, &at, static_cast<long>(signedData.size())), PKCS7_free);
    // libcrypto queues errors per thread; each failure's entries are cleared here so none are left
    // behind for later calls.
    ERR_clear_error();
    if (!p7) {
        decoded.problem = "the certificate table's first entry holds no PKCS#7 structure";
        return decoded;
    }
    // The type and its contents are checked before the code below reaches into p7->d.sign.
    if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr || p7->d.sign->contents == nullptr) {
        decoded.problem = "the certificate table's first entry holds no PKCS#7 SignedData";
        return decoded;
    }
    // The signers are found among the certificates the signature carries. The stack is new, but
    // its certificates belong to p7, so only the stack is freed. With no signer found, signer
    // stays empty and signatureVerifies false, yet read is still true.
    Owned<STACK_OF(X509)> signers(PKCS7_get0_signers(p7.get(), nullptr, 0), [](STACK_OF(X509)* stack) {
        sk_X509_free(stack);
    });
    ERR_clear_error();
    if (signers && sk_X509_num(signers.get()) > 0)
        decoded.signer = SubjectOf(sk_X509_value(signers.get(), 0));

    // The signer's signature over the signed attributes, and their message
    // digest over the content; whom the certificate chains up to is not
    // asked (PKCS7_NOVERIFY).
    // The content goes through a filter that passes it on unchanged: given
    // a memory BIO itself, PKCS7_verify copies it into one of its own, which
    // it leaks when the signature names a digest it does not know.
    Owned<BIO> content(BIO_new(BIO_f_null()), [](BIO* bio) { BIO_free_all(bio); });
    // A read-only BIO over the caller's bytes, which must outlive content. When pushed,
    // BIO_free_all on content frees both; when not, it is freed here alone.
    BIO* bytes = BIO_new_mem_buf(signedContent.data(), static_cast<int>(signedContent.size()));
    if (content && bytes != nullptr)
        BIO_push(content.get(), bytes);
    else
        BIO_free(bytes);
    // An empty store: PKCS7_verify takes one even though PKCS7_NOVERIFY leaves it unused.
    Owned<X509_STORE> noAuthorities(X509_STORE_new(), X509_STORE_free);
    // PKCS7_BINARY takes the content byte for byte, with no translation of line endings. Any
    // failure leaves signatureVerifies false while read stays true.
    decoded.signatureVerifies = content && bytes != nullptr && noAuthorities && signers &&
                                PKCS7_verify(p7.get(), nullptr, noAuthorities.get(), content.get(), nullptr,
                                             PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    ERR_clear_error();
    decoded.read = true;
    return decoded;
}

std::optional<std::string> ComputeDigest(std::string_view algorithmOid,
                                         const std::function<bool(const AddBytes& add)>& feed)
{
    // With no_name set to 1, only a dotted numeric OID is accepted, not a name such as "SHA256".
    Owned<ASN1_OBJECT> object(OBJ_txt2obj(std::string(algorithmOid).c_str(), 1), ASN1_OBJECT_free);
    const EVP_MD* method = object ? EVP_get_digestbyobj(object.get()) : nullptr;
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ERR_clear_error();
    // An OID libcrypto knows no digest for, such as one for a signature algorithm, ends here with
    // nothing.
    if (method == nullptr || !context || EVP_DigestInit_ex(context.get(), method, nullptr) != 1)
        return std::nullopt;
    bool added = feed([&context](std::string_view bytes) {
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    });
    // EVP_MAX_MD_SIZE holds the output of any digest libcrypto computes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // When feed could not read every byte, the digest is not finalized. The context is freed by
    // its owner either way.
    if (!added || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string TrustProblem(std::string_view signedData, const std::string& authorityPem, std::string_view& code)
{
    // Set first so that every early return carries it; only an expired certificate and one not for
    // code replace it.
    code = "signature-untrusted";
    Owned<BIO> pem(BIO_new_mem_buf(authorityPem.data(), static_cast<int>(authorityPem.size())),
                   [](BIO* bio) { BIO_free(bio); });
    // Only the first certificate in authorityPem is read.
    Owned<X509> authority(pem ? PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(signedData.data());
    Owned<PKCS7> p7(d2i_PKCS7(nullptr, &at, static_cast<long>(signedData.size())), PKCS7_free);
    ERR_clear_error();
    if (!authority)
        return "the authority given is no PEM certificate";
    if (!p7 || !PKCS7_type_is_signed(p7.get()))
        return "its signature cannot be read";
    Owned<STACK_OF(X509)> signers(PKCS7_get0_signers(p7.get(), nullptr, 0), [](STACK_OF(X509)* stack) {
        sk_X509_free(stack);
    });
    ERR_clear_error();
    // Exactly one signer is required; a signature with several is refused here.
    if (!signers || sk_X509_num(signers.get()) != 1)
        return "its signature does not carry its signer's certificate";
    X509* signer = sk_X509_value(signers.get(), 0);
    std::string subject = SubjectOf(signer);
    // The chain, from the certificates the signature carries up to the
    // authority, each in its validity period now.
    Owned<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
    Owned<X509_STORE_CTX> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    // The store holds only the authority; the signature's own certificates go to the context as
    // untrusted intermediates, from which the chain is built.
    if (!store || !context || X509_STORE_add_cert(store.get(), authority.get()) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), signer, p7->d.sign->cert) != 1) {
        ERR_clear_error();
        return "its chain cannot be checked here";
    }
    int verified = X509_verify_cert(context.get());
    int why = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    if (verified != 1) {
        std::string reason = X509_verify_cert_error_string(why);
        // Both ends of the validity period, checked against the current time, count as expired.
        if (why == X509_V_ERR_CERT_HAS_EXPIRED || why == X509_V_ERR_CERT_NOT_YET_VALID) {
            code = "signature-expired";
            return "its signer's certificate (" + subject + ") is not valid now: " + reason;
        }
        return "its signer (" + subject + ") is not vouched for by the authority " + SubjectOf(authority.get()) +
               ": " + reason;
    }
    // Windows takes an Authenticode signature only from a certificate for
    // signing code, and scripts/sign signs with nothing else.
    uint32_t usages = X509_get_extended_key_usage(signer);
    // Without the extension, X509_get_extended_key_usage reports every usage, so the flag that the
    // extension is present is tested first.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0 || (usages & XKU_CODE_SIGN) == 0) {
        code = "signature-not-for-code";
        return "its signer's certificate (" + subject + ") is not for signing code: it lacks the extended key "
               "usage Code Signing";
    }
    // X509_check_ca returns nonzero for any certificate that can act as an authority.
    if (X509_check_ca(signer) != 0) {
        code = "signature-not-for-code";
        return "its signer's certificate (" + subject + ") is a certificate authority's own, with which Windows "
               "accepts no signed code";
    }
    // An empty string means trusted; code still holds "signature-untrusted" here, so callers must
    // go by the empty string.
    return std::string();
}
