// mediakit --images: see images.h.
#include "tools/mediakit/images.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tools/mediakit/staging.h"
#include "tools/mediaset/disc_image.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/mediacheck/medium/disc_image_reader.h"
#endif

namespace fs = std::filesystem;

namespace {

// Debian's xorriso, by its full path: no program is taken from PATH.
constexpr const char* kXorriso = "/usr/bin/xorriso";
// The name given to CleanLeftovers and MakeStaging for the folders they make and clear.
constexpr std::string_view kToolName = "mediakit";

#ifndef _WIN32
// Runs xorriso with these arguments and no environment but its own
// settings; its messages go to log. Stopped (StopSignal), it is stopped too.
std::string RunXorriso(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       const fs::path& log)
{
    // argv points into program and the copied words, which are locals, so they outlive the
    // posix_spawn call below.
    std::vector<char*> argv;
    std::string program = kXorriso;
    argv.push_back(program.data());
    std::vector<std::string> words = arguments;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // envp holds only these settings, and the child inherits nothing else from this process's
    // environment.
    std::vector<std::string> settings = environment;
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null and standard output is the log, truncated with mode 0600; the
    // dup2 is ordered after opening descriptor 1, so standard error joins the same log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // posix_spawn returns its error number rather than setting errno, which is why strerror takes
    // spawned.
    int spawned = posix_spawn(&child, kXorriso, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::string("cannot start ") + kXorriso + ": " + std::strerror(spawned) +
               " (scripts/deps installs xorriso)";
    int status = 0;
    bool stopped = false;
    while (true) {
        // Polling with WNOHANG every 20 ms, rather than blocking, lets StopSignal be checked while
        // xorriso runs; SIGTERM is sent at most once.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // A result of 0 means the child still runs, and EINTR is retried; any other failure gives
        // up.
        if (done < 0 && errno != EINTR)
            return std::string("cannot wait for xorriso: ") + std::strerror(errno);
        if (StopSignal() != 0 && !stopped) {
            kill(child, SIGTERM);
            stopped = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A run that was signalled reports "stopped" whatever its exit status, and MakeImages passes
    // that word on unchanged.
    if (stopped)
        return "stopped";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    std::ifstream messages(log);
    std::string text, line;
    // NOTE lines, the banner line and blank lines are dropped; each kept line is indented on its
    // own line.
    while (std::getline(messages, line))
        if (line.find(": NOTE :") == std::string::npos && line.find("libburnia project") == std::string::npos &&
            !line.empty())
            text += "\n  " + line;
    return "xorriso failed" + (text.empty() ? std::string(" without a message") : ":" + text);
}

// Whether the unpacked image holds the disk's folder file for file.
std::string CompareWithFolder(const fs::path& unpacked, const fs::path& folder, const std::string& shown)
{
    std::error_code code;
    // Both maps are keyed by relative generic paths, so the two trees compare under the same
    // spelling.
    std::map<std::string, bool> want;  // path, is a folder
    for (fs::recursive_directory_iterator walk(folder, code); !code && walk != fs::recursive_directory_iterator();
         walk.increment(code))
        want[walk->path().lexically_relative(folder).generic_string()] = walk->is_directory();
    std::map<std::string, bool> held;
    // code is shared: if the first walk failed, this loop does not run, and the error is reported
    // just below.
    for (fs::recursive_directory_iterator walk(unpacked, code); !code && walk != fs::recursive_directory_iterator();
         walk.increment(code))
        held[walk->path().lexically_relative(unpacked).generic_string()] = walk->is_directory();
    if (code)
        return "cannot read back " + shown + ": " + code.message();
    // The maps are ordered, so the alphabetically first missing or differing path is the one
    // reported.
    for (const auto& [path, folderToo] : want) {
        auto found = held.find(path);
        if (found == held.end())
            return shown + " does not hold " + path + " by that name as Windows reads it";
        if (found->second != folderToo)
            return shown + " holds " + path + " as another kind";
        if (folderToo)
            continue;
        std::ifstream a(folder / path, std::ios::binary);
        std::ifstream b(unpacked / path, std::ios::binary);
        std::vector<char> one(1 << 20), two(1 << 20);
        while (a && b) {
            if (StopSignal() != 0)
                return "stopped";
            a.read(one.data(), static_cast<std::streamsize>(one.size()));
            b.read(two.data(), static_cast<std::streamsize>(two.size()));
            // A differing gcount means one file ended before the other.
            if (a.gcount() != b.gcount() || !std::equal(one.begin(), one.begin() + a.gcount(), two.begin()))
                return shown + " holds other bytes in " + path + " than the disk's folder";
        }
        // This catches a file that one side could not open, where the loop never ran.
        if (a.good() != b.good())
            return shown + " holds other bytes in " + path + " than the disk's folder";
    }
    // Every wanted path was found by this point, so a larger map means the image holds extras.
    if (held.size() != want.size())
        return shown + " holds more than the disk's folder";
    return {};
}
#endif

}  // namespace

std::string ImagesDate(const fs::path& fallback, int64_t& date)
{
    // An empty SOURCE_DATE_EPOCH is treated as unset.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        std::string_view text(epoch);
        int64_t value = 0;
        for (char c : text) {
            // Only digits are accepted, at most 12 of them, and the guard also keeps value * 10 +
            // 9 within int64_t.
            if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10 || text.size() > 12)
                return "SOURCE_DATE_EPOCH=\"" + std::string(text) +
                       "\" is refused: it takes the date of the images as seconds since 1970";
            value = value * 10 + (c - '0');
        }
        date = value;
        return {};
    }
    std::error_code code;
    fs::file_time_type modified = fs::last_write_time(fallback, code);
    if (code)
        return "cannot read the date of " + fallback.string() + ": " + code.message();
    // The file clock is converted to the system clock to give seconds since 1970.
    auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    date = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return {};
}

std::string WhyImagesTargetRefused(const ImageJob& job)
{
    std::error_code code;
    // symlink_status looks at the link itself, not its target; a path that does not exist reads as
    // not existing and raises no objection.
    fs::file_status status = fs::symlink_status(job.target, code);
    if (fs::is_symlink(status))
        return "the images folder " + job.shown + " is a symbolic link: mediakit writes through no link";
    if (!fs::exists(status))
        return {};
    if (!fs::is_directory(status))
        return "the images folder " + job.shown + " exists and is not a folder";
    // With force, the folder's contents are not checked.
    if (job.force)
        return {};
    std::set<std::string> ours;
    for (const ImageDisk& disk : job.disks)
        ours.insert(disk.fileName);
    for (fs::directory_iterator walk(job.target, code); !code && walk != fs::directory_iterator(); walk.increment(code)) {
        std::string name = walk->path().filename().string();
        // Only regular files named like one of this job's images may be there; anything else
        // refuses, even a folder with an image's name.
        if (!ours.count(name) || !walk->is_regular_file())
            return "the images folder " + job.shown + " holds " + name +
                   ", which is not an image of this set; --force replaces the folder as a whole";
    }
    // An error from the walk is reported only after the loop.
    return code ? "cannot read " + job.shown + ": " + code.message() : std::string();
}

std::string MakeImages(const ImageJob& job, std::ostream& out)
{
#ifdef _WIN32
    (void)job;
    (void)out;
    return "disc images are made by the Linux build of mediakit, with xorriso";
#else
    std::vector<std::string> cleaned;
    // Leftovers of a stopped run are cleared before anything new is made, and each one is
    // reported.
    if (std::string why = CleanLeftovers(job.target, kToolName, cleaned); !why.empty())
        return why;
    for (const std::string& line : cleaned)
        out << "Cleaned up after an earlier run that was stopped: " << line << "\n";
    std::error_code code;
    // Whether the target existed is recorded before staging, for PutInPlace.
    bool existed = fs::exists(fs::symlink_status(job.target, code));
    fs::create_directories(job.target.parent_path(), code);
    if (code)
        return "cannot make " + job.target.parent_path().string() + ": " + code.message();
    StagingFolder staging;
    // Each failure after the staging folder is made goes through fail, so the staging folder is
    // dropped.
    auto fail = [&](const std::string& why) {
        DropStaging(staging);
        return why;
    };
    if (std::string why = MakeStaging(job.target, kToolName, staging); !why.empty())
        return fail(why);
    // The same date reaches xorriso twice: here for the image's own dates, and through
    // -volume_date for every file and folder.
    std::vector<std::string> environment = {"SOURCE_DATE_EPOCH=" + std::to_string(job.date), "LC_ALL=C.UTF-8"};
    // One log serves every disk; each run truncates it, and it is removed only after all images
    // succeed.
    fs::path log = staging.path / "xorriso.log";
    for (const ImageDisk& disk : job.disks) {
        fs::path image = staging.path / disk.fileName;
        // Any warning fails the image: a name left out or changed is one.
        std::vector<std::string> arguments = {
            "-no_rc", "-abort_on", "WARNING", "-return_with", "WARNING", "32", "-report_about", "WARNING",
            "-charset", "UTF-8",
            // SOURCE_DATE_EPOCH sets the image's own dates; every file's and
            // folder's is set here, or the folders' own would show.
            "-volume_date", "all_file_dates", "=" + std::to_string(job.date),
            "-outdev", "stdio:" + image.string(), "-volid", disk.volumeLabel,
            "-joliet", "on", "-rockridge", "off",
            "-compliance", "iso_9660_level=" + std::to_string(kImageIsoLevel),
            "-map", disk.folder.string(), "/"};
        if (std::string why = RunXorriso(arguments, environment, log); !why.empty())
            return fail(why == "stopped" ? why : "cannot make " + (job.shown + "/" + disk.fileName) + ": " + why);
        // Read back as Windows will read it: every name and byte of the disk.
        std::string pattern = (staging.path / "readback.XXXXXX").string();
        // mkdtemp replaces the XXXXXX of pattern in place, so pattern then names the folder it
        // made.
        if (mkdtemp(pattern.data()) == nullptr)
            return fail("cannot make a folder in " + staging.path.string() + ": " + std::strerror(errno));
        UnpackedImage unpacked;
        std::string why = UnpackImage(image, pattern, unpacked);
        // A missing Joliet label (nullopt) differs from any label and is shown as "".
        if (why.empty() && unpacked.volume.jolietLabel != disk.volumeLabel)
            why = job.shown + "/" + disk.fileName + " has the label \"" + unpacked.volume.jolietLabel.value_or("") +
                  "\", not \"" + disk.volumeLabel + "\"";
        if (why.empty())
            why = CompareWithFolder(pattern, disk.folder, job.shown + "/" + disk.fileName);
        // The read-back folder is removed whether or not the checks passed, before any return.
        fs::remove_all(pattern, code);
        if (!why.empty())
            return fail(why);
        FlushToDisk(image);
        out << "  image     " << job.shown << "/" << disk.fileName << ": volume label \"" << disk.volumeLabel
            << "\", " << fs::file_size(image, code) << " bytes\n";
    }
    fs::remove(log, code);
    FlushToDisk(staging.path);
    // This last stop check, after every image is made, drops the staging folder instead of putting
    // it in place of the target.
    if (StopSignal() != 0)
        return fail("stopped");
    if (std::string why = PutInPlace(staging, job.target, existed); !why.empty())
        return fail(why);
    return {};
#endif
}
