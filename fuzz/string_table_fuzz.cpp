// The string-table walk over hostile blocks, alone and through the notice.
#include "fuzz_input.h"
#include "core/outcomes.h"
#include "core/state.h"
#include "media/media.h"
#include "media/notice_format.h"
#include "media/string_table.h"
#include "platform/sim/sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    uint32_t index = data[0] % 17;  // 16: past the last entry of a block
    // The size the library claims for its block, true or not.
    uint32_t claimed = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                       static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
    std::string block(reinterpret_cast<const char*>(data) + 5, size - 5);

    std::optional<std::u16string> text = TakeBlockString(block, index);
    if (text) {
        // Never more than the block holds after its counts, and never empty.
        FUZZ_CHECK(!text->empty());
        FUZZ_CHECK(2 * (index + 1) + 2 * text->size() <= block.size());
    }

    ResetSim();
    ResetLauncherState();
    SimAddLibraryBlocks("D:\\install\\setupus.dll", {{1, block}}, {{1, claimed}});
    uint32_t code = ShowWrongDiskNotice("2", "D:\\");
    FUZZ_CHECK(Sim().messageBoxes.size() == 1);
    FUZZ_CHECK(Sim().messageBoxes[0].text.size() <= kNoticeCapacity - 1);
    // Whatever the claim, nothing past the mapped block is read.
    bool hasOne = TakeBlockString(std::string_view(block).substr(0, claimed), 1).has_value();
    FUZZ_CHECK(hasOne ? (code == kExitNoticeLocalized || code == kExitNoticeEmpty) : code == kExitNoticeNoString);
    return 0;
}
