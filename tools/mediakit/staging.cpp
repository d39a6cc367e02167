// Writing a folder whole: see staging.h.
#include "tools/mediakit/staging.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// volatile std::sig_atomic_t is the type the C standard lets a signal handler write; 0 means no
// stop yet.
struct StopState {
    volatile std::sig_atomic_t signal = 0;
};
StopState stop;

// The handler only records the number; the run looks at it through StopSignal between steps and
// between pieces of a copy.
extern "C" void OnStopSignal(int signal)
{
    stop.signal = signal;
}

// For target /out/set and tool "mediakit" this gives "set.mediakit-", so the staging name is
// "set.mediakit-unfinished.XXXXXX" and an aside is "set.mediakit-replaced.XXXXXX". Both sit beside
// the target, in the same parent.
std::string LeftoverPrefix(const fs::path& target, std::string_view tool)
{
    return target.filename().string() + "." + std::string(tool) + "-";
}

std::string RandomSuffix()
{
    // 36 characters; sizeof counts the closing NUL, hence the -1. Six draws give 36^6 names.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[device() % (sizeof kLetters - 1)];
    return suffix;
}

#ifndef _WIN32
std::string SystemError(int number)
{
    return std::strerror(number);
}
#endif

// Takes the lock of a staging folder; false when a live run holds it.
bool LockFolder(const fs::path& folder, int& lock)
{
#ifndef _WIN32
    // flock locks the folder's open descriptor. The lock lasts until Unlock closes it or the
    // process ends, so a folder left by a run that died can be taken again.
    int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return true;  // gone, or no folder: nobody holds it
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        close(handle);
        return false;
    }
    lock = handle;
#else
    (void)folder;
    // There is no lock on Windows, so LockFolder always succeeds there and every unfinished folder
    // counts as free.
    lock = -1;
#endif
    return true;
}

void Unlock(int& lock)
{
#ifndef _WIN32
    if (lock >= 0)
        close(lock);
#endif
    // Setting -1 makes a second Unlock do nothing.
    lock = -1;
}

