// mediacheck: what setup.exe would do on a medium, or on each disk of a set,
// told without starting anything, and whether that is right. The medium
// folder is loaded into the simulated Windows (by default at D:\, the
// launcher started as "D:\setup.exe") and the launcher's own WinMain is run
// there once per asked Windows bitness; the report is read from the
// simulation's records and from the launcher's own field readers.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "media/platform.h"
#include "tools/mediacheck/authenticode.h"

// The version of the JSON report's layout; raised when a field changes or
// goes.
inline constexpr int kJsonSchemaVersion = 2;
// The tool's own version: the product's.
std::string ToolVersion();

// How the user starts the launcher unless told otherwise: by its full path
// in double quotes (as Explorer and shortcuts do), from the root of a disc.
inline constexpr std::string_view kDefaultLauncherPath = "D:\\setup.exe";

// A medium folder that leaves fewer characters than this to the paths below
// it, of the kAnsiPathLimit the ANSI calls accept, is warned about.
inline constexpr size_t kFolderRoomWanted = 40;

// --- resource libraries -----------------------------------------------------

// What LoadLibraryExA(..., LOAD_LIBRARY_AS_DATAFILE) and LoadStringA would
// find in a file: whether it maps as an image at all, and string 1.
struct ResourceString {
    bool image = false;               // "MZ", a PE header and a known optional header
    std::optional<std::string> block;    // the raw string-table block that holds it
    std::optional<std::u16string> text;  // the string, when the block holds it whole and it is not empty
};

// RT_STRING, block id / 16 + 1, entry id % 16; of several languages the one
// Windows' loader would prefer for langId. Bounds are checked everywhere:
// the file is untrusted.
ResourceString FindResourceString(std::string_view file, uint32_t id, uint16_t langId);

// What a release engineer asks of a program or library file: whether it is a
// PE file at all, the fixed file version of its version information,
// whether it carries a signature (its certificate table lies in the file),
// and whether that signature holds (checked by LoadMedium from the file).
struct PeFacts {
    bool image = false;
    std::optional<std::string> fileVersion;  // "a.b.c.d"
    bool signature = false;
    SignatureCheck authenticode;
};
PeFacts ReadPeFacts(std::string_view file);

// --- program and library images -------------------------------------------------

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
inline constexpr uint16_t kSubsystemWindowsGui = 2;
inline constexpr uint16_t kSubsystemWindowsConsole = 3;
inline constexpr uint16_t kCharacteristicExecutable = 0x0002;
inline constexpr uint16_t kCharacteristicDll = 0x2000;

// Of a program file that may be gigabytes (an installer), this much is read:
// its headers and section table lie at its start.
inline constexpr size_t kImageHeadBytes = 1u << 20;

// What the Windows loader checks of a file before it maps it as an image:
// "MZ" and the PE header where the DOS header points, a machine it runs
// (i386 or AMD64), the optional header that machine has (PE32 or PE32+), the
// file marked as an executable image, the headers and every section's raw
// data inside the file (a file cut short fails here). The role of the file
// (program or library, GUI or console, 32 or 64 bits) is the caller's to
// judge from the rest.
struct ImageCheck {
    bool loads = false;
    // Why it does not load: the end of a sentence that begins with the
    // file's name ("it is cut short: ...").
    std::string fault;
    uint16_t machine = 0;
    uint16_t magic = 0;
    uint16_t subsystem = 0;
    uint16_t characteristics = 0;
};

// head: the file's first bytes, all of it or at least kImageHeadBytes;
// fileSize: the size of the whole file. Bounds are checked everywhere: the
// file is untrusted.
ImageCheck CheckImage(std::string_view head, uint64_t fileSize);

// "i386 (32-bit)", "AMD64 (64-bit)", or the number.
std::string MachineName(uint16_t machine);
// "GUI", "console", or the number.
std::string SubsystemName(uint16_t subsystem);

