// Files signed as a release signs them (osslsigncode, Authenticode), by a
// throwaway authority made with openssl for the test run: a CA of its own and
// a code-signing certificate it issued.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace signing {

// The subject of the signer's certificate, as the check reports it.
inline constexpr std::string_view kSignerSubject = "CN=Throwaway test signer, O=Tamvex Test";

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program by its argument vector (no shell between), its output into
// log; whether it exited with 0.
inline bool RunTool(const std::vector<std::string>& words, const std::string& log)
{
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Authority {
    std::string folder;  // empty: none could be made
    std::string log;
};

// Made once for the test program, in a temporary folder that stays until it ends.
inline const Authority& TestAuthority()
{
    static const Authority authority = [] {
        Authority made;
        std::string pattern = (std::filesystem::temp_directory_path() / "mediacheck-keys-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return made;
        std::string at = pattern + "/";
        made.log = at + "openssl.log";
        WriteFile(at + "signer.cnf", "[signer]\nbasicConstraints=critical,CA:FALSE\n"
                                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        bool ok =
            RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at + "ca.key", "-out",
                     at + "ca.pem", "-days", "2", "-subj", "/CN=Throwaway test CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    made.log) &&
            RunTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", at + "signer.key", "-out",
                     at + "signer.csr", "-subj", "/O=Tamvex Test/CN=Throwaway test signer"},
                    made.log) &&
            RunTool({"openssl", "x509", "-req", "-in", at + "signer.csr", "-CA", at + "ca.pem", "-CAkey",
                     at + "ca.key", "-CAcreateserial", "-out", at + "signer.pem", "-days", "2", "-extfile",
                     at + "signer.cnf", "-extensions", "signer"},
                    made.log);
        if (ok)
            made.folder = pattern;
        // Gone with the test program.
        static std::string remove = pattern;
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove, ignored);
        });
        return made;
    }();
    return authority;
}

// The file signed with the digest algorithm ("sha256", "sha1"); empty when
// signing failed (the test says why).
inline std::string Signed(std::string_view file, std::string_view digest = "sha256")
{
    const Authority& authority = TestAuthority();
    EXPECT_FALSE(authority.folder.empty()) << "no throwaway authority: see " << authority.log;
    if (authority.folder.empty())
        return std::string();
    static int count = 0;
    std::string stem = authority.folder + "/file" + std::to_string(++count);
    WriteFile(stem + ".in", file);
    std::string log = stem + ".log";
    bool ok = RunTool({"osslsigncode", "sign", "-certs", authority.folder + "/signer.pem", "-key",
                       authority.folder + "/signer.key", "-h", std::string(digest), "-n", "TamvexKit", "-in",
                       stem + ".in", "-out", stem + ".out"},
                      log);
    EXPECT_TRUE(ok) << "osslsigncode could not sign: " << ReadFile(log);
    return ok ? ReadFile(stem + ".out") : std::string();
}

}  // namespace signing

// --- signatures made otherwise than a release makes them ---------------------------

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace signing {

// How a signature of the file is made anew, by the throwaway authority's
// signer, over the content osslsigncode signed (SpcIndirectDataContent with
// the file's digest).
struct Craft {
    const EVP_MD* (*signerDigest)() = EVP_sha256;
    int signers = 1;
    bool signedAttributes = true;
    bool dataContentType = false;  // the content as plain data, not SpcIndirectDataContent
    // The signature itself added to its signer as a nested signature.
    bool nested = false;
};

inline uint32_t Get32At(std::string_view file, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + i])) << (8 * i);
    return value;
}

inline void Put32At(std::string& file, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>(value >> (8 * i));
}

// Where the certificate table's directory entry of a signed PE file sits.
inline size_t CertificateEntryOf(std::string_view file)
{
    size_t pe = Get32At(file, 0x3C);
    bool plus = static_cast<unsigned char>(file[pe + 24]) == 0x0B && static_cast<unsigned char>(file[pe + 25]) == 0x02;
    return pe + 24 + (plus ? 112 : 96) + 8 * 4;
}

// The file with its certificate table replaced by one entry holding blob,
// padded to eight bytes, at the same place.
inline std::string WithSignatureBlob(std::string file, std::string_view blob)
{
    size_t entry = CertificateEntryOf(file);
    uint32_t offset = Get32At(file, entry);
    file.resize(offset);
    std::string table(8, '\0');
    table += blob;
    table.resize((table.size() + 7) / 8 * 8, '\0');
    Put32At(table, 0, static_cast<uint32_t>(table.size()));
    table[4] = 0x00;
    table[5] = 0x02;
    table[6] = 0x02;
    table[7] = 0x00;
    Put32At(file, entry + 4, static_cast<uint32_t>(table.size()));
    return file + table;
}

