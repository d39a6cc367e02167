// The platform data of a medium: field positions, the allow line, the
// decision and the refusal message.
#include "fuzz_input.h"
#include "core/state.h"
#include "media/media.h"
#include "media/layout.h"
#include "media/platform.h"
#include "platform/sim/sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The four pieces are the two properties files, the disk label, and a control byte whose low
    // bit turns WOW64 on.
    std::vector<std::string> piece = SplitInput(data, size, 4);
    ResetSim();
    ResetLauncherState();
    SimAddFile("D:\\stage\\shiphomeproperties.xml", piece[0]);
    SimAddFile("D:\\stage\\disk.label", piece[1]);
    SimAddFile("D:\\stage\\shiphomeinfo.properties", piece[2]);
    Sim().wow64 = (!piece[3].empty() && (piece[3][0] & 1) != 0) ? SimWow64::Yes : SimWow64::No;

    std::string line = AsCString(piece[0]).substr(0, kLineCapacity - 1);
    std::string_view id = TakePlatformId(line);
    std::string_view name = TakePlatformName(line);
    // An id found starts at offset 24 and ends 10 characters before the line does: a 40-character
    // line gives a 6-character id.
    FUZZ_CHECK(id.empty() || (id.data() == line.data() + 24 && id.size() + 34 == line.size()));
    // A name found starts at offset 36 and ends 22 characters before the line does (36 + size + 22
    // = line size).
    FUZZ_CHECK(name.empty() || (name.data() == line.data() + 36 && name.size() + 58 == line.size()));
    IsAllowLine(piece[2]);

    MediaPlatform platform = ReadMediaPlatform("D:\\\\");
    FUZZ_CHECK(platform.platformId.size() <= 965);
    FUZZ_CHECK(platform.platformName.size() <= 941);
    FUZZ_CHECK(platform.mediaLabel.size() <= 992);
    FUZZ_CHECK(Sim().openFiles == 0);
    // The refusal is built from the longest label and name the reader can give, and must still fit
    // its capacity.
    std::string refusal = ComposePlatformRefusal(platform.mediaLabel, platform.platformName);
    FUZZ_CHECK(refusal.size() <= kRefusalCapacity - 1);

    std::string_view child = kInstaller64;
    PlatformVerdict verdict = CheckMediaPlatform("D:\\\\", child);
    // A refusal and exactly one message box always go together.
    FUZZ_CHECK((verdict == PlatformVerdict::Refused) == (Sim().messageBoxes.size() == 1));
    FUZZ_CHECK(Sim().messageBoxes.size() <= 1);
    // CheckMediaPlatform may switch the child to the 32-bit installer, and to nothing else.
    FUZZ_CHECK(child == kInstaller64 || child == kInstaller32);
    // "2000" is accepted either way; under WOW64 "233" is accepted, and "912" only with
    // allow32On64; without WOW64 only "912" is.
    bool accepted = platform.platformId == "2000" || (Sim().wow64 == SimWow64::Yes ? platform.platformId == "233" ||
                                                                                          (platform.platformId == "912" && platform.allow32On64)
                                                                                    : platform.platformId == "912");
    FUZZ_CHECK(accepted == (verdict == PlatformVerdict::Accepted));
    return 0;
}
