#include "ini_file.h"

#include "hex_text.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace {

// Blanks around names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// One line of the file as offsets into it: [begin, contentEnd) is the text, [contentEnd, end)
// the line ending ("\r\n", "\n", "\r", or nothing at the end of the file).
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

// Cuts a text into lines, front to back. Where the next line feed and the next carriage return
// stand is kept, so that each is searched for once over the whole text: a file that ends its lines
// with one of them is not searched to its end for the other at every line.
class LineCutter {
public:
    explicit LineCutter(std::string_view text)
        : text_(text), lineFeed_(Find('\n', 0)), carriageReturn_(Find('\r', 0))
    {
    }

    bool AtEnd() const { return begin_ >= text_.size(); }

    Line Next()
    {
        if (lineFeed_ < begin_)
            lineFeed_ = Find('\n', begin_);
        if (carriageReturn_ < begin_)
            carriageReturn_ = Find('\r', begin_);
        Line line;
        line.begin = begin_;
        line.contentEnd = std::min(lineFeed_, carriageReturn_);
        line.end = line.contentEnd;
        if (line.end < text_.size())
            line.end += text_.substr(line.end, 2) == "\r\n" ? 2 : 1;
        begin_ = line.end;
        return line;
    }

private:
    // Where `c` next stands from `from` on; the text's size when nowhere.
    std::size_t Find(char c, std::size_t from) const { return std::min(text_.find(c, from), text_.size()); }

    std::string_view text_;
    std::size_t begin_ = 0;
    std::size_t lineFeed_;
    std::size_t carriageReturn_;
};

// Where the wanted section and key stand in the file. Only the first section of the name is
// looked at, and in it only the first key of the name.
struct Place {
    bool sectionFound = false;
    // Just past the section's last non-blank line, its line ending included: where a new key goes.
    std::size_t sectionEnd = 0;
    bool keyFound = false;
    std::size_t keyLineBegin = 0;
    std::size_t keyLineContentEnd = 0;
    std::string_view fileKey;  // the key as the file spells it, blanks removed
    std::string_view rawValue;  // everything after the first '=' up to the line ending
};