// The PKCS#7 blob of a signed file's first certificate entry.
inline std::string SignatureBlobOf(std::string_view file)
{
    uint32_t offset = Get32At(file, CertificateEntryOf(file));
    return std::string(file.substr(offset + 8, Get32At(file, offset) - 8));
}

// The file, signed by osslsigncode, signed again as craft says; empty when
// that failed.
inline std::string Resigned(const std::string& signedFile, const Craft& craft)
{
    const Authority& authority = TestAuthority();
    if (signedFile.empty() || authority.folder.empty())
        return std::string();
    std::string blob = SignatureBlobOf(signedFile);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(blob.data());
    PKCS7* original = d2i_PKCS7(nullptr, &at, static_cast<long>(blob.size()));
    BIO* certificateFile = BIO_new_file((authority.folder + "/signer.pem").c_str(), "r");
    BIO* keyFile = BIO_new_file((authority.folder + "/signer.key").c_str(), "r");
    X509* certificate = certificateFile ? PEM_read_bio_X509(certificateFile, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyFile ? PEM_read_bio_PrivateKey(keyFile, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(certificateFile);
    BIO_free(keyFile);
    std::string result;
    if (original != nullptr && certificate != nullptr && key != nullptr) {
        // SpcIndirectDataContent whole, and its contents, which are signed.
        const ASN1_STRING* sequence = original->d.sign->contents->d.other->value.sequence;
        std::string content(reinterpret_cast<const char*>(ASN1_STRING_get0_data(sequence)),
                            static_cast<size_t>(ASN1_STRING_length(sequence)));
        size_t header = (static_cast<unsigned char>(content[1]) & 0x80) ? 2 + (content[1] & 0x7F) : 2;
        ASN1_OBJECT* spcIndirect = OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1);

        PKCS7* p7 = PKCS7_new();
        PKCS7_set_type(p7, NID_pkcs7_signed);
        PKCS7_add_certificate(p7, certificate);
        std::vector<PKCS7_SIGNER_INFO*> infos;
        for (int i = 0; i < craft.signers; ++i) {
            PKCS7_SIGNER_INFO* info = PKCS7_add_signature(p7, certificate, key, craft.signerDigest());
            if (info != nullptr && craft.signedAttributes)
                PKCS7_add_signed_attribute(info, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                           craft.dataContentType ? OBJ_nid2obj(NID_pkcs7_data)
                                                                 : OBJ_dup(spcIndirect));
            infos.push_back(info);
        }
        // Signed as data first (PKCS7_dataInit takes no other content), then
        // the content put in.
        PKCS7_content_new(p7, NID_pkcs7_data);
        BIO* signing = PKCS7_dataInit(p7, nullptr);
        bool ok = signing != nullptr &&
                  BIO_write(signing, content.data() + header, static_cast<int>(content.size() - header)) > 0 &&
                  BIO_flush(signing) == 1 && PKCS7_dataFinal(p7, signing) == 1;
        BIO_free_all(signing);
        if (ok && craft.dataContentType) {
            PKCS7* data = PKCS7_new();
            PKCS7_set_type(data, NID_pkcs7_data);
            ASN1_OCTET_STRING_set(data->d.data, reinterpret_cast<const unsigned char*>(content.data() + header),
                                  static_cast<int>(content.size() - header));
            PKCS7_set_content(p7, data);
        } else if (ok) {
            PKCS7* indirect = PKCS7_new();
            indirect->type = OBJ_dup(spcIndirect);
            indirect->d.other = ASN1_TYPE_new();
            ASN1_STRING* value = ASN1_STRING_new();
            ASN1_STRING_set(value, content.data(), static_cast<int>(content.size()));
            ASN1_TYPE_set(indirect->d.other, V_ASN1_SEQUENCE, value);
            PKCS7_set_content(p7, indirect);
        }
        if (ok && craft.nested && !infos.empty() && infos[0] != nullptr) {
            int nid = OBJ_txt2nid("1.3.6.1.4.1.311.2.4.1");
            if (nid == NID_undef)
                nid = OBJ_create("1.3.6.1.4.1.311.2.4.1", "spcNestedSignature", "SPC nested signature");
            ASN1_STRING* nestedValue = ASN1_STRING_new();
            ASN1_STRING_set(nestedValue, blob.data(), static_cast<int>(blob.size()));
            PKCS7_add_attribute(infos[0], nid, V_ASN1_SEQUENCE, nestedValue);
        }
        unsigned char* der = nullptr;
        int length = ok ? i2d_PKCS7(p7, &der) : -1;
        if (length > 0)
            result = WithSignatureBlob(signedFile, std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(length)));
        OPENSSL_free(der);
        PKCS7_free(p7);
        ASN1_OBJECT_free(spcIndirect);
    }
    PKCS7_free(original);
    X509_free(certificate);
    EVP_PKEY_free(key);
    EXPECT_FALSE(result.empty()) << "the signature could not be made anew";
    return result;
}

}  // namespace signing

