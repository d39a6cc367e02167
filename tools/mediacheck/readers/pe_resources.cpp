// String resources read straight from a PE file, without asking Windows: a
// medium built on Linux is checked on Linux, and the file is untrusted, so
// every offset is checked against the file before it is followed.
#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "media/string_table.h"
#include "tools/mediacheck/readers/pe_resources.h"

namespace {

constexpr uint32_t kResourceTypeString = 6;  // RT_STRING
constexpr uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr size_t kResourceDirectoryIndex = 2;
constexpr size_t kCertificateDirectoryIndex = 4;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kNamedEntryFlag = 0x80000000u;
constexpr uint64_t kPageSize = 4096;

struct Section {
    std::string name;
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

struct Image {
    std::string_view file;
    std::vector<Section> sections;
    // From the file header and the optional header.
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint16_t magic = 0;
    uint16_t subsystem = 0;
    uint32_t sizeOfHeaders = 0;
    // Where ParseHeaders stopped, and why: the end of a sentence.
    std::string fault;
    // Set when it stopped for want of bytes: how many it needed.
    uint64_t needed = 0;
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    // The certificate table: a file offset, not an address of the image.
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
    // Where the checksum field and the certificate table's directory entry
    // sit in the file (0: the optional header has no such entry).
    uint64_t checksumAt = 0;
    uint64_t certificateEntryAt = 0;
};

bool Read16(std::string_view file, uint64_t offset, uint16_t& value)
{
    if (offset + 2 > file.size())
        return false;
    value = static_cast<uint16_t>(static_cast<unsigned char>(file[offset]) |
                                  static_cast<unsigned char>(file[offset + 1]) << 8);
    return true;
}

bool Read32(std::string_view file, uint64_t offset, uint32_t& value)
{
    uint16_t low = 0;
    uint16_t high = 0;
    if (!Read16(file, offset, low) || !Read16(file, offset + 2, high))
        return false;
    value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
    return true;
}

// The file offset of an address of the mapped image, when the file holds
// count bytes there.
bool MapAddress(const Image& image, uint64_t rva, uint64_t count, uint64_t& offset)
{
    for (const Section& section : image.sections) {
        uint64_t start = section.virtualAddress;
        // Bytes beyond the virtual size are not part of the mapped section.
        uint64_t mapped = section.virtualSize != 0 && section.virtualSize < section.rawSize ? section.virtualSize
                                                                                           : section.rawSize;
        if (rva < start || rva + count > start + mapped)
            continue;
        offset = section.rawOffset + (rva - start);
        return offset + count <= image.file.size();
    }
    return false;
}

// "0x" and digits hexadecimal digits, upper case (as HexText writes them;
// this reader stands alone in the fuzz target).
std::string Hex(uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int i = digits - 1; i >= 0; --i)
        text += kDigits[(value >> (4 * i)) & 0xF];
    return text;
}

// A section's name as a report shows it: its bytes are anything a file holds.
std::string PrintableName(std::string_view name)
{
    std::string printable;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"')
            printable += c;
        else
            printable += "\\x" + Hex(byte, 2).substr(2);
    }
    return printable;
}