// Where a PE file keeps what its signature leaves out of the signed digest:
// the checksum field, the certificate table's entry in the data directory
// (0: the optional header has none) and the table itself, by file offset
// and size (0 when there is none).
struct PeSignatureLayout {
    uint64_t checksumAt = 0;
    uint64_t certificateEntryAt = 0;
    uint32_t certificateOffset = 0;
    uint32_t certificateSize = 0;
};
// From the first bytes of a file, which must hold its headers and section
// table; nothing when they are not those of a PE file.
std::optional<PeSignatureLayout> ReadSignatureLayout(std::string_view head);

// --- texts ------------------------------------------------------------------

// How texts travel through the simulated Windows for the asked language: in
// its ANSI code page (1252 for western languages and every language not
// known here, 1250, 1251, 1253 to 1258 or 874; 932 for Japanese, 936 for
// simplified and 950 for traditional Chinese, 949 for Korean). Utf8 marks a
// text already in UTF-8, as the report holds it.
enum class TextEncoding {
    Windows1252,
    Utf8,
    Windows932,
    Windows936,
    Windows949,
    Windows950,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
};

TextEncoding EncodingForLanguage(uint16_t langId);
// The code page's number; 65001 for UTF-8.
uint32_t CodePageOf(TextEncoding encoding);
// The upper half (bytes 0x80 to 0xFF) of a single-byte code page, 0xFFFF
// where a byte stands for no character; null for any other code page.
const char16_t* CodePageUpperHalf(uint32_t codePage);
// The double-byte code pages, through the system's converter (iconv, or
// the Windows calls in the Windows build): UTF-16 to bytes without
// look-alikes, a character the code page lacks '?' and lost set; bytes to
// UTF-16, a byte that begins no character U+FFFD.
bool IsDoubleByteCodePage(uint32_t codePage);
std::string WideToCodePage(std::u16string_view text, uint32_t codePage, bool& lost);
std::u16string CodePageToWide(std::string_view bytes, uint32_t codePage);
// UTF-16 to the bytes LoadStringA would give; a character the code page
// lacks becomes '?'.
std::string ToAnsi(std::u16string_view text, TextEncoding encoding);
// Bytes of the simulated Windows as UTF-8, for the report.
std::string ToUtf8(std::string_view bytes, TextEncoding encoding);
// What the user typed (a launcher path, an argument: UTF-8 on Linux) as the
// wide text Windows would convert to the code page without look-alikes: a
// character the code page lacks is '?' and sets lost. Bytes that are not
// UTF-8 are taken as already in the code page.
std::string SpellInCodePage(std::string_view typed, TextEncoding encoding, bool& lost);
// What the user typed, for the report: UTF-8 as it is, anything else read
// in the code page.
std::string TypedToUtf8(std::string_view typed, TextEncoding encoding);

// --- the medium ---------------------------------------------------------------

// Of a file read whole (the data files and notice libraries the launcher
// reads, setup.exe) at most this much is held, whatever its size: each of
// them takes some kilobytes.
inline constexpr size_t kWholeFileLimit = 16u << 20;

struct MediumEntry {
    std::string path;  // relative, with backslashes, as found on disk
    // Relative, '/' between the names, as the listing gives them: a
    // backslash in it is a character of a name, which Windows cannot hold.
    std::string hostPath;
    bool folder = false;
    uint64_t size = 0;
    // Whole (up to kWholeFileLimit) for the files the launcher reads and for
    // setup.exe; the first kImageHeadBytes of the installers and the other
    // programs at the root; the first bytes of any other file.
    std::string bytes;
    // To be read whole, but larger than kWholeFileLimit: only its start is
    // held, and what is told of it may not hold.
    bool cut = false;
    bool library = false;  // a notice library's name, and a PE file Windows maps
};

struct LibraryReading {
    std::string path;  // relative
    std::string suffix;  // the language suffix of its name, "D", "US"...
    bool image = false;
    // String 1 as UTF-8, as a user of the library's own language sees it:
    // in that language's ANSI code page, where a character it lacks is '?'.
    std::optional<std::string> string1;
    uint32_t codePage = 1252;  // of that language; 65001 where not reproduced
    PeFacts facts;             // its version information and signature
    std::string sha256;        // of the whole file
};