// --- signers a gate with --ca must refuse ---------------------------------------------

#include <openssl/x509v3.h>

namespace signing {

// The file signed by osslsigncode with the certificate and key given;
// empty when signing failed (the test says why).
inline std::string SignedWith(std::string_view file, const std::string& certificate, const std::string& key)
{
    const Authority& authority = TestAuthority();
    if (authority.folder.empty())
        return std::string();
    static int count = 0;
    std::string stem = authority.folder + "/with" + std::to_string(++count);
    WriteFile(stem + ".in", file);
    std::string log = stem + ".log";
    bool ok = RunTool({"osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256", "-n", "TamvexKit",
                       "-in", stem + ".in", "-out", stem + ".out"},
                      log);
    EXPECT_TRUE(ok) << "osslsigncode could not sign: " << ReadFile(log);
    return ok ? ReadFile(stem + ".out") : std::string();
}

// Another authority's own certificate (PEM), made once: one that issued
// none of the test's signers.
inline std::string OtherAuthorityPem()
{
    static const std::string path = [] {
        const Authority& authority = TestAuthority();
        if (authority.folder.empty())
            return std::string();
        std::string at = authority.folder + "/";
        bool ok = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at + "other-ca.key",
                           "-out", at + "other-ca.pem", "-days", "2", "-subj", "/CN=Another test CA", "-addext",
                           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                          authority.log);
        return ok ? at + "other-ca.pem" : std::string();
    }();
    EXPECT_FALSE(path.empty()) << "no second authority: see " << TestAuthority().log;
    return path;
}

// A code-signing certificate of the test authority for the signer's key
// whose validity ended yesterday (PEM), made once with libcrypto: openssl's
// command line issues none in the past.
inline std::string ExpiredSignerPem()
{
    static const std::string path = []() -> std::string {
        const Authority& authority = TestAuthority();
        if (authority.folder.empty())
            return std::string();
        auto readKey = [](const std::string& file) {
            BIO* bio = BIO_new_file(file.c_str(), "r");
            EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
            BIO_free(bio);
            return key;
        };
        BIO* caFile = BIO_new_file((authority.folder + "/ca.pem").c_str(), "r");
        X509* ca = caFile ? PEM_read_bio_X509(caFile, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(caFile);
        EVP_PKEY* caKey = readKey(authority.folder + "/ca.key");
        EVP_PKEY* key = readKey(authority.folder + "/signer.key");
        X509* made = X509_new();
        std::string out = authority.folder + "/expired.pem";
        bool ok = ca && caKey && key && made;
        if (ok) {
            X509_set_version(made, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(made), 4242);
            X509_gmtime_adj(X509_getm_notBefore(made), -10L * 24 * 3600);
            X509_gmtime_adj(X509_getm_notAfter(made), -1L * 24 * 3600);
            X509_set_pubkey(made, key);
            X509_NAME* name = X509_get_subject_name(made);
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("Tamvex Test"), -1, -1, 0);
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("Expired test signer"), -1, -1, 0);
            X509_set_issuer_name(made, X509_get_subject_name(ca));
            X509V3_CTX context;
            X509V3_set_ctx(&context, ca, made, nullptr, nullptr, 0);
            for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                                      std::pair{NID_key_usage, "critical,digitalSignature"},
                                      std::pair{NID_ext_key_usage, "codeSigning"}}) {
                X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
                ok = ok && extension != nullptr && X509_add_ext(made, extension, -1) == 1;
                X509_EXTENSION_free(extension);
            }
            ok = ok && X509_sign(made, caKey, EVP_sha256()) > 0;
            BIO* written = ok ? BIO_new_file(out.c_str(), "w") : nullptr;
            ok = written != nullptr && PEM_write_bio_X509(written, made) == 1;
            BIO_free(written);
        }
        X509_free(made);
        X509_free(ca);
        EVP_PKEY_free(caKey);
        EVP_PKEY_free(key);
        return ok ? out : std::string();
    }();
    EXPECT_FALSE(path.empty()) << "no expired signer could be made";
    return path;
}

}  // namespace signing
