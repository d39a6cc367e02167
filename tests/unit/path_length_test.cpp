// Paths measured as Windows measures them: in characters after the
// conversion of the ANSI path to UTF-16, not in bytes. In code pages 932 and
// 936 a folder of two-byte characters (表 95 5C, 運 DF 5C: second bytes that
// are the backslash's) takes twice as many bytes as characters. A folder
// deep enough to cross 259 bytes but not 259 characters runs as any other;
// one past 259 characters is refused once, with its count in characters.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ansi_limits.h"
#include "java/java.h"
#include "media/layout.h"
#include "platform/sim/sim.h"
#include "sim_fixture.h"
#include "tests/case_name.h"

namespace {

using case_name::PrintTo;

// How the launcher is started, and which of its paths runs deep.
enum class Start {
    Plain,   // by its quoted path, from the deep folder
    JreLoc,  // with -jreLoc naming a 64-bit runtime in the deep folder, beside the disk
    Temp,    // from D:\ with -jreLoc C:\jdk, and a deep TEMP
};

struct LengthCase {
    const char* name;
    uint16_t codePage;
    uint16_t langId;
    const char* character;  // two bytes, the second 0x5C
    const char* library;    // the user's notice library
    int disk;
    Start start;
    size_t characters;      // of the deep folder's two-byte characters, in folders of at most 40
    uint32_t exitCode;
    std::string_view installer;  // the flavour started; empty: none
    size_t boxLength;            // the length the error box states; 0: no error box
    bool doubledSeparators;      // the box counts the launcher directory's doubled separators
};

// A run of two-byte characters in folders of at most 40 characters each.
std::string DeepFolders(const std::string& character, size_t characters)
{
    std::string folders;
    for (size_t i = 0; i < characters; ++i) {
        if (i != 0 && i % 40 == 0)
            folders += '\\';
        folders += character;
    }
    return folders;
}

const std::string kNotice = "\x83\x66\x83\x42\x83\x58\x83\x4E %s";  // ディスク %s in 932; bytes only in 936
constexpr const char* kVersion64 = "java version \"1.8.0\"\r\nJava HotSpot(TM) 64-Bit Server VM\r\n";

class PathLengthTest : public SimTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(PathLengthTest, CountsCharactersAsWindowsDoes)
{
    const LengthCase& c = GetParam();
    sim().ansiCodePage = c.codePage;
    sim().userLangId = c.langId;
    sim().wow64 = SimWow64::Yes;
    std::string deep = "C:\\m\\" + DeepFolders(c.character, c.characters);

    std::string disk = c.start == Start::Temp ? "D:\\" : deep + "\\disk" + std::to_string(c.disk) + "\\";
    AddTypicalMedium(disk);
    if (c.disk != 1) {
        SimAddFile(disk + "stage\\disk.label", "[General]\r\nNumber=" + std::to_string(c.disk) + "\r\n");
        SimAddLibrary(disk + "install\\" + c.library, {{1, kNotice}});
    }
    sim().moduleFileName = disk + "setup.exe";
    std::string commandLine = "\"" + disk + "setup.exe\"";
    std::string runtime = c.start == Start::JreLoc ? deep + "\\jdk" : "C:\\jdk";
    if (c.start != Start::Plain) {
        SimAddProgram(runtime + "\\bin\\java.exe", {{2, kVersion64}});
        commandLine += " -jreLoc " + runtime;
    }
    // Wine's TEMP: within 246 characters Windows makes temporary files there.
    std::string temp = "C:\\t\\" + DeepFolders(c.character, c.characters) + "\\";
    if (c.start == Start::Temp) {
        sim().tempPath = temp;
        SimAddFolder(temp);
    } else {
        SimAddFolder(sim().tempPath);
    }
    // The rows within the limit cross it in bytes: the fault they guard.
    if (c.start == Start::Temp && c.characters < 200) {
        ASSERT_GT(temp.size(), kTempFolderLimit);
    }
    if (c.boxLength == 0 && c.start == Start::Plain && c.disk == 1) {
        ASSERT_GT(BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch).size() + kInstaller64.size(), 259u);
    }

    EXPECT_EQ(static_cast<uint32_t>(RunLauncher(commandLine)), c.exitCode);

    if (c.installer.empty()) {
        EXPECT_TRUE(sim().processes.empty());
    } else {
        ASSERT_EQ(sim().processes.size(), 1u);
        EXPECT_EQ(sim().processes[0].applicationName,
                  BuildLauncherDirectory(nullptr, kModuleNameCapacityLaunch) + std::string(c.installer));
    }
    // Each run that starts an installer asked the runtime, where it could.
    if (c.installer == kInstaller64 && c.start != Start::Plain) {
        ASSERT_EQ(sim().capturedStarts.size(), 1u);
        EXPECT_EQ(sim().capturedStarts[0].applicationName, runtime + "\\bin\\java.exe");
    }
    if (c.boxLength == 0) {
        if (c.disk == 1) {
            EXPECT_TRUE(sim().messageBoxes.empty()) << sim().messageBoxes[0].text;
        } else {
            ASSERT_EQ(sim().messageBoxes.size(), 1u);
            EXPECT_EQ(sim().messageBoxes[0].text, kNotice.substr(0, kNotice.size() - 2) + std::to_string(c.disk));
        }
        return;
    }
    ASSERT_EQ(sim().messageBoxes.size(), 1u);
    EXPECT_EQ(sim().messageBoxes[0].title, "ERROR");
    EXPECT_EQ(sim().messageBoxes[0].text,
              "ERROR: The folder path of the installation files is too long:\n" + disk.substr(0, disk.size() - 1) +
                  "\nA path of a file in it has " + std::to_string(c.boxLength) +
                  " characters as setup.exe passes it to Windows" +
                  (c.doubledSeparators ? " (each separator counted twice)" : "") +
                  ", but Windows accepts at most 259.\nCopy the installation files to a folder with a shorter "
                  "path, for example C:\\Install, and start setup.exe from there.");
}