struct Medium {
    std::string folder;  // as given
    std::vector<MediumEntry> entries;
    std::vector<LibraryReading> libraries;
    // Of the setup.exe at its root, read whole; nothing when there is none.
    std::optional<std::string> launcherSha256;
    PeFacts launcherFacts;
};

// Reads the folder: every folder and file by name, the bytes of the files
// the launcher reads and of every install\setup*.dll, with its string 1, and
// the SHA-256 of setup.exe. Empty with a message in error when the folder
// cannot be read.
Medium LoadMedium(const std::string& folder, std::string& error);

// A plain file of the medium (no backslash inside a name), by its relative
// path, letter case ignored as Windows ignores it; nothing when there is none.
const MediumEntry* FindFile(const Medium& medium, std::string_view relativePath);

// --- the report ---------------------------------------------------------------

// One field the launcher takes by position.
struct FieldReading {
    std::string file;      // relative, single separators
    bool fileOpens = false;
    int line = 0;          // the read it came from, from 1; 0 when nothing was read
    size_t start = 0;      // its position in that read, from 0
    std::string text;
    std::string lineText;  // the whole read
};

// What the check found: a failure stops the medium or set, a warning only
// with --strict.
struct Finding {
    std::string code;
    std::string text;
};

// NotSpellable: the launcher's path or the command line holds characters the
// code page cannot spell, and nothing ran. FolderTooLong: the paths of the
// medium's files are too long for the ANSI calls (at the runtime selection
// or the platform check).
enum class Outcome {
    RuntimeRefused,
    WrongDiskNotice,
    PlatformRefused,
    InstallerStarted,
    InstallerNotStarted,
    NotSpellable,
    FolderTooLong,
};

struct RuntimeReading {
    bool jreLocGiven = false;
    // The runtime's program the version probe starts and its command line;
    // empty when nothing is started.
    std::string probeProgram;
    std::string probeCommandLine;
    bool versionTextGiven = false;
    int vendorDrovane = 0;
    int vendorIbm = 0;
    int jvm64Bit = 0;
    std::vector<std::string> foldersPresent;  // runtime folders found, as listed on the medium
    bool refused = false;  // the run ended in the runtime selection
};

struct CaseReport {
    int windowsBits = 32;
    RuntimeReading runtime;
    std::string flavour;  // child relative path as chosen, doubled separators
    std::string diskNumber;
    // Another disk: the library tried and the one that gave string 1.
    std::vector<std::string> librariesTried;
    std::string noticeLibrary;
    // Disk 1.
    bool platformChecked = false;
    PlatformDecision decision = PlatformDecision::Refuse;
    bool childTried = false;
    std::string childPath;
    std::string childCommandLine;
    bool installerExists = false;
    std::optional<std::string> boxTitle;
    std::string boxText;
    std::string standardOutput;
    Outcome outcome = Outcome::InstallerNotStarted;
    uint32_t exitCode = 0;
};

// Which notice a user of one of the languages the launcher knows gets on a
// later disk, whatever else stops the run before it.
struct NoticeReading {
    std::string suffix;
    std::string language;  // "German"
    uint16_t langId = 0;
    std::string library;  // relative; empty: the built-in English notice
    uint32_t exitCode = 0;
    bool builtInEnglish = false;
};

// The kit a set is laid out from (scripts/build's build/kit): setup.exe and
// install/setup<suffix>.dll, each with its SHA-256, and what its SHA256SUMS
// says of them.
struct KitPart {
    std::string path;  // relative, '/' between names, as SHA256SUMS names it
    std::string sha256;
};

struct Kit {
    std::string folder;  // as given
    KitPart launcher;
    std::vector<KitPart> libraries;  // sorted by path
    // Where the kit does not check: a SHA256SUMS missing, malformed, or
    // naming a file that is not there or holds other bytes, and a file of
    // the kit it does not name.
    std::vector<Finding> failures;
    size_t checksumsChecked = 0;  // lines of SHA256SUMS that hold
};