// The headers as the loader reads them: the DOS header, the PE header where
// it points, the optional header by its magic, and the section table. False
// where the file is no PE file at all or its headers run past the bytes
// given; image.fault says why.
bool ParseHeaders(std::string_view file, Image& image)
{
    image.file = file;
    auto missing = [&](uint64_t needed, std::string why) {
        image.needed = needed;
        image.fault = std::move(why);
        return false;
    };
    uint32_t peOffset = 0;
    if (file.substr(0, 2) != "MZ") {
        image.fault = "it does not begin with \"MZ\", as every program and library does";
        return false;
    }
    if (!Read32(file, 0x3C, peOffset))
        return missing(0x40, "it ends inside its DOS header");
    if (file.size() < uint64_t{peOffset} + 24)
        return missing(uint64_t{peOffset} + 24, "its DOS header points at a PE header at byte " +
                                                    DecimalText(peOffset) + ", which the file does not hold");
    if (file.substr(peOffset, 4) != std::string_view("PE\0\0", 4)) {
        image.fault = "there is no PE header where its DOS header points (byte " + DecimalText(peOffset) +
                      "): it is an MS-DOS program at most";
        return false;
    }
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    uint64_t optional = static_cast<uint64_t>(peOffset) + 24;
    Read16(file, peOffset + 4, image.machine);
    Read16(file, peOffset + 6, sectionCount);
    Read16(file, peOffset + 20, optionalSize);
    Read16(file, peOffset + 22, image.characteristics);
    if (!Read16(file, optional, image.magic))
        return missing(optional + 2, "it ends inside its PE header");
    uint64_t countAt = 0;
    uint64_t directoriesAt = 0;
    if (image.magic == kMagicPe32) {
        countAt = optional + 92;
        directoriesAt = optional + 96;
    } else if (image.magic == kMagicPe32Plus) {
        countAt = optional + 108;
        directoriesAt = optional + 112;
    } else {
        image.fault = "its optional header has the magic " + Hex(image.magic, 4) + ", neither PE32 (" +
                      Hex(kMagicPe32, 4) + ") nor PE32+ (" + Hex(kMagicPe32Plus, 4) + ")";
        return false;
    }
    uint32_t directoryCount = 0;
    if (!Read32(file, countAt, directoryCount))
        return missing(countAt + 4, "it ends inside its optional header");
    Read32(file, optional + 60, image.sizeOfHeaders);
    Read16(file, optional + 68, image.subsystem);
    image.checksumAt = optional + 64;
    uint64_t resourceEntry = directoriesAt + 8 * kResourceDirectoryIndex;
    if (directoryCount > kResourceDirectoryIndex && resourceEntry + 8 <= optional + optionalSize) {
        Read32(file, resourceEntry, image.resourceRva);
        Read32(file, resourceEntry + 4, image.resourceSize);
    }
    uint64_t certificateEntry = directoriesAt + 8 * kCertificateDirectoryIndex;
    if (directoryCount > kCertificateDirectoryIndex && certificateEntry + 8 <= optional + optionalSize) {
        Read32(file, certificateEntry, image.certificateOffset);
        Read32(file, certificateEntry + 4, image.certificateSize);
        image.certificateEntryAt = certificateEntry;
    }
    uint64_t table = optional + optionalSize;
    if (table + 40ull * sectionCount > file.size())
        return missing(table + 40ull * sectionCount,
                       "its section table (" + DecimalText(sectionCount) + " sections from byte " +
                           std::to_string(table) + ") runs past the end of the file");
    for (uint16_t i = 0; i < sectionCount; ++i) {
        uint64_t at = table + 40ull * i;
        Section section{};
        std::string_view name = file.substr(at, 8);
        section.name = PrintableName(name.substr(0, name.find('\0')));
        Read32(file, at + 8, section.virtualSize);
        Read32(file, at + 12, section.virtualAddress);
        Read32(file, at + 16, section.rawSize);
        Read32(file, at + 20, section.rawOffset);
        image.sections.push_back(section);
    }
    return true;
}

struct DirectoryEntry {
    uint32_t name;
    uint32_t target;
};

// The entries of the resource directory at offset (from the start of the
// resource data); empty when it does not lie inside the file.
std::vector<DirectoryEntry> DirectoryEntries(const Image& image, uint32_t offset)
{
    std::vector<DirectoryEntry> entries;
    uint64_t at = 0;
    if (offset >= image.resourceSize || !MapAddress(image, uint64_t{image.resourceRva} + offset, 16, at))
        return entries;
    uint16_t named = 0;
    uint16_t numbered = 0;
    Read16(image.file, at + 12, named);
    Read16(image.file, at + 14, numbered);
    uint64_t count = uint64_t{named} + numbered;
    uint64_t first = 0;
    if (!MapAddress(image, uint64_t{image.resourceRva} + offset + 16, 8 * count, first))
        return entries;
    for (uint64_t i = 0; i < count; ++i) {
        DirectoryEntry entry{};
        Read32(image.file, first + 8 * i, entry.name);
        Read32(image.file, first + 8 * i + 4, entry.target);
        entries.push_back(entry);
    }
    return entries;
}