Place FindPlace(std::string_view text, std::string_view section, std::string_view key)
{
    Place place;
    bool inSection = false;
    for (LineCutter lines(text); !lines.AtEnd();) {
        const Line line = lines.Next();
        const std::string_view content = text.substr(line.begin, line.contentEnd - line.begin);
        const std::string_view trimmed = TrimBlanks(content);
        if (trimmed.empty())
            continue;
        if (trimmed.front() == '[') {
            if (inSection)
                break;
            const std::string_view inside = trimmed.substr(1);
            const std::string_view name = TrimBlanks(inside.substr(0, inside.find(']')));
            if (EqualIgnoringAsciiCase(name, section)) {
                inSection = true;
                place.sectionFound = true;
                place.sectionEnd = line.end;
            }
            continue;
        }
        if (!inSection)
            continue;
        place.sectionEnd = line.end;
        if (trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view lineKey = TrimBlanks(content.substr(0, equals));
        if (EqualIgnoringAsciiCase(lineKey, key)) {
            place.keyFound = true;
            place.keyLineBegin = line.begin;
            place.keyLineContentEnd = line.contentEnd;
            place.fileKey = lineKey;
            place.rawValue = content.substr(equals + 1);
            return place;
        }
    }
    return place;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool HasEnclosingQuotes(std::string_view value)
{
    return value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back();
}

enum class FileState { Read, Missing, Unusable };

struct FileContent {
    FileState state = FileState::Unusable;
    std::string bytes;
    struct stat status {};
    std::string failure;  // why an Unusable file is, for a message
};

std::string ErrorText(int error) { return std::strerror(error); }

std::string LargerThanTheLimit() { return "larger than " + std::to_string(IniFile::MaxFileBytes >> 20) + " MiB"; }

// Reads a whole regular file of at most IniFile::MaxFileBytes. Anything else (a directory, a
// device, a pipe that would block, a file that grows past the limit while read) is Unusable.
FileContent LoadFile(const std::string& path)
{
    FileContent file;
    // No link is followed here: FinalTarget() has resolved those it may follow.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0) {
        file.state = errno == ENOENT ? FileState::Missing : FileState::Unusable;
        file.failure = errno == ELOOP ? "a symbolic link that is not followed" : ErrorText(errno);
        return file;
    }
    if (::fstat(descriptor, &file.status) != 0) {
        file.failure = ErrorText(errno);
        ::close(descriptor);
        return file;
    }
    if (!S_ISREG(file.status.st_mode) || file.status.st_size > IniFile::MaxFileBytes) {
        file.failure = !S_ISREG(file.status.st_mode) ? "not a regular file" : LargerThanTheLimit();
        ::close(descriptor);
        return file;
    }
    constexpr auto limit = static_cast<std::size_t>(IniFile::MaxFileBytes);
    // One byte more than the size fstat gave, to see a file that grew meanwhile; one byte over
    // the limit is enough to know the file is too big now.
    // Room beyond it for the few lines a save adds, which then go in without copying the file.
    file.bytes.reserve(std::min(static_cast<std::size_t>(file.status.st_size) + 1, limit + 1) + 4096);
    file.bytes.resize(std::min(static_cast<std::size_t>(file.status.st_size) + 1, limit + 1));
    std::size_t filled = 0;
    for (;;) {
        if (filled == file.bytes.size()) {
            if (filled > limit)
                break;
            file.bytes.resize(std::min(filled * 2, limit + 1));
        }
        const ssize_t got = ::read(descriptor, file.bytes.data() + filled, file.bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            file.failure = ErrorText(errno);
            ::close(descriptor);
            return file;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    if (filled > limit) {
        file.failure = LargerThanTheLimit();
        return file;
    }
    file.bytes.resize(filled);
    file.state = FileState::Read;
    return file;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

// The path that is finally read and written, or why there is none.
struct Target {
    std::optional<std::string> Path;
    std::string Failure;
};

// Follows a chain of symbolic links to the path that is finally written, which may not exist yet
// (a dangling link). Replacing the link itself would silently turn it into a plain file. Each link
// is looked at once, through a descriptor of the link itself, so that the owner checked is the
// owner of the text followed. Nothing for a link MayFollowLink() refuses, a loop, or a chain
// longer than the kernel itself follows (40 links).
Target FinalTarget(std::string path)
{
    for (int hop = 0; hop <= 40; ++hop) {
        const Descriptor link(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (link.Get() < 0 || ::fstat(link.Get(), &status) != 0)
            return errno == ENOENT ? Target{path, {}} : Target{std::nullopt, ErrorText(errno)};
        if (!S_ISLNK(status.st_mode))
            return {path, {}};
        struct stat folder {};
        if (::stat(FolderOf(path).c_str(), &folder) != 0)
            return {std::nullopt, ErrorText(errno)};
        if (!MayFollowLink(folder.st_mode, folder.st_uid, status.st_uid, ::geteuid()))
            return {std::nullopt, "a symbolic link in a folder that other users can write to" +
                                      (hop == 0 ? std::string() : ": " + path)};
        std::string target(4096, '\0');
        const ssize_t length = ::readlinkat(link.Get(), "", target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return {std::nullopt, length < 0 ? ErrorText(errno) : "a symbolic link too long to follow"};
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return {std::nullopt, ErrorText(ELOOP)};
}

// Creates `folder` and whatever is missing above it, each new folder private to the user: a
// configuration folder readable by others would show them the user's settings.
bool MakeFolders(const std::string& folder, std::string& failure)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        failure = ErrorText(ENOTDIR) + ": " + folder;
        return false;
    }
    if (errno != ENOENT) {
        failure = ErrorText(errno) + ": " + folder;
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent, failure))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure = ErrorText(errno) + ": " + folder;
        return false;
    }
    return true;
}

bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The temporary files of a save of `target` are named ".<name>.<decimal number>.tmp", the name cut
// to leave room for the rest within the usual 255-byte limit of a file name.
constexpr std::string_view temporarySuffix = ".tmp";

std::string TemporaryPrefix(const std::string& target) { return "." + FileNameOf(target).substr(0, 200) + "."; }

bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || !name.ends_with(temporarySuffix))
        return false;
    const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - temporarySuffix.size());
    constexpr std::size_t longestNumber = 20;  // digits of the largest 64-bit number
    return !number.empty() && number.size() <= longestNumber &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Held for the length of one save: an exclusive flock on the folder that holds the file. The file
// itself cannot carry the lock, as every save puts a new file in its place, and a lock file of
// its own would stay beside it for good. Closing the descriptor releases the lock, also when the
// process dies.
class FolderLock {
public:
    enum class State { Held, Unsupported, Failed };

    explicit FolderLock(const std::string& folder)
        : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (descriptor_ < 0) {
            failure_ = ErrorText(errno);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IniFile::LockWaitMilliseconds);
        while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                // A file system without locks (some network and FUSE ones): the save is still
                // atomic, only not serialised.
                state_ = errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL
                             ? State::Unsupported
                             : State::Failed;
                failure_ = ErrorText(errno);
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                failure_ = "another save of this folder did not end in time";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state_ = State::Held;
    }
    ~FolderLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State Get() const { return state_; }
    int Descriptor() const { return descriptor_; }
    const std::string& Failure() const { return failure_; }

private:
    int descriptor_;
    State state_ = State::Failed;
    std::string failure_;
};

