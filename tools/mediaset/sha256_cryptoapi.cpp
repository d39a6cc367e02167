// SHA-256 from CryptoAPI (the Windows builds): the AES provider, which has
// SHA-2, opened for hashing only.
#include <windows.h>
#include <wincrypt.h>

#include "tools/mediaset/sha256.h"

// failed stays set once any step fails, and Sha256Add and Sha256Finish then do nothing.
struct Sha256Context {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    bool failed = false;
};

// The hash is destroyed before its provider is released. A zero handle means it was never obtained
// and is skipped.
void Sha256ContextFree::operator()(Sha256Context* context) const
{
    if (context->hash != 0)
        CryptDestroyHash(context->hash);
    if (context->provider != 0)
        CryptReleaseContext(context->provider, 0);
    delete context;
}

void Sha256Begin(Sha256& sha)
{
    sha.context.reset(new Sha256Context);
    Sha256Context& context = *sha.context;
    // CRYPT_VERIFYCONTEXT needs no key container. If acquiring fails, the || stops before
    // CryptCreateHash is called.
    context.failed = !CryptAcquireContextW(&context.provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
                     !CryptCreateHash(context.provider, CALG_SHA_256, 0, 0, &context.hash);
}

void Sha256Add(Sha256& sha, std::string_view bytes)
{
    // CryptHashData takes a DWORD count: a larger piece goes in parts.
    constexpr size_t kMostAtOnce = 1u << 30;
    while (sha.context && !sha.context->failed && !bytes.empty()) {
        // Pieces are at most 1073741824 bytes, which fits a DWORD. A 3-gigabyte piece goes in
        // three calls.
        size_t count = bytes.size() < kMostAtOnce ? bytes.size() : kMostAtOnce;
        sha.context->failed = !CryptHashData(sha.context->hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                             static_cast<DWORD>(count), 0);
        bytes.remove_prefix(count);
    }
}

bool Sha256Finish(Sha256& sha, unsigned char (&digest)[32])
{
    DWORD length = sizeof digest;
    // The digest counts only if CryptGetHashParam returns exactly 32 bytes.
    bool done = sha.context && !sha.context->failed &&
                CryptGetHashParam(sha.context->hash, HP_HASHVAL, digest, &length, 0) && length == sizeof digest;
    sha.context.reset();
    return done;
}