constexpr uint32_t kFolderTooLong = 0xE0070006u;
constexpr uint32_t kNoticeShown = 0xE0070000u;

// The same rows in both code pages. With m characters in k folders, the
// launcher directory C:\\m\\...\\diskN\\ has m + 2k + 14 characters and the
// command-line directory C:\m\...\diskN\ m + k + 11.
#define LENGTH_ROWS(prefix, codePage, langId, character, library)                                      \
    /* 120 characters: the installer's path has 165 characters, 285 bytes. */                                     \
    LengthCase{prefix "Disk1Within", codePage, langId, character, library, 1, Start::Plain, 120, 0, kInstaller64,   \
               0, false},                                                                                          \
    /* The notice library's path: 153 characters, 273 bytes. */                                                    \
    LengthCase{prefix "Disk2Within", codePage, langId, character, library, 2, Start::Plain, 120, kNoticeShown, "",  \
               0, false},                                                                                          \
    /* java.exe's path: 144 characters, 264 bytes; the 64-bit runtime gets the 64-bit installer. */                \
    LengthCase{prefix "JreLocWithin", codePage, langId, character, library, 1, Start::JreLoc, 120, 0,               \
               kInstaller64, 0, false},                                                                            \
    /* TEMP: 139 characters, 269 bytes. */                                                                          \
    LengthCase{prefix "TempWithin", codePage, langId, character, library, 1, Start::Temp, 130, 0, kInstaller64, 0,  \
               false},                                                                                             \
    /* 220 characters: every runtime folder's path is too long; the longest has 282. */                           \
    LengthCase{prefix "Disk1PastTheLimit", codePage, langId, character, library, 1, Start::Plain, 220,              \
               kFolderTooLong, "", 282, true},                                                                     \
    /* The runtime folders are looked for first, on every disk: the same answer. */                                \
    LengthCase{prefix "Disk2PastTheLimit", codePage, langId, character, library, 2, Start::Plain, 220,              \
               kFolderTooLong, "", 282, true},                                                                     \
    /* With -jreLoc the platform file (274 characters) cannot be read. */                                          \
    LengthCase{prefix "JreLocPastTheLimit", codePage, langId, character, library, 1, Start::JreLoc, 220,            \
               kFolderTooLong, "", 274, true},                                                                     \
    /* The disk label's path (263 characters; setup.exe's own, 256, Windows can start): which disk it is cannot  \
       be told. */                                                                                                 \
    LengthCase{prefix "JreLocDisk2LabelPastTheLimit", codePage, langId, character, library, 2, Start::JreLoc, 230,  \
               kFolderTooLong, "", 263, false},                                                                    \
    /* TEMP of 247 characters: no capture file, no version, the 32-bit installer as before. */                    \
    LengthCase{prefix "TempPastTheLimit", codePage, langId, character, library, 1, Start::Temp, 236, 0,             \
               kInstaller32, 0, false}

INSTANTIATE_TEST_SUITE_P(CodePages, PathLengthTest,
                         ::testing::Values(LENGTH_ROWS("Japanese", 932, 0x0411, "\x95\x5C", "setupJA.dll"),
                                           LENGTH_ROWS("Chinese", 936, 0x0804, "\xDF\x5C", "setupZHS.dll")),
                         case_name::ByName{});

#undef LENGTH_ROWS

// The one measure: characters of the code page, every byte in single-byte
// ones; a lead byte last of all counts alone.
struct MeasureCase {
    const char* name;
    uint16_t codePage;
    std::string path;
    size_t characters;
};

class WindowsPathLengthTest : public SimTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(WindowsPathLengthTest, MeasuresInCharacters)
{
    sim().ansiCodePage = GetParam().codePage;
    EXPECT_EQ(WindowsPathLength(GetParam().path), GetParam().characters);
    EXPECT_EQ(TooLongForAnsiCalls(GetParam().path, GetParam().characters), false);
    EXPECT_EQ(TooLongForAnsiCalls(GetParam().path, GetParam().characters - 1), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPathLengthTest,
    ::testing::Values(MeasureCase{"Japanese", 932, "C:\\\x95\x5C\\\x83\x5C", 6},
                      MeasureCase{"JapaneseSingleByteKatakana", 932, "C:\\\xB1\xB2", 5},
                      MeasureCase{"SameBytesInWestern", 1252, "C:\\\x95\x5C\\\x83\x5C", 8},
                      MeasureCase{"ChineseLeadByteLast", 936, "C:\\\xDF\x5C\xDF", 5}),
    case_name::ByName{});

}  // namespace
