// mediacheck's reader of Authenticode signatures, over what a hostile file's
// certificate table can hold: the input is the certificate table of a small
// library (seeds: real signatures of that library), then a whole file, then
// the signature blob alone.
#include "fuzz_input.h"
#include "tools/mediacheck/readers/authenticode.h"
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
                check.status == SignatureStatus::DigestMismatch;
    FUZZ_CHECK(told == !check.problem.empty());
    for (char c : check.signer)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FUZZ_CHECK(check.status != SignatureStatus::Intact || !check.digestAlgorithm.empty());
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
    CheckPromises(CheckSignatureOfBytes(file));

    CheckPromises(CheckSignatureOfBytes(input));
    DecodeSignature(input);
    return 0;
}
