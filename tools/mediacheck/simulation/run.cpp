// The launcher's path and command line as the user types them, and the
// medium laid into the simulated Windows for one run.
#include <map>

#include "core/paths.h"
#include "core/state.h"
#include "core/text.h"
#include "media/string_table.h"
#include "platform/sim/sim.h"
#include "tools/mediacheck/readers/pe_resources.h"
#include "tools/mediacheck/simulation/run.h"
#include "tools/mediacheck/text/text_encoding.h"

namespace {

bool IsTypedSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

bool IsLauncherPath(std::string_view path)
{
    bool drive = path.size() > 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && IsTypedSeparator(path[2]);
    bool unc = path.size() > 2 && IsTypedSeparator(path[0]) && IsTypedSeparator(path[1]);
    return (drive || unc) && !IsTypedSeparator(path.back()) && path.find('"') == std::string_view::npos;
}

// What the user typed is UTF-8 (or already in the code page, and then read
// as the simulated Windows reads it): in UTF-8 no byte of a longer
// character is a separator's.
std::string LauncherModuleName(std::string_view launcherPath)
{
    std::string name;
    for (size_t i = 0; i < launcherPath.size(); ++i) {
        bool separator = IsTypedSeparator(launcherPath[i]);
        if (!(separator && i > 1 && IsTypedSeparator(launcherPath[i - 1])))
            name += separator ? '\\' : launcherPath[i];
    }
    return name;
}

std::string MediumRoot(std::string_view launcherPath)
{
    std::string name = LauncherModuleName(launcherPath);
    return name.substr(0, name.rfind('\\') + 1);
}

std::string SimulatedMediumRoot()
{
    const std::string& name = Sim().moduleFileName;
    return name.substr(0, FindLastSeparator(name) + 1);
}

std::string LauncherCommandLine(std::string_view launcherPath, bool quoted, const std::vector<std::string>& arguments)
{
    std::string commandLine = quoted ? "\"" : "";
    commandLine += launcherPath;
    if (quoted)
        commandLine += '"';
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += argument;
    }
    return commandLine;
}

void PrepareSimulation(const Medium& medium, const CheckOptions& options, int windowsBits)
{
    ResetSim();
    ResetLauncherState();
    SimWindows& sim = Sim();
    // What the user typed reaches the ANSI calls in the code page of the
    // language; what it cannot spell is lost, and the launcher is asked.
    TextEncoding encoding = EncodingForLanguage(options.langId);
    sim.ansiCodePage = static_cast<uint16_t>(CodePageOf(encoding));
    // Split by character: in UTF-8, or in the code page, no byte of a longer
    // character is a separator's once read so.
    std::string launcherPath = TypedToUtf8(options.launcherPath, encoding);
    sim.moduleFileName = SpellInCodePage(LauncherModuleName(launcherPath), encoding, sim.moduleFileNameLost);
    std::string commandLine = options.commandLine
                                  ? *options.commandLine
                                  : LauncherCommandLine(options.launcherPath, options.launcherPathQuoted, options.arguments);
    sim.commandLine = SpellInCodePage(commandLine, encoding, sim.commandLineLost);
    sim.wow64 = windowsBits == 64 ? SimWow64::Yes : SimWow64::No;
    // A 64-bit build of the launcher runs on 64-bit Windows only, where it
    // reads itself as running on 32-bit Windows and starts 64-bit programs.
    std::string moduleName = LauncherModuleName(launcherPath);
    if (const MediumEntry* launcher = FindFile(medium, std::string_view(moduleName).substr(MediumRoot(launcherPath).size())))
        sim.launcher64Bit = CheckImage(launcher->bytes, launcher->size).machine == kMachineAmd64;
    sim.userLangId = options.langId;
    sim.wideToAnsi = [encoding](std::u16string_view text) { return ToAnsi(text, encoding); };
    std::string root = SimulatedMediumRoot();
    // A line typed at a prompt: the prompt stands in the launcher's folder.
    if (options.commandLine && root.size() > 1)
        sim.currentDirectory = root.size() > 3 ? root.substr(0, root.size() - 1) : root;
    bool lost = false;
    for (const MediumEntry& entry : medium.entries) {
        if (entry.hostPath.find('\\') != std::string::npos)
            continue;
        std::string path = root + SpellInCodePage(entry.path, encoding, lost);
        if (entry.folder) {
            SimAddFolder(path);
        } else if (entry.library) {
            // The raw block the loader would pick for the user's language,
            // for the launcher's own walk and conversion.
            std::map<uint32_t, std::string> blocks;
            ResourceString found = FindResourceString(entry.bytes, kNoticeStringId, options.langId);
            if (found.block)
                blocks[StringBlockId(kNoticeStringId)] = *found.block;
            SimAddLibraryBlocks(path, blocks);
        } else {
            SimAddFile(path, entry.bytes);
        }
    }
}