#ifndef _WIN32
// Whether name in folder (a descriptor, or AT_FDCWD) is a folder that is
// the root of another mount than the one of device: another device, or,
// where the kernel tells, another mount of the same file system (a bind
// mount).
bool IsMountRoot(int folder, const char* name, dev_t device)
{
    struct statx status;
    // A different device means another file system. On the same device, the mount-root attribute
    // decides, but only when the mask shows the kernel reports it. AT_NO_AUTOMOUNT keeps the look
    // from mounting anything.
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &status) == 0) {
        if (makedev(status.stx_dev_major, status.stx_dev_minor) != device)
            return true;
        return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
               (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    struct stat fallback;
    // Where statx fails, only the device is compared, so a bind mount of the same file system is
    // not seen.
    return fstatat(folder, name, &fallback, AT_SYMLINK_NOFOLLOW) == 0 && fallback.st_dev != device;
}

std::string MountRefusal(const fs::path& path)
{
    return path.string() + " is a mount point (another file system): mediakit removes nothing across one";
}

// Removes what folder (a descriptor, which this takes) holds, on device
// only. The first error is kept, and the rest removed where it can be.
void RemoveBelow(int folder, const fs::path& path, dev_t device, std::string& error)
{
    // Depth first: what a folder holds is removed before the folder itself, and nothing on another
    // device is entered.
    DIR* listing = fdopendir(folder);
    if (!listing) {
        if (error.empty())
            error = "cannot remove " + path.string() + ": " + SystemError(errno);
        close(folder);
        return;
    }
    for (;;) {
        errno = 0;
        dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0 && error.empty())
                error = "cannot remove " + path.string() + ": " + SystemError(errno);
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        fs::path here = path / name;
        struct stat status;
        if (fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone meanwhile
        if (S_ISDIR(status.st_mode)) {
            // A mount root is neither entered nor removed; the walk goes on with the other names,
            // and only the first error is kept.
            if (IsMountRoot(dirfd(listing), name.c_str(), device)) {
                if (error.empty())
                    error = MountRefusal(here) + ", left as it is";
                continue;
            }
            int inner = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat opened;
            // The device is checked again on the opened folder, since the name may have been
            // swapped between fstatat and openat.
            if (inner < 0 || fstat(inner, &opened) != 0 || opened.st_dev != device) {
                if (error.empty())
                    error = inner < 0 ? "cannot remove " + here.string() + ": " + SystemError(errno)
                                      : MountRefusal(here) + ", left as it is";
                if (inner >= 0)
                    close(inner);
                continue;
            }
            RemoveBelow(inner, here, device, error);
        }
        // A folder whose removal failed inside still holds files, so rmdir fails here as well; the
        // first error is already kept.
        if (unlinkat(dirfd(listing), name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
            error.empty())
            error = "cannot remove " + here.string() + ": " + SystemError(errno);
    }
    closedir(listing);
}

// The device of the folder that holds path.
bool DeviceAbove(const fs::path& path, dev_t& device)
{
    struct stat status;
    fs::path parent = path.parent_path();
    // A bare name has no parent, so the current folder is used; stat follows links here.
    if (stat(parent.empty() ? "." : parent.c_str(), &status) != 0)
        return false;
    device = status.st_dev;
    return true;
}

// Returns the first mount point below folder (a descriptor, which this
// takes), on device; empty when there is none.
fs::path FindMountBelow(int folder, const fs::path& path, dev_t device, std::string& error)
{
    DIR* listing = fdopendir(folder);
    if (!listing) {
        error = "cannot read " + path.string() + ": " + SystemError(errno);
        close(folder);
        return {};
    }
    fs::path found;
    // Stops at the first mount found or the first error; the recursive call's result ends the loop
    // through this condition.
    while (found.empty() && error.empty()) {
        errno = 0;
        dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0)
                error = "cannot read " + path.string() + ": " + SystemError(errno);
            break;
        }
        std::string name = entry->d_name;
        struct stat status;
        if (name == "." || name == ".." ||
            fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
            continue;
        if (IsMountRoot(dirfd(listing), name.c_str(), device)) {
            found = path / name;
            break;
        }
        int inner = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            error = "cannot read " + (path / name).string() + ": " + SystemError(errno);
            break;
        }
        found = FindMountBelow(inner, path / name, device, error);
    }
    closedir(listing);
    return found;
}
#endif

}  // namespace

// "out/set/" becomes "out/set" and then cwd/out/set. An empty path, "/", "//", ".", ".." and
// "a/.." are refused, because their last name does not name a folder of its own.
fs::path TargetPath(const fs::path& given, std::string& error)
{
    std::string text = given.generic_string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::string last = fs::path(text).filename().string();
    if (text.empty() || last.empty() || last == "." || last == ".." || text == "/") {
        error = "name the output folder by a name of its own, not \"" + given.string() + "\"";
        return {};
    }
    std::error_code code;
    fs::path absolute = fs::absolute(fs::path(text), code);
    if (code) {
        error = "cannot tell where " + given.string() + " is: " + code.message();
        return {};
    }
    // lexically_normal removes "." and "x/.." without looking at the disk, so links are not
    // resolved here.
    return absolute.lexically_normal();
}

// weakly_canonical resolves links in the part that exists, and falls back to a plain lexical path.
// Whole names are compared, so /a/b is inside /a, /ab is not, and a path is inside itself.
bool IsSameOrInside(const fs::path& inner, const fs::path& outer)
{
    std::error_code code;
    fs::path a = fs::weakly_canonical(inner, code);
    if (code)
        a = fs::absolute(inner).lexically_normal();
    fs::path b = fs::weakly_canonical(outer, code);
    if (code)
        b = fs::absolute(outer).lexically_normal();
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())  // a trailing separator
            continue;
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

