// mediacheck's reader of Authenticode signatures, over what a hostile file's
// certificate table can hold: the input is the certificate table of a small
// library (seeds: real signatures of that library, and signatures made
// otherwise: two signers, MD5, SHA-1, no signed attributes, another content
// type, a nested signature), then a whole file, then the signature blob
// alone. Its oracle: a signature that holds for the library holds for no
// copy of it changed in a byte the digest covers.
#include "fuzz_input.h"
#include "tools/mediacheck/readers/authenticode.h"
#include "tools/mediacheck/readers/pe_resources.h"
#include "tools/mediacheck/tests/pe_builder.h"

namespace {

// The library the seeds' signatures were made for.
const std::string& Library()
{
    static const std::string library = LibraryWithString1(u"x");
    return library;
}

void CheckPromises(const SignatureCheck& check)
{
    bool told = check.status == SignatureStatus::Unreadable || check.status == SignatureStatus::SignatureBroken ||
                check.status == SignatureStatus::DigestMismatch || check.status == SignatureStatus::Refused;
    FUZZ_CHECK(told == !check.problem.empty());
    FUZZ_CHECK(told == !check.code.empty());
    for (char c : check.signer)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FUZZ_CHECK(check.status != SignatureStatus::Intact || !check.digestAlgorithm.empty());
}

struct Range {
    uint64_t start;
    uint64_t end;
};

// The bytes the Authenticode digest covers: the headers but the checksum and
// the certificate table's entry, every section's raw data, and what follows
// the sections up to the table.
std::vector<Range> CoveredBytes(std::string_view file)
{
    std::optional<PeSignatureLayout> layout = ReadSignatureLayout(file);
    if (!layout)
        return {};
    std::vector<Range> ranges = {{0, layout->checksumAt},
                                 {layout->checksumAt + 4, layout->certificateEntryAt},
                                 {layout->certificateEntryAt + 8, layout->sizeOfHeaders}};
    uint64_t end = layout->sizeOfHeaders;
    for (const PeSignatureLayout::RawSection& section : layout->sections)
        if (section.size != 0) {
            ranges.push_back({section.offset, uint64_t{section.offset} + section.size});
            end = std::max(end, uint64_t{section.offset} + section.size);
        }
    ranges.push_back({end, layout->certificateOffset});
    return ranges;
}

// A signature that holds must fail once a covered byte changes: the byte
// and its change picked by the input.
void CheckEveryCoveredByteCounts(const std::string& file, std::string_view input, const SignatureRules& rules)
{
    std::vector<Range> ranges = CoveredBytes(file);
    uint64_t covered = 0;
    for (const Range& range : ranges)
        covered += range.end > range.start ? range.end - range.start : 0;
    if (covered == 0)
        return;
    uint64_t pick = 0;
    for (char c : input)
        pick = pick * 131 + static_cast<unsigned char>(c);
    unsigned char change = static_cast<unsigned char>(1 + pick % 255);
    pick %= covered;
    for (const Range& range : ranges) {
        uint64_t length = range.end > range.start ? range.end - range.start : 0;
        if (pick >= length) {
            pick -= length;
            continue;
        }
        std::string changed = file;
        changed[range.start + pick] = static_cast<char>(changed[range.start + pick] ^ change);
        FUZZ_CHECK(CheckSignatureOfBytes(changed, rules).status != SignatureStatus::Intact);
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // Data directory 4 of the PE32 library names the table appended to it.
    std::string file = Library();
    size_t entry = 0x58 + 96 + 8 * 4;
    pe_builder::Put32(file, entry, static_cast<uint32_t>(file.size()));
    pe_builder::Put32(file, entry + 4, static_cast<uint32_t>(size));
    file += input;
    for (bool allowSha1 : {false, true}) {
        SignatureRules rules;
        rules.allowSha1 = allowSha1;
        SignatureCheck check = CheckSignatureOfBytes(file, rules);
        CheckPromises(check);
        if (check.status == SignatureStatus::Intact)
            CheckEveryCoveredByteCounts(file, input, rules);
    }

    CheckPromises(CheckSignatureOfBytes(input));
    DecodeSignature(input, input.substr(0, input.size() / 2));
    return 0;
}
