// The first layer: readers of untrusted bytes. What the Windows loader would
// find in a program or library file (its headers, sections and resources),
// read with every offset checked against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mediacheck/readers/authenticode.h"

// "0x" and the given number of hexadecimal digits (at most 8), upper case.
// Here, not in the report: the PE reader's own texts use it, and its fuzz
// targets link the reader alone.
inline std::string HexText(uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int i = digits - 1; i >= 0; --i)
        text += kDigits[(value >> (4 * i)) & 0xF];
    return text;
}

// --- resource libraries -----------------------------------------------------

// What LoadLibraryExA(..., LOAD_LIBRARY_AS_DATAFILE) and LoadStringA would
// find in a file: whether it maps as an image at all, and string 1.
struct ResourceString {
    bool image = false;               // "MZ", a PE header and a known optional header
    std::optional<std::string> block;    // the raw string-table block that holds it
    std::optional<std::u16string> text;  // the string, when the block holds it whole and it is not empty
};

// RT_STRING, block id / 16 + 1, entry id % 16; of several languages the one
// Windows' loader would prefer for langId. Bounds are checked everywhere:
// the file is untrusted.
ResourceString FindResourceString(std::string_view file, uint32_t id, uint16_t langId);

// What a release engineer asks of a program or library file: whether it is a
// PE file at all, the fixed file version of its version information,
// whether it carries a signature (its certificate table lies in the file),
// and whether that signature holds (checked by LoadMedium from the file).
struct PeFacts {
    bool image = false;
    std::optional<std::string> fileVersion;  // "a.b.c.d"
    bool signature = false;
    SignatureCheck authenticode;
};
PeFacts ReadPeFacts(std::string_view file);

// --- program and library images -------------------------------------------------

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kSubsystemWindowsGui = 2;
inline constexpr uint16_t kSubsystemWindowsConsole = 3;
inline constexpr uint16_t kCharacteristicExecutable = 0x0002;
inline constexpr uint16_t kCharacteristicDll = 0x2000;

// Of a program file that may be gigabytes (an installer), this much is read:
// its headers and section table lie at its start.
inline constexpr size_t kImageHeadBytes = 1u << 20;

// What the Windows loader checks of a file before it maps it as an image:
// "MZ" and the PE header where the DOS header points, a machine it runs
// (i386 or AMD64), the optional header that machine has (PE32 or PE32+), the
// file marked as an executable image, the headers and every section's raw
// data inside the file (a file cut short fails here). The role of the file
// (program or library, GUI or console, 32 or 64 bits) is the caller's to
// judge from the rest.
struct ImageCheck {
    bool loads = false;
    // Why it does not load: the end of a sentence that begins with the
    // file's name ("it is cut short: ...").
    std::string fault;
    uint16_t machine = 0;
    uint16_t magic = 0;
    uint16_t subsystem = 0;
    uint16_t characteristics = 0;
};

// head: the file's first bytes, all of it or at least kImageHeadBytes;
// fileSize: the size of the whole file. Bounds are checked everywhere: the
// file is untrusted.
ImageCheck CheckImage(std::string_view head, uint64_t fileSize);

// "i386 (32-bit)", "AMD64 (64-bit)", or the number.
std::string MachineName(uint16_t machine);
// "GUI", "console", or the number.
std::string SubsystemName(uint16_t subsystem);

// Where a PE file keeps what its signature leaves out of the signed digest:
// the checksum field, the certificate table's entry in the data directory
// (0: the optional header has none) and the table itself, by file offset
// and size (0 when there is none).
struct PeSignatureLayout {
    uint64_t checksumAt = 0;
    uint64_t certificateEntryAt = 0;
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
};
// From the first bytes of a file, which must hold its headers and section
// table; nothing when they are not those of a PE file.
std::optional<PeSignatureLayout> ReadSignatureLayout(std::string_view head);
