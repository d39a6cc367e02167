// The signature decoded, and its signer's signature verified, by OpenSSL's
// libcrypto; the digests computed by it too.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

#include "tools/mediacheck/readers/authenticode.h"

namespace {

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

std::string OidText(const ASN1_OBJECT* object)
{
    char text[128];
    int length = OBJ_obj2txt(text, sizeof text, object, 1);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text)
        return std::string();
    return std::string(text, static_cast<size_t>(length));
}

// The certificate's subject, most specific part first, in UTF-8 with
// control characters escaped.
std::string SubjectOf(X509* certificate)
{
    Owned<BIO> out(BIO_new(BIO_s_mem()), [](BIO* bio) { BIO_free(bio); });
    constexpr unsigned long kFlags =
        (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN;
    if (!out || X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, kFlags) < 0)
        return std::string();
    char* text = nullptr;
    long length = BIO_get_mem_data(out.get(), &text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// One DER header at data (at most size bytes): its tag, and where its
// contents begin and end. Only definite lengths, as DER has.
bool ReadHeader(const unsigned char*& data, long size, int wantedTag, const unsigned char*& end)
{
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const unsigned char* start = data;
    int result = ASN1_get_object(&data, &length, &tag, &tagClass, size);
    if ((result & 0x80) != 0 || (result & 0x01) != 0 || tag != wantedTag || tagClass != V_ASN1_UNIVERSAL)
        return false;
    if (length > size - (data - start))
        return false;
    end = data + length;
    return true;
}

}  // namespace

DecodedSignature DecodeSignature(std::string_view signedData)
{
    DecodedSignature decoded;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(signedData.data());
    Owned<PKCS7> p7(d2i_PKCS7(nullptr, &at, static_cast<long>(signedData.size())), PKCS7_free);
    ERR_clear_error();
    if (!p7) {
        decoded.problem = "the certificate table's first entry holds no PKCS#7 structure";
        return decoded;
    }
    if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr || p7->d.sign->contents == nullptr) {
        decoded.problem = "the certificate table's first entry holds no PKCS#7 SignedData";
        return decoded;
    }
    PKCS7* content = p7->d.sign->contents;
    if (OidText(content->type) != kSpcIndirectDataOid || content->d.other == nullptr ||
        content->d.other->type != V_ASN1_SEQUENCE || content->d.other->value.sequence == nullptr) {
        decoded.problem = "the signature signs no SpcIndirectDataContent (content type " +
                          OidText(content->type) + ")";
        return decoded;
    }

    // SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue,
    // messageDigest DigestInfo }; the signer signs its contents, without the
    // outer tag and length.
    const ASN1_STRING* sequence = content->d.other->value.sequence;
    const unsigned char* data = ASN1_STRING_get0_data(sequence);
    long size = ASN1_STRING_length(sequence);
    const unsigned char* contentEnd = nullptr;
    const unsigned char* attributeEnd = nullptr;
    if (!ReadHeader(data, size, V_ASN1_SEQUENCE, contentEnd)) {
        decoded.problem = "the signature's SpcIndirectDataContent is no DER sequence";
        return decoded;
    }
    const unsigned char* contentStart = data;
    // data: SEQUENCE { type OBJECT IDENTIFIER, value ANY OPTIONAL }.
    if (!ReadHeader(data, contentEnd - data, V_ASN1_SEQUENCE, attributeEnd)) {
        decoded.problem = "the signature's SpcIndirectDataContent holds no data attribute";
        return decoded;
    }
    const unsigned char* typeAt = data;
    Owned<ASN1_OBJECT> dataType(d2i_ASN1_OBJECT(nullptr, &typeAt, attributeEnd - data), ASN1_OBJECT_free);
    if (!dataType || OidText(dataType.get()) != kSpcPeImageDataOid) {
        decoded.problem = "the signature is not that of a PE image (its data type is " +
                          (dataType ? OidText(dataType.get()) : std::string("unreadable")) + ")";
        ERR_clear_error();
        return decoded;
    }
    data = attributeEnd;
    Owned<X509_SIG> digestInfo(d2i_X509_SIG(nullptr, &data, contentEnd - data), X509_SIG_free);
    ERR_clear_error();
    if (!digestInfo || data != contentEnd) {
        decoded.problem = "the signature's SpcIndirectDataContent holds no readable DigestInfo";
        return decoded;
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(digestInfo.get(), &algorithm, &digest);
    decoded.digestAlgorithmOid = OidText(algorithm->algorithm);
    decoded.signedDigest.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)),
                                static_cast<size_t>(ASN1_STRING_length(digest)));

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
    Owned<BIO> signedContent(BIO_new(BIO_f_null()), [](BIO* bio) { BIO_free_all(bio); });
    BIO* bytes = BIO_new_mem_buf(contentStart, static_cast<int>(contentEnd - contentStart));
    if (signedContent && bytes != nullptr)
        BIO_push(signedContent.get(), bytes);
    else
        BIO_free(bytes);
    Owned<X509_STORE> noAuthorities(X509_STORE_new(), X509_STORE_free);
    decoded.signatureVerifies = signedContent && bytes != nullptr && noAuthorities && signers &&
                                PKCS7_verify(p7.get(), nullptr, noAuthorities.get(), signedContent.get(), nullptr,
                                             PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    ERR_clear_error();
    decoded.read = true;
    return decoded;
}

std::optional<std::string> ComputeDigest(std::string_view algorithmOid,
                                         const std::function<bool(const AddBytes& add)>& feed)
{
    Owned<ASN1_OBJECT> object(OBJ_txt2obj(std::string(algorithmOid).c_str(), 1), ASN1_OBJECT_free);
    const EVP_MD* method = object ? EVP_get_digestbyobj(object.get()) : nullptr;
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ERR_clear_error();
    if (method == nullptr || !context || EVP_DigestInit_ex(context.get(), method, nullptr) != 1)
        return std::nullopt;
    bool added = feed([&context](std::string_view bytes) {
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!added || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(digest), length);
}
