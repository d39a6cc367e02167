// SHA-256 (FIPS 180-4), for telling whether two media carry the same file.
// Portable and small: the tools build natively and as Windows programs with
// no library beyond the C++ runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Sha256 {
    uint32_t state[8];
    uint64_t length;  // bytes added so far
    unsigned char block[64];
    size_t used;  // bytes waiting in block
};

void Sha256Begin(Sha256& sha);
void Sha256Add(Sha256& sha, std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits; sha is spent.
std::string Sha256End(Sha256& sha);

// The digest of bytes in one call.
std::string Sha256Hex(std::string_view bytes);
