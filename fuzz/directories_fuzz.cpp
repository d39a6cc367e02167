// Both directory derivations, from the command line and from the module
// name, and the path reading below them, in a code page the input picks
// (its first byte): single-byte, or one of the double-byte ones, where the
// second byte of a character may be the backslash's.
#include "core/directories.h"
#include "core/paths.h"
#include "fuzz_input.h"
#include "platform/sim/sim.h"
#include "platform/system.h"

namespace {

constexpr uint16_t kCodePages[] = {1252, 932, 936, 949, 950};

// Separators, read by character, come in runs of exactly two.
bool SeparatorsDoubled(std::string_view text)
{
    size_t run = 0;
    for (size_t position = 0; position < text.size(); position = NextCharacter(text, position)) {
        if (text[position] == '\\') {
            ++run;
            continue;
        }
        if (run != 0 && run != 2)
            return false;
        run = 0;
    }
    return run == 0 || run == 2;
}

// No run of separators, read by character, past a UNC path's leading pair.
bool SeparatorsSingle(std::string_view text)
{
    bool afterSeparator = false;
    for (size_t position = 0; position < text.size(); position = NextCharacter(text, position)) {
        bool separator = text[position] == '\\';
        if (separator && afterSeparator && position > 1)
            return false;
        afterSeparator = separator;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ResetSim();
    Sim().ansiCodePage = kCodePages[data[0] % std::size(kCodePages)];
    std::vector<std::string> pieces = SplitInput(data + 1, size - 1, 2);

    // The character walk always moves on, by one or two bytes, and never
    // past the end.
    for (size_t position = 0; position < pieces[0].size();) {
        size_t next = NextCharacter(pieces[0], position);
        FUZZ_CHECK(next == position + 1 || next == position + 2);
        FUZZ_CHECK(next <= pieces[0].size());
        position = next;
    }

    // The program's own name, which ends the command-line directory, is the
    // module's.
    Sim().moduleFileName = AsCString(pieces[1]);
    std::string commandLine = AsCString(pieces[0]);
    std::string directory = GetCommandLineDirectory(commandLine);
    FUZZ_CHECK(directory.size() <= commandLine.size());
    if (!directory.empty()) {
        // It ends with a separator that is a character of its own.
        size_t last = FindLastSeparator(directory, Separators::BackslashOrSlash);
        FUZZ_CHECK(last != std::string::npos && last + 1 == directory.size());
        FUZZ_CHECK(commandLine.find(directory) != std::string::npos);
    }

    // A module name that ends in half a character (a lead byte last of
    // all, which Windows never reports) is read as the system reads it;
    // every other one keeps its characters and separators whole.
    bool endsInHalfACharacter = false;
    for (size_t position = 0; position < Sim().moduleFileName.size();) {
        size_t next = NextCharacter(Sim().moduleFileName, position);
        endsInHalfACharacter = next == Sim().moduleFileName.size() && next == position + 1 &&
                               SysIsLeadByte(Sim().moduleFileName[position]);
        position = next;
    }
    for (uint32_t capacity : {kModuleNameCapacityRuntime, kModuleNameCapacityLaunch}) {
        std::string launcherDirectory = BuildLauncherDirectory(nullptr, capacity);
        FUZZ_CHECK(launcherDirectory.size() + 1 <= 4097);
        if (launcherDirectory.empty())
            continue;
        FUZZ_CHECK(launcherDirectory.ends_with("\\\\"));
        if (endsInHalfACharacter)
            continue;
        FUZZ_CHECK(SeparatorsDoubled(launcherDirectory));
        FUZZ_CHECK(SeparatorsSingle(ReadablePath(launcherDirectory)));
    }
    return 0;
}
