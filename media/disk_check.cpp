// Which disk of the set the launcher was started from, and the notice that
// sends the user to disk 1.
#include <algorithm>
#include <vector>

#include "core/ansi_limits.h"
#include "core/directories.h"
#include "core/outcomes.h"
#include "core/text.h"
#include "media/layout.h"
#include "media/media.h"
#include "media/notice_format.h"
#include "media/string_table.h"

namespace {

// Composed when the medium has no usable notice of its own.
constexpr std::string_view kEnglishNoticeFormat =
    "You have inserted Disk #%s.\n\nTo run the installer and install products off of this CD, you must first "
    "insert Disk #1 and invoke the installer from there.  The installer will prompt you to insert this CD when "
    "needed.";

constexpr uint32_t kNoticeStringId = 1;
constexpr size_t kNoticeFormatCapacity = 4097;

// A resource library by its path. A relative name is looked for in the
// launcher's own folder, where the library search would look first, and
// nowhere else: a copied medium may sit in a folder (or be started from one,
// or with a PATH) where someone else left a file of that name.
LibraryHandle LoadLibraryFile(std::string_view name)
{
    bool relative = !(name.size() >= 2 && name[1] == ':') && !(!name.empty() && (name[0] == '\\' || name[0] == '/'));
    std::string path;
    if (relative) {
        std::string folder = GetLauncherFolder();
        if (folder.empty() || !JoinWithin(path, kMediumFilePathCapacity, {folder, name}))
            return nullptr;
    } else if (!JoinWithin(path, kMediumFilePathCapacity, {name})) {
        return nullptr;
    }
    // Out of the call's reach, it is a library that is not there.
    if (TooLongForAnsiCalls(path))
        return nullptr;
    return SysLoadResourceLibrary(path.c_str());
}

// The library of the disk itself: beside its stage\disk.label, in the
// command-line directory. A relative one (the launcher started as
// disk2\setup.exe from the folder above) is where the disk label was read,
// below the current folder: it is resolved there and loaded by that full
// path. An empty directory names no folder of its own, and the library is
// looked for beside the launcher, as the fallback is. A full path too long
// for the call is a library that is not there.
LibraryHandle LoadDiskLibrary(std::string_view commandLineDirectory, std::string_view suffix)
{
    std::string path;
    if (!JoinWithin(path, kMediumFilePathCapacity,
                    {commandLineDirectory, kResourceLibraryPrefix, suffix, kResourceLibrarySuffix}))
        return nullptr;
    if (commandLineDirectory.empty())
        return LoadLibraryFile(path);
    std::vector<char> fullPath(kMediumFilePathCapacity, '\0');
    uint32_t length = SysGetFullPathName(path.c_str(), fullPath.data(), kMediumFilePathCapacity);
    if (length == 0 || length >= kMediumFilePathCapacity)
        return nullptr;
    if (TooLongForAnsiCalls(fullPath.data()))
        return nullptr;
    return SysLoadResourceLibrary(fullPath.data());
}

// The library with the notice format: the one for the user's language on
// the disk, else the English one beside the launcher. Only its strings are
// used, so it is mapped as data and none of its code runs.
LibraryHandle LoadNoticeLibrary(std::string_view commandLineDirectory, std::string_view suffix)
{
    LibraryHandle library = LoadDiskLibrary(commandLineDirectory, suffix);
    return library != nullptr ? library : LoadLibraryFile(kFallbackResourceLibrary);
}

// The string in the user's ANSI code page, as LoadStringA would give it into
// a buffer of limit bytes and a terminator: a longer one keeps the longest
// run of whole characters that fits.
std::string ToAnsiWithin(const std::u16string& text, size_t limit)
{
    auto bytesFor = [&](size_t units) {
        return units == 0 ? 0 : SysWideToAnsi(text.data(), static_cast<uint32_t>(units), nullptr, 0);
    };
    size_t units = text.size();
    if (bytesFor(units) > limit) {
        // The most units whose conversion fits: low always fits, high never does.
        size_t low = 0;
        size_t high = units;
        while (high - low > 1) {
            size_t middle = low + (high - low) / 2;
            (bytesFor(middle) <= limit ? low : high) = middle;
        }
        units = low;
    }
    uint32_t needed = bytesFor(units);
    if (needed == 0)
        return {};
    std::string ansi(needed, '\0');
    ansi.resize(SysWideToAnsi(text.data(), static_cast<uint32_t>(units), ansi.data(), needed));
    return ansi;
}

// String 1 of the library, the notice's format; empty when the library has
// none. The block is walked with every length checked against its size: a
// table that claims a longer string than it holds has no string at all. The
// size the library gives for its block is as untrusted as the rest of it,
// so the block ends, at the latest, where the library's mapping does.
std::string LoadNoticeFormat(LibraryHandle library)
{
    const void* data = nullptr;
    uint32_t size = 0;
    if (!SysFindStringBlock(library, StringBlockId(kNoticeStringId), &data, &size) || data == nullptr)
        return {};
    size = static_cast<uint32_t>(std::min<size_t>(size, SysReadableExtent(data)));
    std::optional<std::u16string> text =
        TakeBlockString(std::string_view(static_cast<const char*>(data), size), StringBlockIndex(kNoticeStringId));
    return text ? ToAnsiWithin(*text, kNoticeFormatCapacity - 1) : std::string();
}

}  // namespace

std::string CheckDiskNumber(std::string_view commandLineDirectory)
{
    std::string path = std::string(commandLineDirectory) + std::string(kDiskLabelFile);
    if (TooLongForAnsiCalls(path))
        return {};
    return ReadDiskNumber(path);
}

uint32_t ShowDiskLabelTooLong(std::string_view commandLineDirectory)
{
    std::string path = std::string(commandLineDirectory) + std::string(kDiskLabelFile);
    ShowFolderTooLongBox(commandLineDirectory, WindowsPathLength(path), FolderSeparators::AsTyped);
    return kExitFolderTooLong;
}

std::string_view GetLanguageSuffix()
{
    uint16_t langId = SysGetUserDefaultLangID();
    for (const LanguageSuffix& entry : kLanguageSuffixes)
        if (entry.langId == langId)
            return entry.suffix;
    return kFallbackSuffix;
}

uint32_t ShowWrongDiskNotice(std::string_view diskNumber, std::string_view commandLineDirectory)
{
    std::string englishNotice = ComposeNotice(kEnglishNoticeFormat, diskNumber);
    LibraryHandle library = LoadNoticeLibrary(commandLineDirectory, GetLanguageSuffix());
    if (library == nullptr) {
        ShowNotice(englishNotice.c_str());
        return kExitNoticeNoLibrary;
    }
    // Failures from here on leave the library loaded: the process ends next.
    std::string format = LoadNoticeFormat(library);
    if (format.empty()) {
        ShowNotice(englishNotice.c_str());
        return kExitNoticeNoString;
    }
    // As a C string: a NUL inside the string ends the format there.
    std::string notice = ComposeNotice(format.c_str(), diskNumber);
    if (notice.empty()) {
        ShowNotice(englishNotice.c_str());
        return kExitNoticeEmpty;
    }
    ShowNotice(notice.c_str());
    SysFreeLibrary(library);
    return kExitNoticeLocalized;
}