std::optional<uint32_t> SubdirectoryFor(const Image& image, uint32_t offset, uint32_t id)
{
    for (const DirectoryEntry& entry : DirectoryEntries(image, offset))
        if ((entry.name & kNamedEntryFlag) == 0 && entry.name == id && (entry.target & kSubdirectoryFlag) != 0)
            return entry.target & ~kSubdirectoryFlag;
    return std::nullopt;
}

// Of a block's languages, the one the loader would take for a thread that
// asks for no language in particular: neutral, the user's language, its
// primary language, English (US), else the first listed.
std::optional<uint32_t> LanguageData(const Image& image, uint32_t offset, uint16_t langId)
{
    std::vector<DirectoryEntry> languages;
    for (const DirectoryEntry& entry : DirectoryEntries(image, offset))
        if ((entry.name & kNamedEntryFlag) == 0 && (entry.target & kSubdirectoryFlag) == 0)
            languages.push_back(entry);
    if (languages.empty())
        return std::nullopt;
    auto exact = [&](uint32_t wanted) -> std::optional<uint32_t> {
        for (const DirectoryEntry& entry : languages)
            if (entry.name == wanted)
                return entry.target;
        return std::nullopt;
    };
    if (auto found = exact(0))
        return found;
    if (auto found = exact(langId))
        return found;
    for (const DirectoryEntry& entry : languages)
        if ((entry.name & 0x3FF) == (langId & 0x3FFu))
            return entry.target;
    if (auto found = exact(0x0409))
        return found;
    return languages.front().target;
}

// The bytes of the resource a data entry describes, as the launcher finds
// them in a library loaded as data: from where the entry points, as many as
// the entry claims, but never past the end of the mapping, which is the
// whole file with its last page filled up with zeros.
std::optional<std::string> DataOf(const Image& image, uint32_t dataEntry)
{
    uint64_t at = 0;
    uint32_t dataRva = 0;
    uint32_t dataSize = 0;
    if (dataEntry >= image.resourceSize || !MapAddress(image, uint64_t{image.resourceRva} + dataEntry, 16, at) ||
        !Read32(image.file, at, dataRva) || !Read32(image.file, at + 4, dataSize))
        return std::nullopt;
    uint64_t block = 0;
    if (!MapAddress(image, dataRva, 1, block))
        return std::nullopt;
    uint64_t mapped = (image.file.size() + kPageSize - 1) / kPageSize * kPageSize;
    auto size = static_cast<size_t>(std::min<uint64_t>(dataSize, mapped - block));
    std::string bytes(image.file.substr(block, size));
    bytes.resize(size, '\0');
    return bytes;
}

// "a.b.c.d" of the fixed file version in a version resource's bytes: the
// block's header, its key "VS_VERSION_INFO", then VS_FIXEDFILEINFO.
std::optional<std::string> FixedFileVersion(std::string_view data)
{
    constexpr size_t kFixedInfo = 6 + 2 * 16 + 2;  // header, key and its NUL, padding to four
    uint32_t signature = 0;
    uint32_t mostSignificant = 0;
    uint32_t leastSignificant = 0;
    if (!Read32(data, kFixedInfo, signature) || signature != kFixedFileInfoSignature ||
        !Read32(data, kFixedInfo + 8, mostSignificant) || !Read32(data, kFixedInfo + 12, leastSignificant))
        return std::nullopt;
    return DecimalText(mostSignificant >> 16) + "." + DecimalText(mostSignificant & 0xFFFF) + "." +
           DecimalText(leastSignificant >> 16) + "." + DecimalText(leastSignificant & 0xFFFF);
}

}  // namespace

PeFacts ReadPeFacts(std::string_view file)
{
    PeFacts facts;
    Image image;
    if (!ParseHeaders(file, image))
        return facts;
    facts.image = true;
    facts.signature = image.certificateSize >= 8 && image.certificateOffset != 0 &&
                      uint64_t{image.certificateOffset} + image.certificateSize <= file.size();
    if (image.resourceRva == 0 || image.resourceSize == 0)
        return facts;
    std::optional<uint32_t> types = SubdirectoryFor(image, 0, kResourceTypeVersion);
    std::optional<uint32_t> block = types ? SubdirectoryFor(image, *types, 1) : std::nullopt;
    std::optional<uint32_t> data = block ? LanguageData(image, *block, 0x0409) : std::nullopt;
    std::optional<std::string> bytes = data ? DataOf(image, *data) : std::nullopt;
    if (bytes)
        facts.fileVersion = FixedFileVersion(*bytes);
    return facts;
}

