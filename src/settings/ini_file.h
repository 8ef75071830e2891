// A small INI reader and writer that keeps every line it does not write byte for byte: other
// sections, other keys, comments, blank lines, their order and their line endings.
#pragma once

#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of an INI file in memory: any number of reads and edits, none of which touches the disk.
//
// A line ends with a line feed, a carriage return and a line feed, or a carriage return alone, so
// files of all three styles read alike.
//
// Reading: section and key names match without regard to (ASCII) case; the first section of a
// name and the first key of a name in it count. The value loses its surrounding blanks, then one
// pair of enclosing double or single quotes, and comes back whole, however long. A missing
// section or key gives the default.
//
// Writing: an existing key gets its new value in place, keeping the document's own spelling of
// the key; a new key goes to the end of its section, a new section to the end of the document,
// new lines ending the way the first line does: a file keeps its style, and one of no line break
// yet gets line feeds. The value is written as given, except that it can never break the line
// structure: every carriage return, line feed and NUL in it is stored as a blank.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string bytes);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // False, and the document unchanged, for a section or key name whose line no later read or
    // write would find again (a line break, NUL, ']' in the section, '=' in the key, a key that
    // reads as a header or a comment): every write would add one more such line.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// One INI file on disk, read whole into an IniDocument and replaced whole.
//
// A save replaces the file atomically (a temporary file in the same folder, flushed to disk, then
// a rename), so a crash, a kill or a full disk never leaves a half-written file, and a symbolic
// link stays a link to its rewritten target. A link is followed, for reading and for saving, only
// where MayFollowLink() allows it: one that another account may have put there is refused, and
// the file counts as unusable. Folders a save creates are private to the user (0700), as the XDG
// rules ask of the configuration folder. Saves of programs using this class are serialised
// by an advisory lock on the target's folder, held from the read to the rename, so that two of
// them at once never lose each other's keys. A file that exists but cannot be read, is read-only,
// or is above MaxFileBytes is never replaced, and no file is replaced by one above it. A relative
// path is never used: it would follow the current folder.
class IniFile {
public:
    // A file above this size is treated as unreadable: it is neither read nor rewritten. A save
    // that would make the file larger fails, the file kept as it was: what is saved reads back.
    static constexpr std::int64_t MaxFileBytes = 64 * 1024 * 1024;
    // How long a save waits for another save of the same folder to finish before it fails.
    static constexpr int LockWaitMilliseconds = 10'000;

    explicit IniFile(QString path);

    const QString& Path() const { return path_; }

    // The file as it is now, read once. A missing, unreadable or oversized file gives an empty
    // document; for all but a missing one, `failure` (when given) receives why, such as
    // "Permission denied", and is left empty otherwise.
    IniDocument Read(std::string* failure = nullptr) const;

    // One save: takes the lock, reads the file (a missing one, with its folders, is created),
    // lets `edit` change the document, and replaces the file with the result in one step. Before
    // that, temporary files that a killed save of this file left behind are removed. False when
    // the file could not be read or written or `edit` returned false; the file is then as it was.
    bool Update(const std::function<bool(IniDocument&)>& edit);

    // Why the last Update() failed, such as "No space left on device"; empty after a success.
    const std::string& UpdateFailure() const { return updateFailure_; }

    // One key, read or written on its own.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    QString path_;
    std::string updateFailure_;
};

// Whether a symbolic link may be followed on behalf of `user`, given the folder that holds it and
// the link's owner. Anyone who can write to a folder can put a link there, and pointed at a file
// of the user's it would make a save rewrite that file. So a link is followed in a folder that
// only the user (or root) can write to, and in a sticky folder (such as /tmp) when the user or
// root owns the link: there no one else can remove or replace it. Any other link is refused.
bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t user);

// What a write stores for `value`: carriage return, line feed and NUL become blanks.
std::string OneLineValue(std::string_view value);

// A text value written so that reading gives it back unchanged: a value that begins and ends
// with a double quote, or with a single quote, is put inside one more pair of double quotes.
std::string QuoteValue(std::string_view value);

// An integer setting: after optional leading blanks, decimal digits with an optional sign within
// the signed 32-bit range, or hexadecimal digits (either case, no sign) after "$", "x", "X",
// "0x" or "0X" with a value of at most FFFFFFFF taken as a 32-bit pattern (FFFFFFFF is -1).
// Anything else, the empty text included, gives nothing.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// The words of a position text such as "-1,-1,-8,-8": cut at commas and blanks, a run of them
// being one separator, leading ones skipped.
std::vector<std::string_view> PositionWords(std::string_view text);