// Leftovers of earlier runs are found by name prefix in the target's parent; each thing done is
// added to done as a message.
std::string CleanLeftovers(const fs::path& target, std::string_view tool, std::vector<std::string>& done)
{
    std::error_code code;
    fs::path parent = target.parent_path();
    std::string prefix = LeftoverPrefix(target, tool);
    std::vector<fs::path> unfinished;
    std::vector<fs::path> replaced;
    for (fs::directory_iterator walk(parent, code); !code && walk != fs::directory_iterator(); walk.increment(code)) {
        std::string name = walk->path().filename().string();
        if (name.rfind(prefix + "unfinished.", 0) == 0)
            unfinished.push_back(walk->path());
        else if (name.rfind(prefix + "replaced.", 0) == 0)
            replaced.push_back(walk->path());
    }
    // A missing parent is no error: there are no leftovers to clean.
    if (code && code != std::errc::no_such_file_or_directory)
        return "cannot read " + parent.string() + ": " + code.message();
    // A replacement stopped between its two renames: the former contents go
    // back, so that the target is as it was before that run.
    if (!fs::exists(fs::symlink_status(target, code)) && !replaced.empty()) {
        // Only one aside goes back; when there are several, which one is taken depends on the
        // listing order, and the rest are removed below.
        fs::rename(replaced.front(), target, code);
        if (code)
            return "cannot put " + replaced.front().string() + " back as " + target.string() + ": " + code.message();
        done.push_back("restored " + target.string() + " from " + replaced.front().string());
        replaced.erase(replaced.begin());
    }
    for (const fs::path& leftover : replaced) {
        if (std::string why = RemoveTree(leftover); !why.empty())
            return why;
        done.push_back("removed " + leftover.string());
    }
    for (const fs::path& leftover : unfinished) {
        int lock = -1;
        if (!LockFolder(leftover, lock))
            continue;  // a run still writing there
        std::string why = RemoveTree(leftover);
        // The lock is held while removing, so another run's CleanLeftovers passes this folder by
        // meanwhile.
        Unlock(lock);
        if (!why.empty())
            return why;
        done.push_back("removed " + leftover.string());
    }
    return {};
}

std::string MakeStaging(const fs::path& target, std::string_view tool, StagingFolder& staging)
{
    std::error_code code;
    // create_directory returns false without an error when the name is taken, so another random
    // name is tried, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = target.parent_path() / (LeftoverPrefix(target, tool) + "unfinished." + RandomSuffix());
        if (!fs::create_directory(path, code)) {
            if (code)
                return "cannot make " + path.string() + ": " + code.message();
            continue;  // taken: another name
        }
        staging.path = path;
        staging.tool = std::string(tool);
        // The lock marks the folder as in use, so CleanLeftovers in another run leaves it alone.
        if (!LockFolder(path, staging.lock))
            return "cannot hold " + path.string();
        return {};
    }
    return "cannot find a free name beside " + target.string();
}

std::string PutInPlace(StagingFolder& staging, const fs::path& target, bool replace)
{
    std::error_code code;
    fs::file_status status = fs::symlink_status(target, code);
    // A missing target, or an empty folder when replace is off, takes a plain rename; rename may
    // replace an empty folder.
    if (!fs::exists(status) || (!replace && fs::is_directory(status) && fs::is_empty(target, code))) {
        fs::rename(staging.path, target, code);
        if (code)
            return "cannot rename " + staging.path.string() + " to " + target.string() + ": " + code.message();
        // The path is cleared so that DropStaging no longer removes what is now the target.
        Unlock(staging.lock);
        staging.path.clear();
        // Syncing the parent makes the rename itself durable.
        FlushToDisk(target.parent_path());
        return {};
    }
    if (!fs::is_directory(status))
        return target.string() + " is not a folder";
    if (!replace)
        return target.string() + " was made meanwhile, and holds files";
#ifndef _WIN32
    // RENAME_EXCHANGE swaps the two names in one step, so the target name is never missing.
    if (renameat2(AT_FDCWD, staging.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The staging name now holds the former contents, which go.
        fs::path former = staging.path;
        Unlock(staging.lock);
        staging.path.clear();
        FlushToDisk(target.parent_path());
        staging.leftBehind = RemoveTree(former);
        return {};
    }
    // These errors mean the exchange is not supported here, and the two-rename way is used; any
    // other error stops.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return "cannot exchange " + staging.path.string() + " and " + target.string() + ": " + SystemError(errno);
#endif
    // No exchange here: the target moves aside, then the staging folder takes
    // its name; CleanLeftovers mends a stop between the two.
    fs::path aside;
    // Probes for a name nothing has yet, up to 100 random tries.
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        fs::path candidate = target.parent_path() / (LeftoverPrefix(target, staging.tool) + "replaced." + RandomSuffix());
        if (!fs::exists(fs::symlink_status(candidate, code)))
            aside = candidate;
    }
    if (aside.empty())
        return "cannot find a free name beside " + target.string();
    fs::rename(target, aside, code);
    if (code)
        return "cannot move " + target.string() + " aside: " + code.message();
    fs::rename(staging.path, target, code);
    if (code) {
        std::string why = code.message();
        // Moves the former contents back; if that fails too, the message says where they are.
        fs::rename(aside, target, code);
        return "cannot rename " + staging.path.string() + " to " + target.string() + ": " + why +
               (code ? "; the former contents are in " + aside.string() : std::string());
    }
    Unlock(staging.lock);
    staging.path.clear();
    FlushToDisk(target.parent_path());
    // The former contents go once the new set is in place; a failure here is kept in leftBehind
    // instead of failing the run.
    staging.leftBehind = RemoveTree(aside);
    return {};
}