ResourceString FindResourceString(std::string_view file, uint32_t id, uint16_t langId)
{
    ResourceString result;
    Image image;
    if (!ParseHeaders(file, image))
        return result;
    result.image = true;
    if (image.resourceRva == 0 || image.resourceSize == 0)
        return result;
    std::optional<uint32_t> types = SubdirectoryFor(image, 0, kResourceTypeString);
    if (!types)
        return result;
    std::optional<uint32_t> block = SubdirectoryFor(image, *types, StringBlockId(id));
    if (!block)
        return result;
    std::optional<uint32_t> data = LanguageData(image, *block, langId);
    if (!data)
        return result;
    // The launcher's own walk of the block: what it finds is what setup.exe finds.
    result.block = DataOf(image, *data);
    if (result.block)
        result.text = TakeBlockString(*result.block, StringBlockIndex(id));
    return result;
}

std::string MachineName(uint16_t machine)
{
    if (machine == kMachineI386)
        return "i386 (32-bit)";
    if (machine == kMachineAmd64)
        return "AMD64 (64-bit)";
    return "machine " + Hex(machine, 4);
}

std::string SubsystemName(uint16_t subsystem)
{
    if (subsystem == kSubsystemWindowsGui)
        return "GUI";
    if (subsystem == kSubsystemWindowsConsole)
        return "console";
    return "subsystem " + DecimalText(subsystem);
}

ImageCheck CheckImage(std::string_view head, uint64_t fileSize)
{
    ImageCheck check;
    Image image;
    std::string size = std::to_string(fileSize) + (fileSize == 1 ? " byte" : " bytes");
    if (!ParseHeaders(head, image)) {
        if (image.needed == 0)
            check.fault = image.fault;
        else if (image.needed > fileSize)
            check.fault = "its headers run past its end: " + image.fault + " (it has " + size + ")";
        else
            check.fault = "its headers run past the first " + std::to_string(head.size()) +
                          " bytes, which is all of a program that is read here";
        return check;
    }
    check.machine = image.machine;
    check.magic = image.magic;
    check.subsystem = image.subsystem;
    check.characteristics = image.characteristics;
    uint16_t expectedMagic = image.machine == kMachineAmd64 ? kMagicPe32Plus : kMagicPe32;
    if (image.machine != kMachineI386 && image.machine != kMachineAmd64) {
        check.fault = "it is built for " + MachineName(image.machine) +
                      ", which Windows on x86 and x64 processors does not run";
    } else if (image.magic != expectedMagic) {
        check.fault = "its optional header is " + std::string(image.magic == kMagicPe32 ? "PE32" : "PE32+") +
                      ", which an " + MachineName(image.machine) + " image does not have";
    } else if ((image.characteristics & kCharacteristicExecutable) == 0) {
        check.fault = "it is not marked as an executable image (the linker did not finish it)";
    } else if (image.sizeOfHeaders > fileSize) {
        check.fault = "it is cut short: its headers take " + DecimalText(image.sizeOfHeaders) + " bytes, and it has " +
                      size;
    } else {
        for (const Section& section : image.sections) {
            uint64_t end = uint64_t{section.rawOffset} + section.rawSize;
            if (section.rawSize == 0 || end <= fileSize)
                continue;
            check.fault = "section \"" + section.name + "\" runs to byte " + std::to_string(end) + ", and it has " + size;
            check.fault = (end - section.rawSize < fileSize ? "it is cut short: " : "its raw data lies outside the file: ") +
                          check.fault;
            break;
        }
    }
    check.loads = check.fault.empty();
    return check;
}

std::optional<PeSignatureLayout> ReadSignatureLayout(std::string_view head)
{
    Image image;
    if (!ParseHeaders(head, image))
        return std::nullopt;
    return PeSignatureLayout{image.checksumAt, image.certificateEntryAt, image.certificateOffset,
                             image.certificateSize};
}
