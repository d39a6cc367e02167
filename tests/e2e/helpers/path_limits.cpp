// Measures, for each call the launcher makes with a path, the longest path
// the call accepts, counted as passed, NUL not counted.
//
//   path_limits.exe <folder>     folder: a short Windows path, made if missing
//
// Below the folder it makes (with the wide calls, which have no such limit)
// one subfolder per length tried, each holding t.ini, t.dll and t.exe (copies
// of this program, which exits at once when started with "child"). Each call
// is then given paths of rising length to those objects, in two spellings:
// every separator doubled, as the launcher passes them, and single. One line
// per call and spelling on standard output:
//
//   <call> <doubled|single> <longest accepted> <that path with separators folded>
//       <GetLastError of the shortest refused>
//
// with 0 for "none accepted" and for "no refusal up to the longest tried".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kShortest = 240;
constexpr size_t kLongest = 280;

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());  // the paths here are ASCII
}

std::string Doubled(const std::string& path)
{
    std::string doubled;
    for (char c : path) {
        doubled += c;
        if (c == '\\')
            doubled += '\\';
    }
    return doubled;
}

bool MakeFolder(const std::string& path)
{
    std::wstring wide = L"\\\\?\\" + Wide(path);
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A link where the file system offers one: some forty folders each hold two.
bool CopyTo(const std::wstring& source, const std::string& target)
{
    std::wstring wide = L"\\\\?\\" + Wide(target);
    return CreateHardLinkW(wide.c_str(), source.c_str(), nullptr) || CopyFileW(source.c_str(), wide.c_str(), FALSE);
}

bool WriteIni(const std::string& path)
{
    std::wstring wide = L"\\\\?\\" + Wide(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const char text[] = "[General]\r\nNumber=7\r\n";
    DWORD written = 0;
    bool ok = WriteFile(file, text, sizeof text - 1, &written, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

using Call = bool (*)(const std::string& path);

bool ProbeAttributes(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ProbeFopen(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

bool ProbeProfile(const std::string& path)
{
    char value[8] = {};
    SetLastError(0);
    GetPrivateProfileStringA("General", "Number", "", value, sizeof value, path.c_str());
    return strcmp(value, "7") == 0;
}

bool ProbeLibrary(const std::string& path)
{
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library == nullptr)
        return false;
    FreeLibrary(library);
    return true;
}

bool ProbeProcess(const std::string& path)
{
    char commandLine[] = "t.exe child";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(path.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

struct Probe {
    const char* name;
    const char* leaf;  // what in the subfolder is named; empty: the subfolder itself
    Call call;
};

const Probe kProbes[] = {
    {"GetFileAttributesA", "", ProbeAttributes},
    {"fopen", "t.ini", ProbeFopen},
    {"GetPrivateProfileStringA", "t.ini", ProbeProfile},
    {"LoadLibraryExA", "t.dll", ProbeLibrary},
    {"CreateProcessA", "t.exe", ProbeProcess},
};

std::string Head(const std::string& root, bool doubled)
{
    return doubled ? Doubled(root + "\\") : root + "\\";
}

std::string Tail(const Probe& probe, bool doubled)
{
    return probe.leaf[0] == '\0' ? "" : (doubled ? "\\\\" : "\\") + std::string(probe.leaf);
}

// The length of the subfolder name that gives a path of the wanted length,
// as spelled; 0 when none does.
size_t NameLength(const std::string& root, const Probe& probe, bool doubled, size_t length)
{
    size_t fixed = Head(root, doubled).size() + Tail(probe, doubled).size();
    return fixed < length ? length - fixed : 0;
}

std::string PathOfLength(const std::string& root, const Probe& probe, bool doubled, size_t length)
{
    size_t name = NameLength(root, probe, doubled, length);
    if (name == 0)
        return {};
    return Head(root, doubled) + std::string(name, 'a') + Tail(probe, doubled);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "child") == 0)
        return 0;
    if (argc != 2) {
        fprintf(stderr, "usage: path_limits <folder>\n");
        return 2;
    }
    // Deep enough that no subfolder name needs more than the 255 characters
    // a name may have.
    std::string root = std::string(argv[1]) + "\\" + std::string(60, 'b');
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (!MakeFolder(argv[1]) || !MakeFolder(root))
        return 2;
    for (const Probe& probe : kProbes)
        for (bool doubled : {true, false})
            for (size_t length = kShortest; length <= kLongest; ++length) {
                std::string path = PathOfLength(root, probe, doubled, length);
                std::string folder = root + "\\" + std::string(NameLength(root, probe, doubled, length), 'a');
                if (path.empty() || GetFileAttributesW(Wide("\\\\?\\" + folder + "\\t.exe").c_str()) !=
                                        INVALID_FILE_ATTRIBUTES)
                    continue;
                if (!MakeFolder(folder) || !WriteIni(folder + "\\t.ini") || !CopyTo(self, folder + "\\t.dll") ||
                    !CopyTo(self, folder + "\\t.exe")) {
                    fprintf(stderr, "path_limits: cannot set up %s\n", folder.c_str());
                    return 2;
                }
            }
    for (const Probe& probe : kProbes) {
        for (bool doubled : {true, false}) {
            size_t longest = 0;
            size_t folded = 0;
            DWORD refusal = 0;
            for (size_t length = kShortest; length <= kLongest; ++length) {
                std::string path = PathOfLength(root, probe, doubled, length);
                if (path.empty())
                    continue;
                SetLastError(0);
                if (probe.call(path)) {
                    longest = length;
                    folded = Head(root, false).size() + NameLength(root, probe, doubled, length) +
                             Tail(probe, false).size();
                } else if (refusal == 0) {
                    refusal = GetLastError();
                    if (refusal == 0)
                        refusal = 0xFFFFFFFF;  // refused without a reason
                }
            }
            printf("%s %s %zu %zu %lu\n", probe.name, doubled ? "doubled" : "single", longest, folded,
                   static_cast<unsigned long>(refusal));
        }
    }
    return 0;
}