// A missing path counts as removed, and anything that is not a folder is unlinked. A folder that
// is a mount root is refused; otherwise what it holds is removed on its own device only, and then
// the folder.
std::string RemoveTree(const fs::path& path)
{
#ifdef _WIN32
    std::error_code code;
    fs::remove_all(path, code);
    return code ? "cannot remove " + path.string() + ": " + code.message() : std::string();
#else
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : "cannot remove " + path.string() + ": " + SystemError(errno);
    if (!S_ISDIR(status.st_mode)) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return "cannot remove " + path.string() + ": " + SystemError(errno);
        return {};
    }
    dev_t above = 0;
    if (DeviceAbove(path, above) && IsMountRoot(AT_FDCWD, path.c_str(), above))
        return MountRefusal(path) + ", left as it is";
    int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return "cannot remove " + path.string() + ": " + SystemError(errno);
    std::string error;
    RemoveBelow(folder, path, status.st_dev, error);
    if (rmdir(path.c_str()) != 0 && errno != ENOENT && error.empty())
        error = "cannot remove " + path.string() + ": " + SystemError(errno);
    return error;
#endif
}

// A missing path or one that is not a folder gives empty with no error; a folder that is itself a
// mount root is returned as it is.
fs::path FindMountPoint(const fs::path& folder, std::string& error)
{
#ifdef _WIN32
    (void)folder;
    (void)error;
    return {};
#else
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    dev_t above = 0;
    if (DeviceAbove(folder, above) && IsMountRoot(AT_FDCWD, folder.c_str(), above))
        return folder;
    int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        error = "cannot read " + folder.string() + ": " + SystemError(errno);
        return {};
    }
    return FindMountBelow(handle, folder, status.st_dev, error);
#endif
}

void DropStaging(StagingFolder& staging)
{
    if (!staging.path.empty()) {
        (void)RemoveTree(staging.path);  // what is left, the next run removes
        staging.path.clear();
    }
    // Unlock does nothing when PutInPlace already released the lock.
    Unlock(staging.lock);
}

void FlushToDisk(const fs::path& path)
{
#ifndef _WIN32
    int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle >= 0) {
        // fsync on the folder makes its entries durable; a failure is not reported.
        fsync(handle);
        close(handle);
    }
#else
    (void)path;
#endif
}

void CatchStopSignals()
{
    // Where a handler cannot be set, the signal keeps ending the run at
    // once, and the next run cleans up after it.
    (void)std::signal(SIGINT, OnStopSignal);
    (void)std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
    (void)std::signal(SIGHUP, OnStopSignal);
#endif
}

// Nonzero once a stop signal has come or RequestStop was called: the signal's number.
int StopSignal()
{
    return stop.signal;
}

// Sets the same flag the handler sets, so a stop that does not come from a signal takes the same
// path.
void RequestStop(int signal)
{
    stop.signal = signal;
}

// After cleanup, the default action is put back and the signal raised again, so the process ends
// as that signal would have ended it.
void RaiseStopSignal()
{
    int signal = stop.signal;
    if (signal == 0)
        return;
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}
