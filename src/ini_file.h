// A small INI reader and writer that behaves like the classic private-profile functions and
// keeps every line it does not write byte for byte: other sections, other keys, comments, blank
// lines, their order and their line endings.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One INI file on disk. Nothing is cached: every read reads the file, every write replaces it
// atomically (a temporary file in the same folder, then a rename), so a crash, a kill or a full
// disk never leaves a half-written file, and a symbolic link stays a link to its rewritten target.
//
// Reading: section and key names match without regard to (ASCII) case; the first section of a
// name and the first key of a name in it count. The value loses its surrounding blanks, then one
// pair of enclosing double or single quotes; at most MaxValueCharacters characters come back
// (Unicode characters of UTF-8 text, never a broken sequence). A missing, unreadable or oversized
// file, section or key gives the default.
//
// Writing: an existing key gets its new value in place, a new key goes to the end of its section,
// a new section to the end of the file, and a missing file is created (with its folder). The
// value is written as given, except that it can never break the file's line structure: every
// carriage return, line feed and NUL in it is stored as a blank. A file that exists but cannot
// be read is never replaced: the write fails.
class IniFile {
public:
    static constexpr std::size_t MaxValueCharacters = 2047;
    // A file above this size is treated as unreadable: it is neither read nor rewritten.
    static constexpr std::int64_t MaxFileBytes = 64 * 1024 * 1024;

    explicit IniFile(QString path);

    const QString& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // False when the file could not be written; the file is then as it was before the call.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    QString path_;
};

// What WriteString stores for `value`: carriage return, line feed and NUL become blanks.
std::string OneLineValue(std::string_view value);

// A text value written so that ReadString gives it back unchanged: a value that begins and ends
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