// Removes the temporary files that saves of `target` killed before their rename left behind. Only
// under the lock: then no save can be writing one of them.
void RemoveLeftovers(const FolderLock& lock, const std::string& target)
{
    const int descriptor = ::dup(lock.Descriptor());
    if (descriptor < 0)
        return;
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        ::close(descriptor);
        return;
    }
    const std::string prefix = TemporaryPrefix(target);
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        if (IsTemporaryName(entry->d_name, prefix))
            leftovers.emplace_back(entry->d_name);
    }
    for (const std::string& name : leftovers) {
        struct stat status {};
        // Regular files only: nothing else can be one of ours.
        if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            (void)::unlinkat(::dirfd(folder), name.c_str(), 0);
    }
    ::closedir(folder);
}

// Puts `bytes` at `target` atomically: a temporary file in the same folder (so the rename stays on
// one file system) is written, given the old file's owner and mode, flushed to disk, then renamed
// over the target. On any failure the target is untouched and the temporary file is removed.
// `old` is the status of the file being replaced, or null when there is none.
bool ReplaceFile(const std::string& target, std::string_view bytes, const struct stat* old, std::string& failure)
{
    const std::string folder = FolderOf(target);
    const std::string stem = folder + "/" + TemporaryPrefix(target);
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
        temporary = stem + std::to_string(QRandomGenerator::global()->generate64()) + std::string(temporarySuffix);
        // A new file gets the usual 0666 less the umask; a replacement stays private until it
        // carries the old file's mode.
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            old != nullptr ? 0600 : 0666);
        if (descriptor < 0 && errno != EEXIST) {
            failure = ErrorText(errno);
            return false;
        }
    }
    if (descriptor < 0) {
        failure = ErrorText(EEXIST);
        return false;
    }

    bool written = WriteAll(descriptor, bytes);
    if (written && old != nullptr) {
        // Keeping the owner only works for root (or a group change within one's own groups);
        // a file that simply becomes the writer's own is still a correct outcome.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(descriptor, old->st_uid, old->st_gid) != 0) {
            // kept as the writer's own
        }
        written = ::fchmod(descriptor, old->st_mode & 07777) == 0;
    }
    // The first failure is the one that tells why.
    if (!written)
        failure = ErrorText(errno != 0 ? errno : EIO);
    if (written && ::fsync(descriptor) != 0) {
        written = false;
        failure = ErrorText(errno);
    }
    if (::close(descriptor) != 0 && written) {
        written = false;
        failure = ErrorText(errno);
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        failure = ErrorText(errno);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lives in the folder: without this a power cut could bring the old file back.
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        (void)::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view name) { return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// A name is written only when the written line reads back as that name; anything else would
// add a line that no later read or write finds, one more on every call.
bool CanBeWritten(std::string_view section, std::string_view key)
{
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key))
        return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return false;
    return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
}

}  // namespace

IniDocument::IniDocument(std::string bytes) : bytes_(std::move(bytes)) {}

std::string IniDocument::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const Place place = FindPlace(bytes_, TrimBlanks(section), TrimBlanks(key));
    if (!place.keyFound)
        return std::string(defaultValue);
    std::string_view value = TrimBlanks(place.rawValue);
    if (HasEnclosingQuotes(value))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (!CanBeWritten(section, key))
        return false;
    const std::string_view text = bytes_;
    // New lines end as the first line does: the file keeps its style.
    const Line firstLine = LineCutter(text).Next();
    const std::string lineEnd =
        firstLine.end > firstLine.contentEnd ? std::string(text.substr(firstLine.contentEnd, firstLine.end - firstLine.contentEnd))
                                             : "\n";
    // The value goes in as it is, unless it has a line break or NUL to become a blank or lies in
    // this document itself: a packet of tens of megabytes is not copied on the way.
    std::string changedValue;
    const std::less<const char*> before;
    const bool inside = !before(value.data(), bytes_.data()) && before(value.data(), bytes_.data() + bytes_.size());
    if (inside || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        changedValue = OneLineValue(value);
        value = changedValue;
    }

    const Place place = FindPlace(text, section, key);
    if (place.keyFound) {
        // The key as the file spells it, then the value in place of the old one.
        const std::string keyPart = std::string(place.fileKey) + "=";
        bytes_.replace(place.keyLineBegin, place.keyLineContentEnd - place.keyLineBegin, keyPart);
        bytes_.insert(place.keyLineBegin + keyPart.size(), value);
        return true;
    }
    std::string lines;
    const std::size_t at = place.sectionFound ? place.sectionEnd : bytes_.size();
    // The line before may be the last one of the file, without a line break.
    if (at > 0 && bytes_[at - 1] != '\n' && bytes_[at - 1] != '\r')
        lines.append(lineEnd);
    if (!place.sectionFound)
        lines.append("[").append(section).append("]").append(lineEnd);
    lines.append(key).append("=").append(value).append(lineEnd);
    bytes_.insert(at, lines);
    return true;
}

