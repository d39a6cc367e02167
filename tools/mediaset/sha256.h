// SHA-256 (FIPS 180-4), for telling whether two files are the same, from the
// platform's cryptography: libcrypto in the native build, CryptoAPI in the
// Windows builds. The tools hash whole disks, and both use the processor's
// SHA instructions where it has them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The platform's hash object.
struct Sha256Context;
struct Sha256ContextFree {
    void operator()(Sha256Context* context) const;
};

struct Sha256 {
    std::unique_ptr<Sha256Context, Sha256ContextFree> context;
};

void Sha256Begin(Sha256& sha);
void Sha256Add(Sha256& sha, std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits; sha is spent. Empty when
// the platform could not hash (no such algorithm, out of memory).
std::string Sha256End(Sha256& sha);

// The digest of bytes in one call.
std::string Sha256Hex(std::string_view bytes);

// --- what the platform's cryptography provides ------------------------------

// The 32 bytes of the digest; false when the platform could not hash. sha is
// spent.
bool Sha256Finish(Sha256& sha, unsigned char (&digest)[32]);

// Of this much at a time a file is read to be hashed.
inline constexpr size_t kSha256ReadBlock = 64 * 1024;
// The digest of a file read as a stream, kSha256ReadBlock at a time;
// nothing when it cannot be opened or read to its end.
std::optional<std::string> Sha256OfFile(const std::filesystem::path& path);
