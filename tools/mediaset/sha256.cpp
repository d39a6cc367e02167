// What both builds share of SHA-256: the digest of a string and of a file,
// through the platform's hash (sha256_openssl.cpp, sha256_cryptoapi.cpp).
#include "tools/mediaset/sha256.h"

#include <fstream>

// Each byte is written high digit first. Sha256Finish leaves sha spent whether or not it
// succeeded.
std::string Sha256End(Sha256& sha)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char digest[32];
    if (!Sha256Finish(sha, digest))
        return {};
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes)
{
    Sha256 sha;
    Sha256Begin(sha);
    Sha256Add(sha, bytes);
    return Sha256End(sha);
}

std::optional<std::string> Sha256OfFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    Sha256 sha;
    Sha256Begin(sha);
    auto block = std::make_unique<char[]>(kSha256ReadBlock);
    // Each pass hashes gcount() bytes, so the short last block counts only what was read. Reaching
    // the end of the file stops the loop; only bad() counts as a read failure.
    while (file) {
        file.read(block.get(), static_cast<std::streamsize>(kSha256ReadBlock));
        Sha256Add(sha, std::string_view(block.get(), static_cast<size_t>(file.gcount())));
    }
    if (file.bad())
        return std::nullopt;
    std::string digest = Sha256End(sha);
    if (digest.empty())
        return std::nullopt;
    return digest;
}

