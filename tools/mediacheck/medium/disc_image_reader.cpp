// A disc image read as Windows reads the drive it is inserted in.
#include "tools/mediacheck/medium/disc_image_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/text.h"

namespace fs = std::filesystem;

namespace {

// The volume descriptors start at sector 16; a set ends with type 255. Of
// more than this many the image is refused: no writer makes them.
constexpr uint64_t kDescriptorStart = 16 * kImageSectorBytes;
// ReadVolume reads at most this many descriptors, sectors 16 through 47. A set whose terminator
// (type 255) comes later is refused.
constexpr int kMostDescriptors = 32;
// The volume identifier field starts at byte 40 of a descriptor and is 32 bytes long. In a Joliet
// descriptor those 32 bytes hold 16 UCS-2 characters.
constexpr size_t kVolumeIdAt = 40;
constexpr size_t kVolumeIdBytes = 32;
// A supplementary descriptor's escape sequences start at byte 88. Their first three bytes tell
// whether it is Joliet.
constexpr size_t kEscapesAt = 88;
// More entries than a disc can hold in folder records.
constexpr size_t kMostEntries = 1000000;

// Gives errno's text as it stands at the moment of the call, so it must be called before another
// system call can change errno.
std::string SystemError()
{
    return std::strerror(errno);
}

// Identifiers are padded to their field width. For example, "DISK1" followed by 27 spaces comes
// back as "DISK1". NULs are dropped as well as spaces, and so are Joliet's padding characters once
// converted, since U+0020 becomes a single ' '.
std::string WithoutTrailingSpaces(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// UCS-2 big-endian as UTF-8.
std::string Ucs2ToUtf8(std::string_view bytes)
{
    // Each pair of bytes is one code unit, high byte first, and an odd last byte is ignored. A
    // unit below 0x80 takes one byte, below 0x800 two, and otherwise three. For example, 0x00E9
    // gives 0xC3 0xA9.
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned code = static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// Joliet descriptors carry "%/@", "%/C" or "%/E". The only caller passes exactly three bytes, so
// escapes[2] lies in range.
bool IsJolietEscape(std::string_view escapes)
{
    return escapes.substr(0, 2) == "%/" && (escapes[2] == '@' || escapes[2] == 'C' || escapes[2] == 'E');
}

// Scans from sector 16 until the terminator. Only the first primary label (type 1) and the first
// Joliet label (type 2) are kept, and later ones are ignored. It returns empty on success, or an
// error naming the image. A short read or a missing "CD001" stops the scan at once.
std::string ReadVolume(int handle, const std::string& shown, ImageVolume& volume)
{
    bool primary = false;
    for (int i = 0; i < kMostDescriptors; ++i) {
        char sector[kImageSectorBytes];
        ssize_t got = pread(handle, sector, sizeof sector, static_cast<off_t>(kDescriptorStart + i * kImageSectorBytes));
        if (got != static_cast<ssize_t>(sizeof sector) || std::string_view(sector + 1, 5) != "CD001")
            return shown + " is no ISO 9660 image: its volume descriptors are missing or cut short";
        unsigned char type = static_cast<unsigned char>(sector[0]);
        std::string_view id(sector + kVolumeIdAt, kVolumeIdBytes);
        // Reaching the terminator is success only if a primary descriptor was seen.
        if (type == 255)
            return primary ? std::string() : shown + " has no primary volume descriptor";
        if (type == 1 && !primary) {
            primary = true;
            volume.isoLabel = WithoutTrailingSpaces(std::string(id));
        } else if (type == 2 && IsJolietEscape(std::string_view(sector + kEscapesAt, 3)) && !volume.jolietLabel) {
            std::string label = Ucs2ToUtf8(id);
            volume.jolietLabel = WithoutTrailingSpaces(label);
        }
    }
    return shown + " has more than " + std::to_string(kMostDescriptors) + " volume descriptors";
}

// The names of a path read from the image; false for one that would not
// stay below the folder (absolute, empty, "." or "..").
bool SafeRelative(std::string_view path, std::string& relative)
{
    // Trailing slashes and one leading "./" are dropped first, so "./SETUP/" yields "SETUP". An
    // empty name, as between the slashes of "a//b", is refused. relative is set only on success.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (path.substr(0, 2) == "./")
        path.remove_prefix(2);
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    // The "<=" lets the name after the last slash be checked too. After it, start is size + 1 and
    // the loop ends.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view name = path.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        start = slash + 1;
    }
    relative = std::string(path);
    return true;
}

// Lets the unique_ptr free the libarchive reader on every return path.
struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

}  // namespace

// symlink_status means a link named "x.iso" is not taken for an image. The name must be longer
// than the extension, so ".iso" alone is refused. An unreadable path leaves code set and simply
// counts as no image.
bool IsImagePath(const fs::path& path)
{
    std::error_code code;
    std::string name = path.filename().string();
    return fs::is_regular_file(fs::symlink_status(path, code)) && name.size() > kImageExtension.size() &&
           EqualsIgnoringCase(std::string_view(name).substr(name.size() - kImageExtension.size()), kImageExtension);
}

std::string UnpackImage(const fs::path& image, const fs::path& folder, UnpackedImage& unpacked)
{
    std::string shown = image.string();
    // This one descriptor serves both the descriptor scan and libarchive, so both read the same
    // file.
    int handle = open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (handle < 0)
        return "cannot read " + shown + ": " + SystemError();
    struct stat facts {};
    if (fstat(handle, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(handle);
        return shown + " is not a regular file";
    }
    if (std::string error = ReadVolume(handle, shown, unpacked.volume); !error.empty()) {
        close(handle);
        return error;
    }
    // libarchive reads from the descriptor's current offset, which must be the image's first byte.
    if (lseek(handle, 0, SEEK_SET) != 0) {
        close(handle);
        return "cannot read " + shown + ": " + SystemError();
    }
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_iso9660(reader.get());
    // Windows reads no Rock Ridge: the Joliet names are the ones it shows.
    archive_read_set_format_option(reader.get(), "iso9660", "rockridge", nullptr);
    if (archive_read_open_fd(reader.get(), handle, 1 << 16) != ARCHIVE_OK) {
        std::string why = archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "unreadable";
        close(handle);
        return shown + " cannot be read as a disc image: " + why;
    }
    // Every byte written came from the image: a well-formed image holds no
    // more than its own size.
    uint64_t budget = static_cast<uint64_t>(facts.st_size);
    std::string error;
    archive_entry* entry = nullptr;
    std::vector<char> block(1 << 16);
    int status = ARCHIVE_OK;
    // The loop stops on the first error. status keeps why the header loop ended, and it is checked
    // against ARCHIVE_EOF afterwards.
    while (error.empty() && (status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname_utf8(entry);
        // The root itself, which some readers list.
        if (name != nullptr && (std::string_view(name) == "." || std::string_view(name) == "./"))
            continue;
        std::string relative;
        if (name == nullptr || !SafeRelative(name, relative)) {
            error = shown + " holds a name that is no path below its root: \"" + std::string(name ? name : "") + "\"";
            break;
        }
        if (unpacked.entries.size() >= kMostEntries) {
            error = shown + " holds more than " + std::to_string(kMostEntries) + " entries";
            break;
        }
        // relative has no absolute part and no "." or ".." name, so target is below folder.
        fs::path target = folder / relative;
        std::error_code code;
        // Parents are made even when a file is listed before its folder. The folder's own entry
        // later finds the folder existing, which create_directory does not report as an error.
        fs::create_directories(target.parent_path(), code);
        if (code) {
            error = "cannot make " + target.parent_path().string() + ": " + code.message();
            break;
        }
        mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            fs::create_directory(target, code);
            if (code)
                error = "cannot make " + target.string() + ": " + code.message();
            // The folder is recorded even when making it failed; the loop then ends on the error.
            unpacked.entries.push_back({relative, true, 0});
            continue;
        }
        const char* linked = archive_entry_hardlink_utf8(entry);
        // Symbolic links, devices and other types are refused unless libarchive gives them as hard
        // links to an earlier name.
        if (type != AE_IFREG && linked == nullptr) {
            error = shown + " holds " + relative + ", which is neither a file nor a folder";
            break;
        }
        // O_EXCL makes a second entry of the same name fail with EEXIST, which is reported as
        // "held twice". Mode 0600 leaves the unpacked files to the running user.
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0) {
            error = errno == EEXIST ? shown + " holds " + relative + " twice"
                                    : "cannot write " + target.string() + ": " + SystemError();
            break;
        }
        uint64_t size = 0;
        // The earlier name's bytes were written by an earlier pass of this loop. They are copied
        // and counted against the budget like any other file.
        if (linked != nullptr) {
            // Two names of one extent: the bytes are those written before.
            std::string earlier;
            if (!SafeRelative(linked, earlier))
                error = shown + " links " + relative + " to a name that is no path below its root";
            else if (int in = open((folder / earlier).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); in < 0)
                error = shown + " links " + relative + " to " + earlier + ", which it does not hold";
            else {
                ssize_t got = 0;
                while (error.empty() && (got = read(in, block.data(), block.size())) > 0) {
                    size += static_cast<uint64_t>(got);
                    if (size > budget)
                        error = shown + " holds more bytes in its files than the image has";
                    else if (write(out, block.data(), static_cast<size_t>(got)) != got)
                        error = "cannot write " + target.string() + ": " + SystemError();
                }
                close(in);
            }
        } else {
            la_ssize_t got = 0;
            while (error.empty() && (got = archive_read_data(reader.get(), block.data(), block.size())) > 0) {
                size += static_cast<uint64_t>(got);
                if (size > budget)
                    error = shown + " holds more bytes in its files than the image has";
                else if (write(out, block.data(), static_cast<size_t>(got)) != got)
                    error = "cannot write " + target.string() + ": " + SystemError();
            }
            if (got < 0 && error.empty())
                error = shown + ": cannot read " + relative + ": " + archive_error_string(reader.get());
        }
        if (close(out) != 0 && error.empty())
            error = "cannot write " + target.string() + ": " + SystemError();
        // The budget shrinks by each file's size, so the total over all files, not each file
        // alone, is bounded by the image size. std::min keeps it from wrapping below zero.
        budget -= std::min(budget, size);
        unpacked.entries.push_back({relative, false, size});
    }
    // Any end other than ARCHIVE_EOF, such as a fatal header error, is reported only when nothing
    // else failed first.
    if (error.empty() && status != ARCHIVE_EOF)
        error = shown + " cannot be read to its end: " +
                (archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "unreadable");
    // The reader is freed before the descriptor it reads is closed.
    reader.reset();
    close(handle);
    return error;
}

// mkdtemp makes a fresh folder with a random suffix. The image is unpacked into it, and LoadMedium
// reads it as it would any medium folder. The folder path is then replaced by the image path so
// reports name the image. The temporary folder is removed whether or not unpacking succeeded. On
// an unpacking error a default Medium is returned.
Medium LoadImageMedium(const std::string& image, UnpackedImage& unpacked, const SignatureRules& rules,
                       std::string& error)
{
    std::error_code code;
    fs::path base = fs::temp_directory_path(code);
    if (code) {
        error = "no temporary folder to read " + image + " into: " + code.message();
        return {};
    }
    std::string pattern = (base / "mediacheck-image.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder to read " + image + " into: " + SystemError();
        return {};
    }
    fs::path folder(pattern);
    Medium medium;
    error = UnpackImage(image, folder, unpacked);
    if (error.empty()) {
        medium = LoadMedium(folder.string(), error, rules);
        medium.folder = image;
    }
    // A failure to remove the folder is not reported; code is just overwritten.
    fs::remove_all(folder, code);
    return medium;
}

// A missing Joliet tree is a failure. Otherwise at most one label warning is given: a refused
// label comes before a label that differs from the ISO 9660 one. Each entry fault from
// CheckImageEntries becomes a failure.
void CheckImage(const UnpackedImage& unpacked, std::vector<Finding>& failures, std::vector<Finding>& warnings)
{
    if (!unpacked.volume.jolietLabel) {
        failures.push_back({"image-without-joliet",
                            "The image has no Joliet tree: Windows would show its names as ISO 9660 holds them, "
                            "in capitals and shortened, and setup.exe would not find its files by theirs."});
    } else if (std::string why = WhyVolumeLabelRefused(*unpacked.volume.jolietLabel); !why.empty()) {
        warnings.push_back({"image-volume-label", "The image's Joliet label: " + why + "."});
    } else if (*unpacked.volume.jolietLabel != unpacked.volume.isoLabel) {
        warnings.push_back({"image-volume-label-differs",
                            "The image's Joliet label \"" + *unpacked.volume.jolietLabel +
                                "\" differs from its ISO 9660 label \"" + unpacked.volume.isoLabel +
                                "\": Windows shows the first, other systems the second."});
    }
    for (const ImageFault& fault : CheckImageEntries(unpacked.entries))
        failures.push_back({std::string(fault.code), fault.path + ": " + fault.why + "."});
}