IniFile::IniFile(QString path) : path_(std::move(path)) {}

IniDocument IniFile::Read(std::string* failure) const
{
    if (failure)
        failure->clear();
    if (!QDir::isAbsolutePath(path_))
        return {};
    const Target target = FinalTarget(QFile::encodeName(path_).toStdString());
    if (!target.Path) {
        if (failure)
            *failure = target.Failure;
        return {};
    }
    FileContent file = LoadFile(*target.Path);
    if (file.state == FileState::Unusable && failure)
        *failure = file.failure;
    return file.state == FileState::Read ? IniDocument(std::move(file.bytes)) : IniDocument();
}

bool IniFile::Update(const std::function<bool(IniDocument&)>& edit)
{
    updateFailure_.clear();
    const auto fail = [this](std::string why) {
        updateFailure_ = std::move(why);
        return false;
    };
    if (!QDir::isAbsolutePath(path_))
        return fail("not an absolute path");
    const Target target = FinalTarget(QFile::encodeName(path_).toStdString());
    if (!target.Path)
        return fail(target.Failure);
    if (FileNameOf(*target.Path).empty())
        return fail(ErrorText(EISDIR));
    const std::string folder = FolderOf(*target.Path);
    std::string failure;
    if (!MakeFolders(folder, failure))
        return fail(failure);

    const FolderLock lock(folder);
    if (lock.Get() == FolderLock::State::Failed)
        return fail(lock.Failure());
    if (lock.Get() == FolderLock::State::Held)
        RemoveLeftovers(lock, *target.Path);
    FileContent file = LoadFile(*target.Path);
    if (file.state == FileState::Unusable)
        return fail(file.failure);
    // Renaming over a read-only file would succeed in a writable folder, but read-only is how a
    // user says the settings must stay as they are.
    if (file.state == FileState::Read && ::access(target.Path->c_str(), W_OK) != 0)
        return fail("the file is read-only");
    IniDocument document(std::move(file.bytes));
    if (!edit(document))
        return fail("a section or key name that cannot be written");
    // A file the next read would refuse would lose every key in it, the old ones included.
    if (document.Bytes().size() > static_cast<std::size_t>(MaxFileBytes))
        return fail("the file would be " + LargerThanTheLimit());
    if (!ReplaceFile(*target.Path, document.Bytes(), file.state == FileState::Read ? &file.status : nullptr, failure))
        return fail(failure);
    return true;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    return Read().ReadString(section, key, defaultValue);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return Update([&](IniDocument& document) { return document.WriteString(section, key, value); });
}

bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t user)
{
    const auto trusted = [user](uid_t owner) { return owner == user || owner == 0; };
    const bool othersWrite = (folderMode & (S_IWGRP | S_IWOTH)) != 0;
    if (trusted(folderOwner) && !othersWrite)
        return true;
    return (folderMode & S_ISVTX) != 0 && trusted(linkOwner);
}

std::string OneLineValue(std::string_view value)
{
    std::string line(value);
    for (char& c : line) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return line;
}

std::string QuoteValue(std::string_view value)
{
    if (!HasEnclosingQuotes(value))
        return std::string(value);
    return "\"" + std::string(value) + "\"";
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);

    std::string_view digits;
    bool hex = false;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        hex = true;
        digits = text.substr(2);
    } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        hex = true;
        digits = text.substr(1);
    }
    if (hex) {
        if (digits.empty())
            return std::nullopt;
        std::uint64_t pattern = 0;
        for (const char c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            pattern = pattern * 16 + static_cast<unsigned>(digit);
            // Checked per digit so a long run of digits cannot wrap the accumulator.
            if (pattern > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
    }

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The magnitude of INT32_MIN, the largest any valid decimal text can reach.
    constexpr std::uint64_t largestMagnitude = 2147483648u;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > largestMagnitude)
            return std::nullopt;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude == largestMagnitude)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

std::vector<std::string_view> PositionWords(std::string_view text)
{
    const auto isSeparator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isSeparator(text[at]))
            ++at;
        const std::size_t begin = at;
        while (at < text.size() && !isSeparator(text[at]))
            ++at;
        if (at > begin)
            words.push_back(text.substr(begin, at - begin));
    }
    return words;
}
