// SHA-256 from OpenSSL's libcrypto (the native build).
#include <openssl/evp.h>

#include "tools/mediaset/sha256.h"

// failed stays set once any step fails, so later calls do nothing.
struct Sha256Context {
    EVP_MD_CTX* context = nullptr;
    bool failed = false;
};

void Sha256ContextFree::operator()(Sha256Context* context) const
{
    EVP_MD_CTX_free(context->context);
    delete context;
}

void Sha256Begin(Sha256& sha)
{
    sha.context.reset(new Sha256Context);
    sha.context->context = EVP_MD_CTX_new();
    // A context that could not be created or initialised marks the hash failed.
    sha.context->failed = sha.context->context == nullptr ||
                          EVP_DigestInit_ex(sha.context->context, EVP_sha256(), nullptr) != 1;
}

void Sha256Add(Sha256& sha, std::string_view bytes)
{
    // Empty input, a missing context or an earlier failure leaves the hash as it is.
    if (!sha.context || sha.context->failed || bytes.empty())
        return;
    sha.context->failed = EVP_DigestUpdate(sha.context->context, bytes.data(), bytes.size()) != 1;
}

bool Sha256Finish(Sha256& sha, unsigned char (&digest)[32])
{
    unsigned int length = 0;
    bool done = sha.context && !sha.context->failed &&
                EVP_DigestFinal_ex(sha.context->context, digest, &length) == 1 && length == sizeof digest;
    // Resetting frees the context, so sha is spent even when finishing fails.
    sha.context.reset();
    return done;
}
