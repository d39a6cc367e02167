// Reading what a set copies: see sources.h.
#include "tools/mediakit/sources.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "tools/mediakit/staging.h"
#include "tools/mediaset/sha256.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A piece of a copy: large enough to copy at the disk's pace, small enough
// that a stop request is seen at once.
constexpr size_t kPiece = 1 << 20;

// Gives the text for an errno value; callers pass errno straight after the call that failed.
std::string SystemError(int number)
{
    return std::strerror(number);
}

// Splits at slashes and drops empty names: "a//b/" gives {"a","b"} and "" gives none. So no empty
// name is ever opened, and base/"" means base itself.
std::vector<std::string> NamesOf(std::string_view below)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= below.size()) {
        size_t slash = below.find('/', start);
        if (slash == std::string_view::npos)
            slash = below.size();
        if (slash > start)
            names.emplace_back(below.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// Digested once while read, by the platform's SHA-256: an installer of a
// gigabyte is compared, copied and read back in one run.
struct Digester {
    // The running SHA-256 state, which DigestBegin starts, DigestAdd feeds and DigestEnd finishes.
    Sha256 sha;
};

bool DigestBegin(Digester& digester)
{
    Sha256Begin(digester.sha);
    return true;
}

bool DigestAdd(Digester& digester, std::string_view bytes)
{
    Sha256Add(digester.sha, bytes);
    return true;
}

// The digest in lower-case hexadecimal, empty when it could not be had;
// the digester is spent.
std::string DigestEnd(Digester& digester)
{
    return Sha256End(digester.sha);
}

#ifdef _WIN32

// The Windows calls take an unsigned count; ReadThrough and ReadSourceText pass at most kPiece (1
// MiB), which fits.
long ReadSome(int handle, char* buffer, size_t size)
{
    return _read(handle, buffer, static_cast<unsigned>(size));
}

long WriteSome(int handle, const char* buffer, size_t size)
{
    return _write(handle, buffer, static_cast<unsigned>(size));
}

int CloseFile(int handle)
{
    return _close(handle);
}

// Windows has no descriptor that refuses a link on the way: each name is
// looked at before the file is opened.
int OpenBelow(const SourceFile& file, bool folder, std::string& error)
{
    // Base itself is not looked at, so links on the way to base are followed, and only the names
    // below it are checked. symlink_status does not follow the name it looks at.
    fs::path path = file.base;
    std::error_code code;
    for (const std::string& name : NamesOf(file.below)) {
        path /= name;
        fs::file_status status = fs::symlink_status(path, code);
        if (code) {
            error = "cannot read " + path.string() + ": " + code.message();
            return -1;
        }
        if (fs::is_symlink(status)) {
            error = LinkRefusal(path);
            return -1;
        }
    }
    if (folder)
        return 0;  // no descriptor needed: the walk goes by path
    // Checked before opening, so a device or other special file is not opened for reading.
    if (!fs::is_regular_file(fs::symlink_status(path, code))) {
        error = path.string() + " is neither a file nor a folder";
        return -1;
    }
    int handle = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (handle < 0)
        error = "cannot read " + path.string() + ": " + SystemError(errno);
    return handle;
}

int MakeFile(const fs::path& path)
{
    // _O_EXCL makes the open fail when anything already has that name, so a copy never writes into
    // an existing file.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int OpenWritten(const fs::path& path)
{
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
}

#else

// A read interrupted by a signal is tried again, unless a stop signal has come; then -1 with EINTR
// goes back, and ReadThrough reports "stopped".
long ReadSome(int handle, char* buffer, size_t size)
{
    long got;
    do
        got = static_cast<long>(read(handle, buffer, size));
    while (got < 0 && errno == EINTR && StopSignal() == 0);
    return got;
}

// An interrupted write is always tried again; ReadThrough looks for a stop before each piece
// anyway.
long WriteSome(int handle, const char* buffer, size_t size)
{
    long put;
    do
        put = static_cast<long>(write(handle, buffer, size));
    while (put < 0 && errno == EINTR);
    return put;
}

int CloseFile(int handle)
{
    return close(handle);
}

// Why name in folder could not be opened as it was to be.
std::string WhyNotOpened(int folder, const std::string& name, const fs::path& path, int number)
{
    // Looks at the name without following it, to turn a bare errno into a reason: O_NOFOLLOW on a
    // link fails (ELOOP on Linux), and this names it as a link instead.
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return LinkRefusal(path);
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            return path.string() + " is neither a file nor a folder";
        // ENOTDIR or EISDIR against a real file or folder means the kind differs from the plan,
        // for example a file named where the path goes on below it.
        if (number == ENOTDIR || number == EISDIR)
            return path.string() + (S_ISDIR(status.st_mode) ? " is a folder where a file was planned"
                                                             : " is a file where a folder was planned");
    }
    return "cannot read " + path.string() + ": " + SystemError(number);
}

// A descriptor of base/below: base as named, then each name below it
// without following a link. A file is looked at before it is opened, so
// that no device or pipe is opened for reading.
int OpenBelow(const SourceFile& file, bool folder, std::string& error)
{
    // Base is opened following links, as the user named it; only the names below are opened with
    // O_NOFOLLOW.
    int current = open(file.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
        error = "cannot read " + file.base.string() + ": " + SystemError(errno);
        return -1;
    }
    fs::path path = file.base;
    std::vector<std::string> names = NamesOf(file.below);
    for (size_t i = 0; i < names.size(); ++i) {
        path /= names[i];
        bool last = i + 1 == names.size();
        int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
        // Every name on the way, and the last one when a folder is wanted, must be a folder
        // (O_DIRECTORY); a file's last name gets a look first.
        if (!last || folder) {
            flags |= O_DIRECTORY;
        } else {
            struct stat status;
            // A folder, device or pipe at the file's name is refused before any open. EISDIR is
            // passed so that a folder there reads "is a folder where a file was planned", and a
            // link there still gets LinkRefusal.
            if (fstatat(current, names[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
                error = WhyNotOpened(current, names[i], path, EISDIR);
                close(current);
                return -1;
            }
            // If the name is swapped for a pipe between the look and the open, O_NONBLOCK keeps
            // the open from waiting for a writer. O_NOCTTY keeps a terminal from becoming the
            // controlling one. The fstat below then refuses it.
            flags |= O_NONBLOCK | O_NOCTTY;
        }
        int next = openat(current, names[i].c_str(), flags);
        if (next < 0) {
            error = WhyNotOpened(current, names[i], path, errno);
            close(current);
            return -1;
        }
        // The parent is closed once the child is open, so only one descriptor is held during the
        // walk.
        close(current);
        current = next;
    }
    struct stat status;
    // The object actually opened is checked again, since the name may have changed between fstatat
    // and openat.
    if (fstat(current, &status) != 0 || (!folder && !S_ISREG(status.st_mode))) {
        error = path.string() + " is neither a file nor a folder";
        close(current);
        return -1;
    }
    return current;
}

int MakeFile(const fs::path& path)
{
    // The copy starts as 0600 and gets the source's permissions from CopySource afterwards. O_EXCL
    // with O_NOFOLLOW makes any existing name, a link included, fail the open.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenWritten(const fs::path& path)
{
    // Refuses a link at the last name and anything that is not a regular file; errno is set to
    // EINVAL so that DigestWritten's message has a reason.
    int handle = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status;
    if (handle >= 0 && (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(handle);
        errno = EINVAL;
        return -1;
    }
    return handle;
}

// Lists what folder (a descriptor, which the walk takes) holds, below path.
std::string WalkFolder(int folder, const std::string& prefix, const fs::path& path, std::vector<SourceEntry>& entries)
{
    // fdopendir takes over the descriptor and closedir closes it; when fdopendir fails, the
    // descriptor is closed here.
    DIR* listing = fdopendir(folder);
    if (!listing) {
        int number = errno;
        close(folder);
        return "cannot read " + path.string() + ": " + SystemError(number);
    }
    std::string error;
    for (;;) {
        // errno is cleared so that readdir's null at the end of the listing can be told from a
        // read error.
        errno = 0;
        dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0)
                error = "cannot read " + path.string() + ": " + SystemError(errno);
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        fs::path here = path / name;
        std::string below = prefix.empty() ? name : prefix + "/" + name;
        struct stat status;
        // Looked at through the listing's own descriptor and without following, so a link shows as
        // a link and not as what it names.
        if (fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            error = "cannot read " + here.string() + ": " + SystemError(errno);
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            error = LinkRefusal(here);
            break;
        }
        if (S_ISREG(status.st_mode)) {
            entries.push_back({below, false});
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            error = here.string() + " is neither a file nor a folder";
            break;
        }
        // A folder is listed before what it holds, so parents come first and the walk goes depth
        // first.
        entries.push_back({below, true});
        // O_NOFOLLOW catches a folder swapped for a link since fstatat; WhyNotOpened then names it
        // as a link.
        int inner = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            error = WhyNotOpened(dirfd(listing), name, here, errno);
            break;
        }
        // The inner walk owns inner. Its first error ends this walk too, and entries listed up to
        // then stay in entries.
        error = WalkFolder(inner, below, here, entries);
        if (!error.empty())
            break;
    }
    closedir(listing);
    return error;
}

#endif

// Reads the whole of an open file into sha, and into copy when it is open.
std::string ReadThrough(int handle, const fs::path& path, int copy, const fs::path& to, FileDigest& digest)
{
    // copy is -1 to digest only. The file is read until a read returns 0, and digest.size counts
    // the bytes that were digested.
    Digester digester;
    std::string error;
    if (!DigestBegin(digester))
        error = "cannot digest " + path.string() + ": out of memory";
    std::vector<char> piece(kPiece);
    digest.size = 0;
    while (error.empty()) {
        // A stop request is looked for before each piece, so at most one piece (1 MiB) is read or
        // written after it.
        if (StopSignal() != 0) {
            error = "stopped";
            break;
        }
        long got = ReadSome(handle, piece.data(), piece.size());
        if (got < 0) {
            error = StopSignal() != 0 ? "stopped" : "cannot read " + path.string() + ": " + SystemError(errno);
            break;
        }
        if (got == 0)
            break;
        if (!DigestAdd(digester, std::string_view(piece.data(), static_cast<size_t>(got)))) {
            error = "cannot digest " + path.string();
            break;
        }
        digest.size += static_cast<uint64_t>(got);
        // A short write goes on with the rest of the piece; a write that puts 0 bytes is reported
        // as ENOSPC, since errno says nothing then.
        for (long written = 0; copy >= 0 && written < got && error.empty();) {
            long put = WriteSome(copy, piece.data() + written, static_cast<size_t>(got - written));
            if (put <= 0)
                error = "cannot write " + to.string() + ": " + SystemError(put < 0 ? errno : ENOSPC);
            written += put;
        }
    }
    // The digest is ended on every path, an error included, so the digester is always spent.
    digest.sha256 = DigestEnd(digester);
    if (error.empty() && digest.sha256.empty())
        error = "cannot digest " + path.string();
    return error;
}

}  // namespace

// Joins the names the way OpenBelow walks them, so messages name the path that was opened; reading
// never goes by this path.
fs::path SourcePath(const SourceFile& file)
{
    fs::path path = file.base;
    for (const std::string& name : NamesOf(file.below))
        path /= name;
    return path;
}

std::string LinkRefusal(const fs::path& path)
{
    return path.string() + " is a symbolic link: mediakit copies no links (a link would put the file it names, "
                           "or nothing, on the medium); put the file itself there";
}

std::string ListSourceTree(const SourceFile& folder, std::vector<SourceEntry>& entries)
{
#ifdef _WIN32
    std::string error;
    if (OpenBelow(folder, true, error) < 0)
        return error;
    fs::path root = SourcePath(folder);
    std::error_code code;
    // recursive_directory_iterator does not follow a folder link by default, and each entry is
    // refused if it is a link, so the walk stays below root. A folder is visited before what it
    // holds.
    fs::recursive_directory_iterator walk(root, code);
    for (; !code && walk != fs::recursive_directory_iterator(); walk.increment(code)) {
        fs::file_status status = walk->symlink_status(code);
        if (code)
            break;
        if (fs::is_symlink(status))
            return LinkRefusal(walk->path());
        if (!fs::is_regular_file(status) && !fs::is_directory(status))
            return walk->path().string() + " is neither a file nor a folder";
        // C:\kit\a\b.txt below root C:\kit becomes "a/b.txt", matching the slashes of the POSIX
        // walk.
        entries.push_back({walk->path().lexically_relative(root).generic_string(), fs::is_directory(status)});
    }
    return code ? "cannot read " + root.string() + ": " + code.message() : std::string();
#else
    std::string error;
    int handle = OpenBelow(folder, true, error);
    if (handle < 0)
        return error;
    // WalkFolder takes the descriptor and closes it.
    return WalkFolder(handle, {}, SourcePath(folder), entries);
#endif
}

std::string SourceSize(const SourceFile& file, uint64_t& size)
{
    std::string error;
    int handle = OpenBelow(file, false, error);
    if (handle < 0)
        return error;
#ifdef _WIN32
    // _fstat64 gives a size that fits a file of more than 4 GB.
    struct _stat64 status;
    int got = _fstat64(handle, &status);
#else
    struct stat status;
    int got = fstat(handle, &status);
#endif
    if (got != 0)
        error = "cannot read " + SourcePath(file).string() + ": " + SystemError(errno);
    else
        size = static_cast<uint64_t>(status.st_size);
    CloseFile(handle);
    return error;
}

std::string DigestSource(const SourceFile& file, FileDigest& digest)
{
    std::string error;
    int handle = OpenBelow(file, false, error);
    if (handle < 0)
        return error;
    error = ReadThrough(handle, SourcePath(file), -1, {}, digest);
    CloseFile(handle);  // only read
    return error;
}

std::string ReadSourceText(const SourceFile& file, size_t most, std::string& bytes)
{
    std::string error;
    int handle = OpenBelow(file, false, error);
    if (handle < 0)
        return error;
    bytes.clear();
    std::vector<char> piece(kPiece);
    // Reads while no more than most bytes are held, so it stops one piece after going past. With
    // most = 1 MiB and a 3 MiB file, the second piece brings 2 MiB, the loop ends and the file is
    // refused.
    while (bytes.size() <= most) {
        long got = ReadSome(handle, piece.data(), piece.size());
        if (got < 0) {
            error = "cannot read " + SourcePath(file).string() + ": " + SystemError(errno);
            break;
        }
        if (got == 0)
            break;
        bytes.append(piece.data(), static_cast<size_t>(got));
    }
    CloseFile(handle);  // only read
    if (error.empty() && bytes.size() > most)
        error = SourcePath(file).string() + " is larger than " + std::to_string(most) + " bytes";
    return error;
}

std::string CopySource(const SourceFile& file, const fs::path& to, FileDigest& digest)
{
    std::string error;
    int source = OpenBelow(file, false, error);
    if (source < 0)
        return error;
    // MakeFile refuses a name that already exists, so to must be new; on failure the source is
    // closed before returning.
    int copy = MakeFile(to);
    if (copy < 0) {
        error = "cannot write " + to.string() + ": " + SystemError(errno);
        CloseFile(source);
        return error;
    }
    error = ReadThrough(source, SourcePath(file), copy, to, digest);
#ifndef _WIN32
    struct stat status;
    // Only after a full copy, and only the rwx bits (0777): set-id and sticky bits are not carried
    // over.
    if (error.empty() && fstat(source, &status) == 0 && fchmod(copy, status.st_mode & 0777) != 0)
        error = "cannot write " + to.string() + ": " + SystemError(errno);
#endif
    CloseFile(source);  // only read
    // A write error can first show when the copy is closed, so that result counts; the source's
    // close does not.
    if (CloseFile(copy) != 0 && error.empty())
        error = "cannot write " + to.string() + ": " + SystemError(errno);
    return error;
}

std::string DigestWritten(const fs::path& path, FileDigest& digest)
{
    // errno comes from OpenWritten, which sets EINVAL for a name that is not a regular file.
    int handle = OpenWritten(path);
    if (handle < 0)
        return "cannot read " + path.string() + ": " + SystemError(errno);
    std::string error = ReadThrough(handle, path, -1, {}, digest);
    CloseFile(handle);
    return error;
}
