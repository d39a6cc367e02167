// mediacheck's own reader of PE files from a medium: string resources,
// version information, and the loader's checks of a program or library.
#include "fuzz_input.h"
#include "tools/mediacheck/readers/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view file(reinterpret_cast<const char*>(data), size);
    for (uint16_t langId : {0x0409, 0x0407, 0x0411})
        FindResourceString(file, 1, langId);
    FindResourceString(file, 0xFFFF, 0x0409);
    ReadPeFacts(file);
    // The loader's checks, of the whole file and of its start as the start
    // of a larger one.
    ImageCheck whole = CheckImage(file, file.size());
    FUZZ_CHECK(whole.loads == whole.fault.empty());
    ImageCheck head = CheckImage(file.substr(0, file.size() / 2), file.size() + 4096);
    FUZZ_CHECK(head.loads == head.fault.empty());
    return 0;
}