// Reads the kit: hashes its files as streams and checks its SHA256SUMS.
// Empty with a message in error when the folder cannot be read or holds no
// setup.exe.
Kit LoadKit(const std::string& folder, std::string& error);

struct Report {
    std::string folder;
    std::string launcherPath;
    bool launcherPathQuoted = true;
    std::string mediumRoot;
    std::vector<std::string> arguments;
    std::string commandLine;
    uint16_t langId = 0x0409;
    std::string languageSuffix;
    TextEncoding encoding = TextEncoding::Windows1252;
    FieldReading platformId;
    FieldReading platformName;
    FieldReading mediaLabel;
    std::string allowFile;
    bool allowFileOpens = false;
    int allowLine = 0;  // the first line recognised, from 1; 0 when none
    std::vector<LibraryReading> libraries;
    std::optional<std::string> launcherSha256;
    PeFacts launcherFacts;
    // The disk number as the launcher reads it, and what it makes the disk.
    std::string diskNumber;
    bool firstDisk = true;
    int expectedDisk = 0;  // 0: none asked (a disk of a set)
    std::vector<NoticeReading> notices;  // later disks only
    std::vector<Finding> failures;
    std::vector<Finding> warnings;
    std::vector<CaseReport> cases;
    // The Windows the cases are for, and why those: as asked, or as the
    // medium's platform id and allow line accept.
    std::vector<int> windowsAsked;
    bool windowsByMedium = false;
    std::string windowsWhy;
    std::optional<std::string> kitFolder;  // compared with that kit
    bool ok = false;  // no failures
};

// A set of disks, each checked as one medium, and what the set as a whole
// must be.
struct SetReport {
    std::vector<Report> disks;  // in the order given
    std::vector<Finding> failures;
    std::vector<Finding> warnings;
};

// The verdict on a medium or a set: its exit status and the one-line reason.
struct Verdict {
    int status = 0;  // 0 right, 1 not
    size_t failures = 0;
    size_t warnings = 0;
    bool strict = false;
    std::string reason;
};

struct CheckOptions {
    std::string folder;
    std::vector<std::string> setFolders;  // two or more: a set; folder is then the first
    std::string launcherPath = std::string(kDefaultLauncherPath);
    // Typed without double quotes, as at a command prompt.
    bool launcherPathQuoted = true;
    std::vector<int> windowsBits = {32, 64};
    // Instead: the Windows the medium's own platform id and allow line
    // accept (both where they accept none), disk by disk. The command line's
    // default; --windows gives windowsBits.
    bool windowsByMedium = false;
    // The kit the disks must carry the launcher and notice libraries of.
    std::optional<Kit> kit;
    uint16_t langId = 0x0409;
    std::optional<std::string> versionText;
    std::vector<std::string> arguments;
    // The whole command line as typed at a prompt in the launcher's folder,
    // in place of the one the launcher path and the arguments make ("setup/s"
    // with launcherPath C:\m\disk2\setup.exe); a relative path in it is read
    // from that folder.
    std::optional<std::string> commandLine;
    bool json = false;
    // The disk the medium must be; 0: the disk of a set, whatever it says.
    int expectedDisk = 1;
    bool strict = false;
};

// The process command line the user's arguments give: the launcher's path,
// in double quotes unless told otherwise, then each argument after one
// space, verbatim.
std::string LauncherCommandLine(std::string_view launcherPath, bool quoted, const std::vector<std::string>& arguments);

