// Writing a folder whole: see staging.h.
#include "tools/mediakit/staging.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct StopState {
    volatile std::sig_atomic_t signal = 0;
};
StopState stop;

extern "C" void OnStopSignal(int signal)
{
    stop.signal = signal;
}

// A piece of a copy: large enough to copy at the disk's pace, small enough
// that a stop request is seen at once.
constexpr size_t kCopyPiece = 1 << 20;

std::string LeftoverPrefix(const fs::path& target, std::string_view tool)
{
    return target.filename().string() + "." + std::string(tool) + "-";
}

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[device() % (sizeof kLetters - 1)];
    return suffix;
}

std::string SystemError(int number)
{
    return std::strerror(number);
}

// Takes the lock of a staging folder; false when a live run holds it.
bool LockFolder(const fs::path& folder, int& lock)
{
#ifndef _WIN32
    int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return true;  // gone, or no folder: nobody holds it
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        close(handle);
        return false;
    }
    lock = handle;
#else
    (void)folder;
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
    lock = -1;
}

}  // namespace

fs::path TargetPath(const fs::path& given, std::string& error)
{
    fs::path plain = given;
    std::string text = plain.generic_string();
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
    return absolute.lexically_normal();
}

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
    if (code && code != std::errc::no_such_file_or_directory)
        return "cannot read " + parent.string() + ": " + code.message();
    // A replacement stopped between its two renames: the former contents go
    // back, so that the target is as it was before that run.
    if (!fs::exists(fs::symlink_status(target, code)) && !replaced.empty()) {
        fs::rename(replaced.front(), target, code);
        if (code)
            return "cannot put " + replaced.front().string() + " back as " + target.string() + ": " + code.message();
        done.push_back("restored " + target.string() + " from " + replaced.front().string());
        replaced.erase(replaced.begin());
    }
    for (const fs::path& leftover : replaced) {
        fs::remove_all(leftover, code);
        if (code)
            return "cannot remove " + leftover.string() + ": " + code.message();
        done.push_back("removed " + leftover.string());
    }
    for (const fs::path& leftover : unfinished) {
        int lock = -1;
        if (!LockFolder(leftover, lock))
            continue;  // a run still writing there
        fs::remove_all(leftover, code);
        Unlock(lock);
        if (code)
            return "cannot remove " + leftover.string() + ": " + code.message();
        done.push_back("removed " + leftover.string());
    }
    return {};
}

std::string MakeStaging(const fs::path& target, std::string_view tool, StagingFolder& staging)
{
    std::error_code code;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = target.parent_path() / (LeftoverPrefix(target, tool) + "unfinished." + RandomSuffix());
        if (!fs::create_directory(path, code)) {
            if (code)
                return "cannot make " + path.string() + ": " + code.message();
            continue;  // taken: another name
        }
        staging.path = path;
        staging.tool = std::string(tool);
        if (!LockFolder(path, staging.lock))
            return "cannot hold " + path.string();
        return {};
    }
    return "cannot find a free name beside " + target.string();
}

std::string PutInPlace(StagingFolder& staging, const fs::path& target)
{
    std::error_code code;
    fs::file_status status = fs::symlink_status(target, code);
    if (!fs::exists(status)) {
        fs::rename(staging.path, target, code);
        if (code)
            return "cannot rename " + staging.path.string() + " to " + target.string() + ": " + code.message();
        Unlock(staging.lock);
        staging.path.clear();
        FlushToDisk(target.parent_path());
        return {};
    }
    if (!fs::is_directory(status))
        return target.string() + " is not a folder";
#ifndef _WIN32
    if (renameat2(AT_FDCWD, staging.path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The staging name now holds the former contents, which go.
        fs::path former = staging.path;
        Unlock(staging.lock);
        staging.path.clear();
        FlushToDisk(target.parent_path());
        fs::remove_all(former, code);
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return "cannot exchange " + staging.path.string() + " and " + target.string() + ": " + SystemError(errno);
#endif
    // No exchange here: the target moves aside, then the staging folder takes
    // its name; CleanLeftovers mends a stop between the two.
    fs::path aside;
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
        fs::rename(aside, target, code);
        return "cannot rename " + staging.path.string() + " to " + target.string() + ": " + why +
               (code ? "; the former contents are in " + aside.string() : std::string());
    }
    Unlock(staging.lock);
    staging.path.clear();
    FlushToDisk(target.parent_path());
    fs::remove_all(aside, code);
    return {};
}

void DropStaging(StagingFolder& staging)
{
    if (!staging.path.empty()) {
        std::error_code ignored;
        fs::remove_all(staging.path, ignored);
        staging.path.clear();
    }
    Unlock(staging.lock);
}

void FlushToDisk(const fs::path& path)
{
#ifndef _WIN32
    int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle >= 0) {
        fsync(handle);
        close(handle);
    }
#else
    (void)path;
#endif
}

bool CopyRegularFile(const fs::path& from, const fs::path& to, std::string& error)
{
    std::FILE* source = std::fopen(from.string().c_str(), "rb");
    if (!source) {
        error = "cannot read " + from.string() + ": " + SystemError(errno);
        return false;
    }
    std::FILE* copy = std::fopen(to.string().c_str(), "wb");
    if (!copy) {
        error = "cannot write " + to.string() + ": " + SystemError(errno);
        std::fclose(source);
        return false;
    }
    std::vector<char> piece(kCopyPiece);
    bool ok = true;
    while (ok) {
        if (StopSignal() != 0) {
            error = "stopped";
            ok = false;
            break;
        }
        size_t got = std::fread(piece.data(), 1, piece.size(), source);
        if (got > 0 && std::fwrite(piece.data(), 1, got, copy) != got) {
            error = "cannot write " + to.string() + ": " + SystemError(errno);
            ok = false;
        }
        if (got < piece.size()) {
            if (std::ferror(source)) {
                error = "cannot read " + from.string() + ": " + SystemError(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(source);
    if (std::fclose(copy) != 0 && ok) {
        error = "cannot write " + to.string() + ": " + SystemError(errno);
        ok = false;
    }
    if (!ok)
        return false;
    std::error_code code;
    fs::permissions(to, fs::status(from, code).permissions(), code);
    return true;
}

void CatchStopSignals()
{
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, OnStopSignal);
#endif
}

int StopSignal()
{
    return stop.signal;
}

void RequestStop(int signal)
{
    stop.signal = signal;
}

void RaiseStopSignal()
{
    int signal = stop.signal;
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
