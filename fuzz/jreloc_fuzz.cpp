// The "-jreLoc" scan, the version probe and the flags it sets.
#include "fuzz_input.h"
#include "java/java.h"
#include "core/state.h"
#include "platform/sim/sim.h"

namespace {

// The files in the temporary folder the probe writes into.
std::vector<std::string> TemporaryFiles()
{
    std::vector<std::string> files;
    std::string temp = SimNormalize(Sim().tempPath) + "\\";
    for (const auto& [path, entry] : Sim().entries)
        if (!entry.folder && path.compare(0, temp.size(), temp) == 0)
            files.push_back(path);
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> piece = SplitInput(data, size, 3);
    ResetSim();
    ResetLauncherState();
    SimWindows& sim = Sim();
    sim.commandLine = AsCString(piece[0]);
    bool control = !piece[2].empty();
    if (control && (piece[2][0] & 1) != 0)
        SimAddFolder("D:\\stage\\Components\\tamvex.jre");
    // Every word of the line, taken as a location, is a runtime that prints
    // the fuzzed text (or never ends).
    bool hangs = control && (piece[2][0] & 2) != 0;
    size_t start = 0;
    while (start < sim.commandLine.size()) {
        size_t end = sim.commandLine.find(' ', start);
        if (end == std::string::npos)
            end = sim.commandLine.size();
        if (end > start)
            SimAddProgram(RuntimeProgramOf(std::string_view(sim.commandLine).substr(start, end - start)),
                          {{1, piece[1]}}, hangs);
        start = end + 1;
    }

    std::vector<std::string> filesBefore = TemporaryFiles();
    RuntimeSelection selection = SelectJavaRuntime(sim.commandLine, nullptr);

    const LauncherState& state = launcherState;
    for (int flag : {state.jreLocGiven, state.vendorDrovane, state.vendorIbm, state.jvm64Bit})
        FUZZ_CHECK(flag == 0 || flag == 1);
    FUZZ_CHECK(sim.capturedStarts.size() <= 1);
    FUZZ_CHECK(TemporaryFiles() == filesBefore);
    FUZZ_CHECK(sim.openFiles == 0);
    FUZZ_CHECK(sim.processes.empty());
    for (const SimCapturedStart& probe : sim.capturedStarts) {
        // Only ever the literal program, asked for its version, without a console.
        FUZZ_CHECK(probe.commandLine == "\"" + probe.applicationName + "\" -version");
        // The runtime's program below the location the line names, and a path
        // CreateProcessA takes.
        FUZZ_CHECK(probe.applicationName == RuntimeProgramOf(*FindRuntimeLocation(sim.commandLine)));
        FUZZ_CHECK(SimWideLength(sim.ansiCodePage, probe.applicationName) <= kAnsiPathLimit);
        FUZZ_CHECK(probe.creationFlags == 0x00000008u);  // DETACHED_PROCESS
        FUZZ_CHECK(probe.started == probe.closed);
        FUZZ_CHECK(probe.terminated == (probe.started && hangs));
    }
    if (hangs)
        FUZZ_CHECK(state.vendorDrovane == 0 && state.vendorIbm == 0 && state.jvm64Bit == 0);
    if (state.jreLocGiven == 0) {
        FUZZ_CHECK(state.vendorDrovane == 0 && state.vendorIbm == 0 && state.jvm64Bit == 0);
        FUZZ_CHECK(sim.capturedStarts.empty());
        FUZZ_CHECK(sim.fileProbes.size() == 5);
        FUZZ_CHECK((selection == RuntimeSelection::Refused) == sim.messageBoxes.size());
    } else {
        FUZZ_CHECK(selection == RuntimeSelection::GoOn);
        FUZZ_CHECK(sim.messageBoxes.empty());
        FUZZ_CHECK(sim.fileProbes.empty());
    }
    return 0;
}