// Whether a path can name the launcher: absolute (a drive letter, colon and
// separator, or a UNC path) and ending in a file name. A slash separates as
// a backslash does.
bool IsLauncherPath(std::string_view path);
// The launcher's module file name as Windows reports it for that path:
// slashes read as backslashes, runs of separators as one (a UNC path keeps
// its leading pair). For what the user typed (UTF-8, read byte by byte).
std::string LauncherModuleName(std::string_view launcherPath);
// The folder the medium is placed at: that of the module, with its closing
// backslash. For what the user typed.
std::string MediumRoot(std::string_view launcherPath);
// The same folder in the simulated Windows, in its code page, read by
// character as the launcher reads it.
std::string SimulatedMediumRoot();

// Loads the medium into a fresh simulated Windows set up for one case.
void PrepareSimulation(const Medium& medium, const CheckOptions& options, int windowsBits);

// The fields, the allow line and the warnings that belong to the medium.
void ReadMediumFields(Report& report);
void FindTraps(const Medium& medium, Report& report);
// Which notice each language the launcher knows would get on the medium.
std::vector<NoticeReading> ReadNotices(const Medium& medium, const CheckOptions& options, std::string_view diskNumber);

// Runs the launcher for one bitness and reads what it did.
CaseReport PredictCase(const Medium& medium, const CheckOptions& options, int windowsBits);

// The checks that make a gate of the prediction: setup.exe as the 32-bit GUI
// program it must be, disk 1's installers as programs that fit their
// folders (the paths of those that do not are returned), the notice
// libraries as DLLs, every name as Windows can hold it.
void CheckLauncherImage(const Medium& medium, std::string_view fileName, Report& report);
std::vector<std::string> CheckInstallerImages(const Medium& medium, Report& report);
void CheckLibraryImages(const Medium& medium, Report& report);
void CheckNames(const Medium& medium, Report& report);
// A data file, notice library or setup.exe too large to be read whole.
void CheckSizes(const Medium& medium, Report& report);
// The Windows a medium accepts by its platform id and allow line; both
// where it accepts none. why says which and why, for the report.
std::vector<int> WindowsAccepted(std::string_view platformId, bool allow32On64, std::string& why);
// The disk carries the kit's setup.exe and every notice library of the kit,
// and no other.
void CompareWithKit(const Medium& medium, const Kit& kit, Report& report);

Report CheckMedium(const Medium& medium, const CheckOptions& options);
SetReport CheckSet(const std::vector<Medium>& media, const CheckOptions& options);

Verdict JudgeMedium(const Report& report, bool strict);
Verdict JudgeSet(const SetReport& set, bool strict);

void WriteHumanReport(const Report& report, const Verdict& verdict, std::ostream& out);
void WriteJsonReport(const Report& report, const Verdict& verdict, std::ostream& out);
void WriteHumanSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out);
void WriteJsonSetReport(const SetReport& set, const Verdict& verdict, std::ostream& out);

// The language identifier for what people type: a tag such as de, de-DE or
// pt_BR (letter case ignored), a decimal identifier such as 1031 or a
// hexadecimal one such as 0x0407; nothing for anything else.
std::optional<uint16_t> ParseLanguage(std::string_view typed);
// Every tag ParseLanguage knows, for the usage message.
std::string KnownLanguageTags();

std::string_view OutcomeName(Outcome outcome);

// Items as a person lists them: "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& items);

// "0x" and the given number of hexadecimal digits (at most 8), upper case.
// Here, not in the report: the PE reader's own texts use it, and its fuzz
// targets link the reader alone.
inline std::string HexText(uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int i = digits - 1; i >= 0; --i)
        text += kDigits[(value >> (4 * i)) & 0xF];
    return text;
}

// A path of the simulated Windows (in the code page of encoding) as a person
// reads it, in UTF-8: runs of separators shown as one, and relative to the
// medium root (as typed) when it lies beneath it.
std::string ReadableMediumPath(std::string_view path, std::string_view mediumRoot, TextEncoding encoding);

// The exit status of the verdict: 0 right, 1 not, 2 usage errors.
inline constexpr int kExitRight = 0;
inline constexpr int kExitWrong = 1;
inline constexpr int kExitUsage = 2;

// The whole program: arguments without the program name; 0, 1 or 2.
int RunMediacheck(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
