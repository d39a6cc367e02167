// The whole run of WinMain against a simulated medium whose files, command
// line and system answers come from the fuzzer.
#include "fuzz_input.h"
#include "java/java.h"
#include "launch/launch.h"
#include "launcher/launcher.h"
#include "core/outcomes.h"
#include "platform/sim/sim.h"

namespace {

// SplitInput cuts the input into kPieces parts, one for each name in this order; kControl holds
// the bits that steer the run.
enum Piece { kControl, kCommandLine, kModuleName, kDiskLabel, kProperties, kInfo, kVersionText, kNotice, kPieces };

// Reads bit index%8 of byte index/8; a bit past the control piece's end reads as 0, so an empty
// control gives the module D:\setup.exe, language 0x0409, wait result 0 and no medium files.
bool Bit(const std::string& control, size_t index)
{
    size_t byte = index / 8;
    return byte < control.size() && ((static_cast<unsigned char>(control[byte]) >> (index % 8)) & 1) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> piece = SplitInput(data, size, kPieces);
    const std::string& control = piece[kControl];
    ResetSim();
    ResetLauncherState();
    SimWindows& sim = Sim();

    sim.commandLine = AsCString(piece[kCommandLine]);
    sim.moduleFileName = Bit(control, 0) ? AsCString(piece[kModuleName]) : "D:\\setup.exe";
    // Bits 1 and 2 form a number from 0 to 3, one SimWow64 value each; bits 3-4 and 5-6 pick from
    // the two tables below in the same way.
    sim.wow64 = static_cast<SimWow64>((Bit(control, 1) ? 1 : 0) + (Bit(control, 2) ? 2 : 0));
    static const uint16_t kLanguages[] = {0x0409, 0x0407, 0x0411, 0x100C};
    sim.userLangId = kLanguages[(Bit(control, 3) ? 1 : 0) + (Bit(control, 4) ? 2 : 0)];
    static const uint32_t kWaits[] = {0, 0x80, 0x102, 0xFFFFFFFF};
    sim.waitResult = kWaits[(Bit(control, 5) ? 1 : 0) + (Bit(control, 6) ? 2 : 0)];
    sim.tempPathFails = Bit(control, 7);
    sim.allocationFails = Bit(control, 8);
    sim.moduleFileNameLost = Bit(control, 17);
    sim.commandLineLost = Bit(control, 18);

    // Each bit adds one file or folder of the simulated medium, so runs see every subset of them.
    if (Bit(control, 9))
        SimAddFolder("D:\\stage\\Components\\tamvex.swd.jre");
    if (Bit(control, 10))
        SimAddFile("D:\\install\\win32\\setup.exe", "MZ");
    if (Bit(control, 11))
        SimAddFile("D:\\install\\win64\\setup.exe", "MZ");
    if (Bit(control, 12))
        SimAddFile("D:\\stage\\disk.label", piece[kDiskLabel]);
    if (Bit(control, 13))
        SimAddFile("D:\\stage\\shiphomeproperties.xml", piece[kProperties]);
    if (Bit(control, 14))
        SimAddFile("D:\\stage\\shiphomeinfo.properties", piece[kInfo]);
    // The notice library: string 1 as given, or the given bytes as its raw
    // string-table block, of a size that is true or claimed far too big.
    if (Bit(control, 15) && Bit(control, 17))
        SimAddLibraryBlocks("D:\\install\\setupus.dll", {{1, piece[kNotice]}},
                            Bit(control, 19) ? std::map<uint32_t, uint32_t>{{1, 0x7FFFFFF0u}}
                                             : std::map<uint32_t, uint32_t>{});
    else if (Bit(control, 15))
        SimAddLibrary("D:\\install\\setupus.dll", {{1, piece[kNotice]}});
    // Whatever "-jreLoc" names is a runtime that prints the fuzzed text.
    if (std::optional<std::string_view> location = FindRuntimeLocation(sim.commandLine); location && !location->empty())
        SimAddProgram(RuntimeProgramOf(*location), {{2, piece[kVersionText]}}, Bit(control, 16));

    uint32_t exitCode = static_cast<uint32_t>(WinMain(nullptr, nullptr, nullptr, 1));

    // Whatever path it took, a run shows one box at most, starts one process at most and leaves no
    // file open.
    FUZZ_CHECK(sim.messageBoxes.size() <= 1);
    FUZZ_CHECK(sim.processes.size() <= 1);
    FUZZ_CHECK(sim.openFiles == 0);
    FUZZ_CHECK(sim.capturedStarts.size() <= 1);
    for (const SimCapturedStart& probe : sim.capturedStarts) {
        // Each captured start removes its capture file and closes what it started.
        FUZZ_CHECK(SimFind(probe.capturePath) == nullptr && probe.started == probe.closed);
        // Never a network path the user did not type as one.
        auto twoSeparators = [](std::string_view path) { return path.find_first_not_of("\\/") >= 2; };
        // find_first_not_of gives npos for an empty path or one made only of separators, so such a
        // path counts as a network path too.
        FUZZ_CHECK(!twoSeparators(probe.applicationName) || twoSeparators(*FindRuntimeLocation(sim.commandLine)));
        // The started application's name stays within kAnsiPathLimit, as the simulation measures
        // it in the code page in use.
        FUZZ_CHECK(SimWideLength(sim.ansiCodePage, probe.applicationName) <= kAnsiPathLimit);
    }
    for (bool closed : sim.createdFileClosed)
        FUZZ_CHECK(closed);
    // A wait on a process is taken to mean the installer started; then no box is shown, and its
    // wait result becomes the exit code.
    bool started = !sim.waits.empty();
    if (started) {
        FUZZ_CHECK(sim.messageBoxes.empty());
        FUZZ_CHECK(exitCode == sim.waitResult);
        FUZZ_CHECK(sim.standardOutput == WaitReport(sim.waitResult));
    } else {
        FUZZ_CHECK(sim.standardOutput.empty());
        // A run that started nothing must say why in exactly one box, shown with style 0x30 and no
        // owner as outcomes.cpp shows it.
        FUZZ_CHECK(sim.messageBoxes.size() == 1);  // every refusal says why
        const SimMessageBox& box = sim.messageBoxes[0];
        FUZZ_CHECK(box.style == 0x30 && box.owner == nullptr);
        // The title tells the two boxes apart: a notice ends with one of the four notice codes and
        // a text of at most 1023 bytes, an error box with one of the four refusal codes.
        if (box.title == "TamvexKit") {
            FUZZ_CHECK(exitCode == kExitNoticeLocalized || exitCode == kExitNoticeNoLibrary ||
                       exitCode == kExitNoticeNoString || exitCode == kExitNoticeEmpty);
            FUZZ_CHECK(box.text.size() <= 1023);
        } else {
            FUZZ_CHECK(box.title == "ERROR");
            FUZZ_CHECK(exitCode == kExitRefused || exitCode == kExitInstallerNotStarted ||
                       exitCode == kExitNotSpellable || exitCode == kExitFolderTooLong);
            // A name the code page cannot spell stops the run before anything else.
            FUZZ_CHECK((exitCode == kExitNotSpellable) == (sim.moduleFileNameLost || sim.commandLineLost));
        }
    }
    return 0;
}
