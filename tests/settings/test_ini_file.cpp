#include "ini_file.h"

#include <gtest/gtest.h>

#include "row_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string Default = "<default>";
using Names = std::vector<std::string>;

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text.append(piece);
    return text;
}

std::string FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void PutFile(const QString& path, std::string_view bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The raw text of a symbolic link, or nothing when `path` is not one.
std::optional<std::string> LinkText(const QString& path)
{
    std::string text(4096, '\0');
    const ssize_t length = ::readlink(Native(path).c_str(), text.data(), text.size());
    if (length < 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

mode_t ModeOf(const QString& path)
{
    struct stat status {};
    if (::stat(Native(path).c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

bool RunningAsRoot() { return ::geteuid() == 0; }

// Every test works in a folder of its own, so leftovers (temporary files above all) show up.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString PathOf(const QString& name) const { return folder.filePath(name); }

    // Names in a folder, hidden ones included, sorted.
    std::vector<std::string> Entries(const QString& subfolder = ".") const
    {
        std::vector<std::string> names;
        const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QString& name : QDir(folder.filePath(subfolder)).entryList(everything, QDir::Name))
            names.push_back(name.toStdString());
        return names;
    }

    QTemporaryDir folder;
};

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniRead : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FindsTheValue)
{
    const ReadCase& c = GetParam();
    PutFile(PathOf("settings.ini"), c.text);
    EXPECT_EQ(IniFile(PathOf("settings.ini")).ReadString(c.section, c.key, Default), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniRead,
    ::testing::Values(
        ReadCase{"Simple", "[S]\nk=v\n", "S", "k", "v"},
        ReadCase{"BlanksAroundKeyAndValue", "[S]\n \t k \t=\t v w \t\n", "S", "k", "v w"},
        ReadCase{"CrLfLineLosesItsCarriageReturn", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"NoFinalLineBreak", "[S]\nk=v", "S", "k", "v"},
        ReadCase{"SectionWithoutCase", "[SeCtIoN]\nk=v\n", "sectION", "k", "v"},
        ReadCase{"KeyWithoutCase", "[S]\nKeY=v\n", "s", "kEy", "v"},
        ReadCase{"NonAsciiNamesMatchExactly", "[Жук]\nключ=v\n", "Жук", "ключ", "v"},
        ReadCase{"OnlyAsciiLettersFold", "[Жук]\nk=v\n", "жук", "k", Default},
        ReadCase{"CallerNameBlanksIgnored", "[S]\nk=v\n", " S\t", "\tk ", "v"},
        ReadCase{"FirstOfDuplicateKeys", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        ReadCase{"OnlyTheFirstOfDuplicateSectionsCounts", "[S]\na=1\n[s]\nk=2\n", "S", "k", Default},
        ReadCase{"KeyOfTheNextSectionIsNotSeen", "[S]\n[T]\nk=1\n", "S", "k", Default},
        ReadCase{"SameKeyInEarlierSectionIsNotSeen", "[T]\nk=1\n[S]\nk=2\n", "S", "k", "2"},
        ReadCase{"KeyBeforeAnySectionIsInNone", "k=1\n[S]\n", "S", "k", Default},
        ReadCase{"MissingSection", "[S]\nk=v\n", "T", "k", Default},
        ReadCase{"MissingKey", "[S]\nk=v\n", "S", "j", Default},
        ReadCase{"EmptyFile", "", "S", "k", Default},
        ReadCase{"EmptyValueIsNotTheDefault", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"BlankValueIsEmpty", "[S]\nk= \t \r\n", "S", "k", ""},
        ReadCase{"CarriageReturnsCutAKeyLine", "[S]\nk\r = \rv\r\r\n", "S", "k", Default},
        ReadCase{"LaterEqualsSignsBelongToTheValue", "[S]\nk = a=b =\n", "S", "k", "a=b ="},
        ReadCase{"SemicolonInsideAValueIsNoComment", "[S]\nk=a ; b\n", "S", "k", "a ; b"},
        ReadCase{"CommentLinesNameNoKey", "[S]\n;k=1\n  #k=2\n\t; k=3\nk=4\n", "S", "k", "4"},
        ReadCase{"LineWithoutEqualsNamesNoKey", "[S]\nk\nk=5\n", "S", "k", "5"},
        ReadCase{"KeyWithoutEqualsAtTheEnd", "[S]\nk", "S", "k", Default},
        ReadCase{"HeaderWithoutClosingBracket", "[S\nk=v\n", "S", "k", "v"},
        ReadCase{"HeaderWithoutClosingBracketHasItsBlanksRemoved", "[ S \t\nk=v\n", "S", "k", "v"},
        ReadCase{"HeaderWithBlanksAndTrailingText", "  [  S  ]  ; about S\nk=v\n", "S", "k", "v"},
        ReadCase{"HeaderNameEndsAtTheFirstBracket", "[S]T]\nk=v\n", "S", "k", "v"},
        ReadCase{"EmptySectionName", "[]\nk=v\n", "", "k", "v"},
        ReadCase{"BracketLineEndsTheSection", "[S]\n[T=1\nk=1\n", "S", "k", Default},
        ReadCase{"ValueMayLookLikeAHeader", "[S]\nk=[T]\n", "S", "k", "[T]"},
        ReadCase{"NulInsideAValueIsKept", "[S]\nk=a\0b\n"s, "S", "k", "a\0b"s},
        ReadCase{"LoneCarriageReturnEndsALine", "[S]\nk=a\rj=b\n", "S", "j", "b"},
        ReadCase{"CarriageReturnFile", "[Other]\rkeep=1\r[TfmMain]\redData_Text=ABCD\r", "TfmMain", "edData_Text", "ABCD"},
        ReadCase{"MixedLineEnds", "[A]\r\nx=1\n[S]\rj=1\r\n\rk=v\n", "S", "k", "v"},
        ReadCase{"LineFeedThenCarriageReturnAreTwoLineEnds", "[S]\n\rk=v", "S", "k", "v"},
        ReadCase{"DoubleQuotesRemoved", "[S]\nk=\"a b\"\n", "S", "k", "a b"},
        ReadCase{"SingleQuotesRemoved", "[S]\nk='a b'\n", "S", "k", "a b"},
        ReadCase{"QuotesKeepInnerBlanks", "[S]\nk=  \"  a  \"  \r\n", "S", "k", "  a  "},
        ReadCase{"OnlyOnePairRemoved", "[S]\nk=\"\"a\"\"\n", "S", "k", "\"a\""},
        ReadCase{"OtherQuotesInsideStay", "[S]\nk=\"'a'\"\n", "S", "k", "'a'"},
        ReadCase{"EmptyQuotes", "[S]\nk=''\n", "S", "k", ""},
        ReadCase{"LoneDoubleQuote", "[S]\nk=\"\n", "S", "k", "\""},
        ReadCase{"LoneSingleQuote", "[S]\nk='\n", "S", "k", "'"},
        ReadCase{"MismatchedQuotes", "[S]\nk=\"a'\n", "S", "k", "\"a'"},
        ReadCase{"QuoteAtTheStartOnly", "[S]\nk=\"a\n", "S", "k", "\"a"},
        ReadCase{"QuoteAtTheEndOnly", "[S]\nk=a\"\n", "S", "k", "a\""},
        ReadCase{"QuotesNotEnclosingTheWholeValue", "[S]\nk=\"a\" b\n", "S", "k", "\"a\" b"}),
    RowName{});

struct LongCase {
    const char* name;
    std::string value;  // as it stands in the file after "k="
    std::string expected;
};

void PrintTo(const LongCase& c, std::ostream* out) { *out << c.name; }

class IniLongValue : public IniFileTest, public ::testing::WithParamInterface<LongCase> {};

// A value cut anywhere is a different value: a packet of 2048 digits cut to 2047 reads as one
// whose last byte is the lone digit.
TEST_P(IniLongValue, ComesBackWhole)
{
    const LongCase& c = GetParam();
    PutFile(PathOf("settings.ini"), "[S]\r\nk=" + c.value + "\r\nnext=1\r\n");
    EXPECT_EQ(IniFile(PathOf("settings.ini")).ReadString("S", "k", Default), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IniLongValue,
    ::testing::Values(
        LongCase{"PacketOf2048DigitsEndingInAB", Repeat("01", 1023) + "AB", Repeat("01", 1023) + "AB"},
        LongCase{"CyrillicOf10000Characters", Repeat("Ж", 10000), Repeat("Ж", 10000)},
        LongCase{"BrokenUtf8AtTheEndKept", Repeat("a", 3000) + "\xE2\x82\xFF", Repeat("a", 3000) + "\xE2\x82\xFF"},
        LongCase{"QuotesRemovedFromALongValue", "\"" + Repeat("a", 5000) + "\"", Repeat("a", 5000)},
        LongCase{"BlanksRemovedFromALongValue", "   " + Repeat("Ж", 5000) + "\t", Repeat("Ж", 5000)}),
    RowName{});

TEST_F(IniFileTest, MissingFileAndFolderGiveTheDefault)
{
    EXPECT_EQ(IniFile(PathOf("none/settings.ini")).ReadString("S", "k", Default), Default);
    EXPECT_EQ(IniFile(QString()).ReadString("S", "k", Default), Default);
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=1\n");
    EXPECT_EQ(ini.ReadString("S", "k", Default), "1");
    PutFile(ini.Path(), "[S]\nk=2\n");
    EXPECT_EQ(ini.ReadString("S", "k", Default), "2");
    ASSERT_TRUE(QFile::remove(ini.Path()));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
}

// ---------------------------------------------------------------------------------------------
// Writing: whole-file comparisons, so any byte moved, lost or added shows up.

// Comments, blank lines, sections before and after, unknown keys, odd spacing, a line without
// '=', a second section of the same name, CRLF endings and no line break at the very end.
const std::string Fixture =
    "; written by hand\r\n"
    "\r\n"
    "[Before]\r\n"
    "Unknown = keep me\r\n"
    "\r\n"
    "  [ Window ]  ; trailing text\r\n"
    "# a comment inside\r\n"
    "  Left\t=  10  \r\n"
    "; Top=0\r\n"
    "Top=20\r\n"
    "no equals sign here\r\n"
    "Other=x\r\n"
    "\r\n"
    "\r\n"
    "[Window]\r\n"
    "Left=999\r\n"
    "Extra=1\r\n"
    "\r\n"
    "[After]\r\n"
    "Top=30\r\n"
    "Top=31\r\n"
    "last=line";

// The fixture with its first `from` replaced by `to`.
std::string FixtureWith(std::string_view from, std::string_view to)
{
    std::string text = Fixture;
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return "<not in the fixture: " + std::string(from) + ">";
    return text.replace(at, from.size(), to);
}

struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class IniWrite : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatItMust)
{
    const WriteCase& c = GetParam();
    PutFile(PathOf("settings.ini"), c.before);
    EXPECT_TRUE(IniFile(PathOf("settings.ini")).WriteString(c.section, c.key, c.value));
    EXPECT_EQ(FileBytes(PathOf("settings.ini")), c.after);
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    AroundTheFixture, IniWrite,
    ::testing::Values(
        WriteCase{"ReplacedLineKeepsCrLf", Fixture, "Window", "Left", "15", FixtureWith("  Left\t=  10  \r\n", "Left=15\r\n")},
        WriteCase{"ReplacedKeyKeepsTheFileSpelling", Fixture, "wINDOW", "lEFT", "15",
                  FixtureWith("  Left\t=  10  \r\n", "Left=15\r\n")},
        WriteCase{"CallerNameBlanksIgnored", Fixture, " Window\t", " Top ", "5", FixtureWith("Top=20\r\n", "Top=5\r\n")},
        WriteCase{"ValueWrittenAsGiven", Fixture, "Window", "Top", "  \"q\" ; x=y  ",
                  FixtureWith("Top=20\r\n", "Top=  \"q\" ; x=y  \r\n")},
        WriteCase{"EmptyValue", Fixture, "Window", "Top", "", FixtureWith("Top=20\r\n", "Top=\r\n")},
        WriteCase{"LineBreaksAndNulBecomeBlanks", Fixture, "Window", "Top", "a\r\nb\nc\rd\0e"s,
                  FixtureWith("Top=20\r\n", "Top=a  b c d e\r\n")},
        WriteCase{"NewKeyBeforeTheBlankSeparator", Fixture, "Window", "New", "v",
                  FixtureWith("Other=x\r\n", "Other=x\r\nNew=v\r\n")},
        WriteCase{"LineWithoutEqualsIsNotTheKey", Fixture, "Window", "no equals sign here", "1",
                  FixtureWith("Other=x\r\n", "Other=x\r\nno equals sign here=1\r\n")},
        WriteCase{"KeyOfTheSecondDuplicateSectionGoesToTheFirst", Fixture, "Window", "Extra", "2",
                  FixtureWith("Other=x\r\n", "Other=x\r\nExtra=2\r\n")},
        WriteCase{"KeyOfAnotherSectionIsNotReplaced", Fixture, "Before", "Top", "7",
                  FixtureWith("Unknown = keep me\r\n", "Unknown = keep me\r\nTop=7\r\n")},
        WriteCase{"FirstOfDuplicateKeys", Fixture, "After", "top", "1", FixtureWith("Top=30\r\n", "Top=1\r\n")},
        WriteCase{"LastLineKeepsItsMissingLineBreak", Fixture, "After", "LAST", "z", FixtureWith("last=line", "last=z")},
        WriteCase{"NewKeyAfterAnUnterminatedLastLine", Fixture, "After", "New", "v",
                  FixtureWith("last=line", "last=line\r\nNew=v\r\n")},
        WriteCase{"NewSectionAtTheEnd", Fixture, "Fresh", "Key", "v", FixtureWith("last=line", "last=line\r\n[Fresh]\r\nKey=v\r\n")}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    Layouts, IniWrite,
    ::testing::Values(
        WriteCase{"EmptyFileGetsSectionAndKey", "", "S", "k", "v", "[S]\nk=v\n"},
        WriteCase{"LfFileGetsLf", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        WriteCase{"FirstLineLfDecidesForNewLines", "[A]\nx=1\r\n", "A", "k", "v", "[A]\nx=1\r\nk=v\n"},
        WriteCase{"FirstLineCrLfDecidesForNewLines", "[A]\r\nx=1\n", "A", "k", "v", "[A]\r\nx=1\nk=v\r\n"},
        WriteCase{"LineBreakAddedBeforeANewSection", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        WriteCase{"LoneCarriageReturnAtTheEndIsALineBreak", "[A]\nx=1\r", "B", "k", "v", "[A]\nx=1\r[B]\nk=v\n"},
        WriteCase{"CarriageReturnFileGetsCarriageReturns", "[A]\rx=1\r", "A", "k", "v", "[A]\rx=1\rk=v\r"},
        WriteCase{"CarriageReturnFileGetsANewSection", "[A]\rx=1\r", "B", "k", "v", "[A]\rx=1\r[B]\rk=v\r"},
        WriteCase{"CarriageReturnFileKeyReplacedInPlace", "[Other]\rkeep=1\r[TfmMain]\redData_Text=ABCD\r", "TfmMain",
                  "edData_Text", "0102", "[Other]\rkeep=1\r[TfmMain]\redData_Text=0102\r"},
        WriteCase{"UnterminatedCarriageReturnFile", "[A]\rx=1", "A", "k", "v", "[A]\rx=1\rk=v\r"},
        WriteCase{"FirstLineCrDecidesForNewLines", "[A]\rx=1\n", "A", "k", "v", "[A]\rx=1\nk=v\r"},
        WriteCase{"UnterminatedHeaderGetsItsFirstKey", "[A]", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"EmptySectionGetsKeyRightAfterItsHeader", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk=v\n\n[B]\n"},
        WriteCase{"BlankLinesAtTheEndStayAfterTheNewKey", "[A]\nx=1\n\n \t\n", "A", "k", "v", "[A]\nx=1\nk=v\n\n \t\n"},
        WriteCase{"CommentEndingASectionStaysBeforeTheNewKey", "[A]\nx=1\n; about B\n\n[B]\n", "A", "k", "v",
                  "[A]\nx=1\n; about B\nk=v\n\n[B]\n"},
        WriteCase{"FirstSectionWinsWhateverItsCase", "[a]\n[A]\nx=1\n", "A", "x", "2", "[a]\nx=2\n[A]\nx=1\n"},
        WriteCase{"HeaderWithoutBracketIsTheSection", "[A\nx=1\n", "A", "x", "2", "[A\nx=2\n"},
        WriteCase{"KeyBeforeAnySectionIsLeftAlone", "x=1\n[A]\n", "A", "x", "2", "x=1\n[A]\nx=2\n"},
        WriteCase{"ReplacedLineWithLoneCarriageReturnAtTheEnd", "[A]\nx=1\r", "A", "x", "2", "[A]\nx=2\r"},
        WriteCase{"BinaryBytesElsewhereKept", "[A]\nbin=\x01\xFF\0\x7F\n[B]\n"s, "A", "k", "v", "[A]\nbin=\x01\xFF\0\x7F\nk=v\n[B]\n"s},
        WriteCase{"ValueIsNotQuotedByTheWriter", "[A]\n", "A", "k", "\"v\"", "[A]\nk=\"v\"\n"}),
    RowName{});

// A value that lies in the document itself (a view of its own bytes) is written as a copy of it
// would be, whether it replaces a key's value or adds a key, with or without line breaks.
TEST(IniDocumentWrite, ValueFromTheDocumentItselfIsWrittenAsItsCopy)
{
    // Parts after the key's line, which a replaced value moves.
    const auto oneLine = [](std::string_view text) { return text.substr(text.find("Other"), 7); };
    const auto severalLines = [](std::string_view text) { return text.substr(text.find("Top=20"), 40); };
    for (const char* key : {"Left", "New"}) {
        for (const auto& part : {std::function<std::string_view(std::string_view)>(oneLine),
                                 std::function<std::string_view(std::string_view)>(severalLines)}) {
            IniDocument viewed{Fixture};
            IniDocument copied{Fixture};
            ASSERT_TRUE(copied.WriteString("Window", key, std::string(part(copied.Bytes()))));
            ASSERT_TRUE(viewed.WriteString("Window", key, part(viewed.Bytes())));
            EXPECT_EQ(viewed.Bytes(), copied.Bytes()) << key;
        }
    }
}

TEST_F(IniFileTest, LineBreaksInAValueNeverAddLines)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\r\nk=1\r\n\r\n[T]\r\n");
    const auto lines = [&] {
        const std::string bytes = FileBytes(ini.Path());
        return std::count(bytes.begin(), bytes.end(), '\n');
    };

    ASSERT_TRUE(ini.WriteString("S", "k", "a\r\nb\n\nc\0d\r"s));
    EXPECT_EQ(lines(), 4);
    EXPECT_EQ(ini.ReadString("S", "k", Default), "a  b  c d");  // the last blank is trimmed on reading
    ASSERT_TRUE(ini.WriteString("S", "j", "\n\n\n"));
    EXPECT_EQ(lines(), 5);
    EXPECT_EQ(ini.ReadString("S", "j", Default), "");
    EXPECT_EQ(ini.ReadString("T", "k", Default), Default);
}

TEST_F(IniFileTest, CreatesTheMissingFileAndItsFolders)
{
    IniFile ini(PathOf("one/two/settings.ini"));
    ASSERT_TRUE(ini.WriteString("Window", "Left", "10"));
    ASSERT_TRUE(ini.WriteString("Window", "Top", "20"));
    ASSERT_TRUE(ini.WriteString("Search", "Packet", "0103"));
    ASSERT_TRUE(ini.WriteString("window", "LEFT", "11"));
    EXPECT_EQ(FileBytes(ini.Path()), "[Window]\nLeft=11\nTop=20\n[Search]\nPacket=0103\n");
    EXPECT_EQ(Entries("one/two"), Names{"settings.ini"});
    EXPECT_EQ(ini.ReadString("WINDOW", "left", Default), "11");
    EXPECT_EQ(ini.UpdateFailure(), "");
}

// Whatever the umask lets through, a configuration folder a save creates is the user's alone;
// one that exists keeps its mode.
TEST_F(IniFileTest, CreatedFoldersArePrivate)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("kept"));
    ASSERT_EQ(::chmod(Native(PathOf("kept")).c_str(), 0755), 0);
    const mode_t oldMask = ::umask(0);
    const bool written = IniFile(PathOf("kept/config/app/settings.ini")).WriteString("S", "k", "v");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(PathOf("kept")), 0755u);
    EXPECT_EQ(ModeOf(PathOf("kept/config")), 0700u);
    EXPECT_EQ(ModeOf(PathOf("kept/config/app")), 0700u);
}

struct NameCase {
    const char* name;
    std::string section;
    std::string key;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class IniUnwritableName : public IniFileTest, public ::testing::WithParamInterface<NameCase> {};

// Such a line would never be found again: every later write would add one more.
TEST_P(IniUnwritableName, IsRefusedAndTheFileKept)
{
    const NameCase& c = GetParam();
    const std::string before = "[S]\nk=1\n";
    PutFile(PathOf("settings.ini"), before);
    EXPECT_FALSE(IniFile(PathOf("settings.ini")).WriteString(c.section, c.key, "v"));
    EXPECT_EQ(FileBytes(PathOf("settings.ini")), before);
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Names, IniUnwritableName,
    ::testing::Values(NameCase{"EqualsInKey", "S", "a=b"},
                      NameCase{"LineFeedInKey", "S", "a\nb"},
                      NameCase{"CarriageReturnInKey", "S", "a\rb"},
                      NameCase{"NulInKey", "S", "a\0b"s},
                      NameCase{"KeyLooksLikeAHeader", "S", "[k"},
                      NameCase{"KeyLooksLikeASemicolonComment", "S", ";k"},
                      NameCase{"KeyLooksLikeAHashComment", "S", "#k"},
                      NameCase{"ClosingBracketInSection", "a]b", "k"},
                      NameCase{"LineBreakInSection", "a\r\nb", "k"},
                      NameCase{"NulInSection", "a\0b"s, "k"}),
    RowName{});

// ---------------------------------------------------------------------------------------------
// Quoting

struct QuoteCase {
    const char* name;
    std::string value;
    std::string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }

class IniQuote : public IniFileTest, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(IniQuote, WrapsOnlyWhatReadingWouldUnwrap)
{
    EXPECT_EQ(QuoteValue(GetParam().value), GetParam().quoted);
}

// Whatever QuoteValue makes of a value without surrounding blanks reads back as that value, both
// as a new key and as a replaced one.
TEST_P(IniQuote, RoundTripsThroughTheFile)
{
    const std::string& value = GetParam().value;
    IniFile ini(PathOf("settings.ini"));
    ASSERT_TRUE(ini.WriteString("S", "k", QuoteValue(value)));
    EXPECT_EQ(ini.ReadString("S", "k", Default), value);
    ASSERT_TRUE(ini.WriteString("S", "k", "old"));
    ASSERT_TRUE(ini.WriteString("S", "k", QuoteValue(value)));
    EXPECT_EQ(ini.ReadString("S", "k", Default), value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IniQuote,
    ::testing::Values(QuoteCase{"Plain", "abc", "abc"},
                      QuoteCase{"Empty", "", ""},
                      QuoteCase{"DoubleQuoted", "\"abc\"", "\"\"abc\"\""},
                      QuoteCase{"SingleQuoted", "'abc'", "\"'abc'\""},
                      QuoteCase{"TwoDoubleQuotes", "\"\"", "\"\"\"\""},
                      QuoteCase{"TwoSingleQuotes", "''", "\"''\""},
                      QuoteCase{"DoubleQuotedBlanks", "\" a \"", "\"\" a \"\""},
                      QuoteCase{"DoubleQuotedCyrillic", "\"Жук\"", "\"\"Жук\"\""},
                      QuoteCase{"LoneDoubleQuote", "\"", "\""},
                      QuoteCase{"LoneSingleQuote", "'", "'"},
                      QuoteCase{"DoubleThenSingle", "\"abc'", "\"abc'"},
                      QuoteCase{"SingleThenDouble", "'abc\"", "'abc\""},
                      QuoteCase{"QuoteAtTheStartOnly", "\"abc", "\"abc"},
                      QuoteCase{"QuoteAtTheEndOnly", "abc'", "abc'"},
                      QuoteCase{"QuoteInside", "a\"b", "a\"b"}),
    RowName{});

TEST(IniOneLineValue, TurnsEachLineBreakAndNulIntoOneBlank)
{
    EXPECT_EQ(OneLineValue("a\r\nb\rc\nd\0e"s), "a  b c d e");
    EXPECT_EQ(OneLineValue("\t é \"x\" "), "\t é \"x\" ");
    EXPECT_EQ(OneLineValue(""), "");
}

// ---------------------------------------------------------------------------------------------
// Hostile files: none may crash, hang or lose the bytes around the one line written.

TEST_F(IniFileTest, BinaryGarbageGivesTheDefaultAndStaysInFront)
{
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string garbage(256 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(byte(generator));
    garbage += "\n[\n=\n]\r\n\0[Zz\0"s;  // sure to hold what the scanner reacts to
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), garbage);

    EXPECT_EQ(ini.ReadString("Zz9Section", "key", Default), Default);
    ASSERT_TRUE(ini.WriteString("Zz9Section", "key", "value"));
    const std::string after = FileBytes(ini.Path());
    EXPECT_EQ(after.substr(0, garbage.size()), garbage);
    EXPECT_EQ(ini.ReadString("Zz9Section", "key", Default), "value");
}

TEST_F(IniFileTest, MegabyteLinesAreReadAndKept)
{
    const std::string longValue = Repeat("x", 1024 * 1024);
    const std::string longJunk = Repeat("Ж", 512 * 1024);  // no '=' and no line break
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=" + longValue + "\n[T]\n" + longJunk);

    EXPECT_EQ(ini.ReadString("S", "k", Default), longValue);
    EXPECT_EQ(ini.ReadString("T", longJunk, Default), Default);
    ASSERT_TRUE(ini.WriteString("T", "j", "v"));
    ASSERT_TRUE(ini.WriteString("S", "k2", "w"));
    EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=" + longValue + "\nk2=w\n[T]\n" + longJunk + "\nj=v\n");
}

TEST_F(IniFileTest, PipeAtThePathNeitherBlocksNorIsReplaced)
{
    ASSERT_EQ(::mkfifo(Native(PathOf("settings.ini")).c_str(), 0600), 0);
    IniFile ini(PathOf("settings.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    struct stat status {};
    ASSERT_EQ(::lstat(Native(ini.Path()).c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

// ---------------------------------------------------------------------------------------------
// Files that cannot be read or replaced

TEST_F(IniFileTest, DirectoryAtThePathIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("settings.ini"));
    PutFile(PathOf("settings.ini/inside"), "[S]\nk=v\n");
    IniFile ini(PathOf("settings.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_TRUE(QFileInfo(ini.Path()).isDir());
    EXPECT_EQ(Entries("settings.ini"), Names{"inside"});
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

TEST_F(IniFileTest, FileAtTheLimitIsRead)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=v\n");
    ASSERT_TRUE(QFile::resize(ini.Path(), IniFile::MaxFileBytes));  // sparse: the rest is NUL bytes
    EXPECT_EQ(ini.ReadString("S", "k", Default), "v");
}

TEST_F(IniFileTest, FileOverTheLimitIsNeitherReadNorReplaced)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=v\n");
    ASSERT_TRUE(QFile::resize(ini.Path(), IniFile::MaxFileBytes + 1));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    std::string failure;
    EXPECT_EQ(ini.Read(&failure).Bytes(), "");
    EXPECT_EQ(failure, "larger than 64 MiB");
    EXPECT_FALSE(ini.WriteString("S", "k", "w"));
    EXPECT_EQ(ini.UpdateFailure(), "larger than 64 MiB");
    EXPECT_EQ(QFileInfo(ini.Path()).size(), IniFile::MaxFileBytes + 1);
    QFile file(ini.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(8), QByteArray("[S]\nk=v\n"));
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

struct SizeCase {
    const char* name;
    std::int64_t size;  // of the file the save would leave
    bool saved;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class IniSavedSize : public IniFileTest, public ::testing::WithParamInterface<SizeCase> {};

// What a save leaves, the next read takes whole; a save that would go past the read's limit
// fails and keeps the old file.
TEST_P(IniSavedSize, IsReadBackOrRefused)
{
    const SizeCase& c = GetParam();
    IniFile ini(PathOf("settings.ini"));
    const std::string before = "[S]\nk=1\n";
    PutFile(ini.Path(), before);
    const std::string value(static_cast<std::size_t>(c.size) - std::string_view("[S]\nk=\n").size(), 'v');
    EXPECT_EQ(ini.WriteString("S", "k", value), c.saved);
    if (c.saved) {
        EXPECT_EQ(QFileInfo(ini.Path()).size(), c.size);
        EXPECT_TRUE(ini.ReadString("S", "k", Default) == value);
    } else {
        EXPECT_EQ(ini.UpdateFailure(), "the file would be larger than 64 MiB");
        EXPECT_EQ(FileBytes(ini.Path()), before);
        EXPECT_EQ(ini.ReadString("S", "k", Default), "1");
    }
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, IniSavedSize,
                         ::testing::Values(SizeCase{"JustUnder", IniFile::MaxFileBytes - 1, true},
                                           SizeCase{"At", IniFile::MaxFileBytes, true},
                                           SizeCase{"JustOver", IniFile::MaxFileBytes + 1, false}),
                         RowName{});

TEST_F(IniFileTest, FileWithoutReadPermissionIsNeitherReadNorReplaced)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=v\n");
    ASSERT_EQ(::chmod(Native(ini.Path()).c_str(), 0200), 0);
    if (::access(Native(ini.Path()).c_str(), R_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this user from reading";
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_FALSE(ini.WriteString("S", "k", "w"));
    ASSERT_EQ(::chmod(Native(ini.Path()).c_str(), 0600), 0);
    EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=v\n");
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=v\n");
    ASSERT_EQ(::chmod(Native(ini.Path()).c_str(), 0444), 0);
    if (::access(Native(ini.Path()).c_str(), W_OK) == 0)
        GTEST_SKIP() << "permission bits do not stop this user from writing";
    EXPECT_FALSE(ini.WriteString("S", "k", "w"));
    EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=v\n");
    EXPECT_EQ(ModeOf(ini.Path()), 0444u);
    EXPECT_EQ(ini.ReadString("S", "k", Default), "v");
}

// Works for root too: no permission bit is involved.
TEST_F(IniFileTest, FolderThatIsARegularFileFailsTheWrite)
{
    PutFile(PathOf("plain"), "not a folder");
    IniFile ini(PathOf("plain/settings.ini"));
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_EQ(ini.UpdateFailure(), "Not a directory");
    EXPECT_EQ(FileBytes(PathOf("plain")), "not a folder");
    EXPECT_EQ(Entries(), Names{"plain"});
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
}

TEST_F(IniFileTest, UnwritableFolderFailsTheWriteAndKeepsTheFile)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("locked"));
    IniFile ini(PathOf("locked/settings.ini"));
    PutFile(ini.Path(), "[S]\nk=v\n");
    ASSERT_EQ(::chmod(Native(PathOf("locked")).c_str(), 0555), 0);
    const bool folderStillWritable = ::access(Native(PathOf("locked")).c_str(), W_OK) == 0;
    if (!folderStillWritable) {
        EXPECT_FALSE(ini.WriteString("S", "k", "w"));
        EXPECT_FALSE(ini.WriteString("T", "k", "w"));
        EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=v\n");
        EXPECT_EQ(Entries("locked"), Names{"settings.ini"});
    }
    ASSERT_EQ(::chmod(Native(PathOf("locked")).c_str(), 0755), 0);  // so the folder can be removed
    if (folderStillWritable)
        GTEST_SKIP() << "permission bits do not stop this user from writing";
}

// A file size limit makes writing the new content fail half way, as a full disk would, and it
// binds root as well.
TEST_F(IniFileTest, FailingWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    IniFile ini(PathOf("settings.ini"));
    const std::string before = "[S]\nk=1\n";
    PutFile(ini.Path(), before);

    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool replaced = ini.WriteString("S", "k", Repeat("x", 4096));
    IniFile fresh(PathOf("new/settings.ini"));
    const bool created = fresh.WriteString("S", "k", Repeat("x", 4096));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(replaced);
    EXPECT_FALSE(created);
    EXPECT_EQ(ini.UpdateFailure(), "File too large");
    EXPECT_EQ(fresh.UpdateFailure(), "File too large");
    EXPECT_EQ(FileBytes(ini.Path()), before);
    EXPECT_EQ((Entries()), (Names{"new", "settings.ini"}));
    EXPECT_EQ(Entries("new"), Names{});
}

// ---------------------------------------------------------------------------------------------
// One save: one read, any number of keys, one replace; saves of several programs at once

TEST_F(IniFileTest, UpdateWritesEveryEditInOneReplace)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), Fixture);
    const bool saved = ini.Update([&](IniDocument& document) {
        EXPECT_EQ(document.Bytes(), Fixture);
        EXPECT_TRUE(document.WriteString("Window", "Left", "15"));
        EXPECT_TRUE(document.WriteString("Window", "New", "v"));
        EXPECT_TRUE(document.WriteString("Fresh", "Key", "w"));
        EXPECT_EQ(document.ReadString("window", "new", Default), "v");  // edits are seen before the save
        // Nothing reaches the disk before the edit is done.
        EXPECT_EQ(FileBytes(ini.Path()), Fixture);
        return true;
    });
    ASSERT_TRUE(saved);
    const std::string expected = FixtureWith("  Left\t=  10  \r\n", "Left=15\r\n");
    const std::string withNew = std::string(expected).replace(expected.find("Other=x\r\n"), 9, "Other=x\r\nNew=v\r\n");
    EXPECT_EQ(FileBytes(ini.Path()), withNew + "\r\n[Fresh]\r\nKey=w\r\n");
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

TEST_F(IniFileTest, UpdateThatFailsHalfWayWritesNothing)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), Fixture);
    EXPECT_FALSE(ini.Update([](IniDocument& document) {
        EXPECT_TRUE(document.WriteString("Window", "Left", "15"));
        return document.WriteString("Window", "bad=key", "v");
    }));
    EXPECT_EQ(FileBytes(ini.Path()), Fixture);
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

TEST_F(IniFileTest, ReadOnceServesEveryKey)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), Fixture);
    const IniDocument document = ini.Read();
    ASSERT_TRUE(QFile::remove(ini.Path()));
    EXPECT_EQ(document.ReadString("Window", "Left", Default), "10");
    EXPECT_EQ(document.ReadString("After", "last", Default), "line");
    EXPECT_EQ(document.ReadString("Before", "Unknown", Default), "keep me");
    EXPECT_EQ(ini.Read().Bytes(), "");
}

// Each save reads a counter and writes it one higher: a save that read before another's rename
// and renamed after it would lose that increment. Threads stand in for programs: each save opens
// the folder afresh, and flock sets such opens against each other within one process too.
TEST_F(IniFileTest, ConcurrentSavesLoseNoUpdate)
{
    const QString path = PathOf("settings.ini");
    PutFile(path, "; kept\r\n[Other]\r\nx=1\r\n[Counter]\r\nn=0\r\n");
    constexpr int writers = 4;
    constexpr int savesEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            IniFile ini(path);
            for (int save = 0; save < savesEach; ++save) {
                const bool saved = ini.Update([&](IniDocument& document) {
                    const int count = std::stoi(document.ReadString("Counter", "n", "-1000000"));
                    return document.WriteString("Counter", "n", std::to_string(count + 1)) &&
                           document.WriteString("Counter", "last", std::to_string(writer));
                });
                if (!saved)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const std::string text = FileBytes(path);
    EXPECT_TRUE(text.starts_with("; kept\r\n[Other]\r\nx=1\r\n[Counter]\r\nn=100\r\nlast=")) << text;
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

// A save killed between creating its temporary file and the rename leaves the file behind; the
// next save removes it, and nothing that merely looks like one.
TEST_F(IniFileTest, UpdateRemovesLeftoversOfKilledSaves)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=1\n");
    for (const char* leftover : {".settings.ini.1.tmp", ".settings.ini.18446744073709551615.tmp"})
        PutFile(PathOf(leftover), "[S]\nk=0\n");
    const Names notOurs{".other.ini.5.tmp",          ".settings.ini.-5.tmp", ".settings.ini.123456789012345678901.tmp",
                        ".settings.ini.12a.tmp",     ".settings.ini.tmp",    ".settings.ini.5.tmp.bak",
                        "settings.ini.5.tmp"};
    for (const std::string& name : notOurs)
        PutFile(PathOf(QString::fromStdString(name)), "someone else's");
    ASSERT_TRUE(QDir(folder.path()).mkpath(".settings.ini.7.tmp"));  // a folder is never one of ours
    ASSERT_EQ(::symlink("settings.ini", Native(PathOf(".settings.ini.8.tmp")).c_str()), 0);

    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    Names expected = notOurs;
    expected.insert(expected.end(), {".settings.ini.7.tmp", ".settings.ini.8.tmp", "settings.ini"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=2\n");
}

// A relative path would follow whatever the current folder is.
TEST_F(IniFileTest, RelativePathIsNeverUsed)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    PutFile(PathOf("settings.ini"), "[S]\nk=v\n");
    IniFile ini(QStringLiteral("settings.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_FALSE(ini.WriteString("S", "k", "w"));
    EXPECT_FALSE(IniFile(QStringLiteral("sub/settings.ini")).WriteString("S", "k", "w"));
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(FileBytes(PathOf("settings.ini")), "[S]\nk=v\n");
    EXPECT_EQ(Entries(), Names{"settings.ini"});
}

// ---------------------------------------------------------------------------------------------
// Symbolic links, permissions, owner

TEST_F(IniFileTest, LinkChainStaysAndItsFinalTargetIsRewritten)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("real"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("links"));
    PutFile(PathOf("real/target.ini"), "[S]\nk=1\n");
    // An absolute link, then a relative one that only resolves against its own folder.
    ASSERT_EQ(::symlink(Native(PathOf("real/target.ini")).c_str(), Native(PathOf("links/first")).c_str()), 0);
    ASSERT_EQ(::symlink("links/first", Native(PathOf("second")).c_str()), 0);
    ASSERT_EQ(::symlink("../second", Native(PathOf("links/third")).c_str()), 0);

    IniFile ini(PathOf("links/third"));
    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    EXPECT_EQ(FileBytes(PathOf("real/target.ini")), "[S]\nk=2\n");
    EXPECT_EQ(LinkText(PathOf("links/first")), Native(PathOf("real/target.ini")));
    EXPECT_EQ(LinkText(PathOf("second")), "links/first");
    EXPECT_EQ(LinkText(PathOf("links/third")), "../second");
    EXPECT_EQ(Entries("real"), Names{"target.ini"});
    EXPECT_EQ((Entries("links")), (Names{"first", "third"}));
    EXPECT_EQ(ini.ReadString("S", "k", Default), "2");
}

TEST_F(IniFileTest, DanglingLinkGetsItsTargetCreated)
{
    ASSERT_EQ(::symlink("sub/created.ini", Native(PathOf("settings.ini")).c_str()), 0);
    IniFile ini(PathOf("settings.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    ASSERT_TRUE(ini.WriteString("S", "k", "v"));
    EXPECT_EQ(LinkText(ini.Path()), "sub/created.ini");
    EXPECT_EQ(FileBytes(PathOf("sub/created.ini")), "[S]\nk=v\n");
    EXPECT_EQ(ini.ReadString("S", "k", Default), "v");
}

TEST_F(IniFileTest, LinkLoopFailsAndStaysALoop)
{
    ASSERT_EQ(::symlink("b.ini", Native(PathOf("a.ini")).c_str()), 0);
    ASSERT_EQ(::symlink("a.ini", Native(PathOf("b.ini")).c_str()), 0);
    IniFile ini(PathOf("a.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_EQ(LinkText(PathOf("a.ini")), "b.ini");
    EXPECT_EQ(LinkText(PathOf("b.ini")), "a.ini");
    EXPECT_EQ((Entries()), (Names{"a.ini", "b.ini"}));
}

// A link that another account may have planted is never followed: where others can write to
// the folder, only a sticky folder keeps a link of the user's (or root's) from being replaced.
struct LinkRuleCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
};

void PrintTo(const LinkRuleCase& c, std::ostream* out) { *out << c.name; }

class IniLinkRule : public ::testing::TestWithParam<LinkRuleCase> {};

TEST_P(IniLinkRule, FollowsOnlyLinksNoOneElseCouldHavePut)
{
    const LinkRuleCase& c = GetParam();
    constexpr uid_t user = 1000;
    EXPECT_EQ(MayFollowLink(S_IFDIR | c.folderMode, c.folderOwner, c.linkOwner, user), c.followed);
}

constexpr uid_t me = 1000;
constexpr uid_t other = 1001;
INSTANTIATE_TEST_SUITE_P(
    Folders, IniLinkRule,
    ::testing::Values(LinkRuleCase{"OwnPrivateFolder", 0700, me, me, true},
                      LinkRuleCase{"OwnReadableFolder", 0755, me, me, true},
                      LinkRuleCase{"OwnFolderLinkOfRoot", 0755, me, 0, true},
                      LinkRuleCase{"RootsFolder", 0755, 0, 0, true},
                      LinkRuleCase{"OwnFolderAnyLink", 0755, me, other, true},
                      LinkRuleCase{"AnothersFolder", 0755, other, me, false},
                      LinkRuleCase{"AnothersFolderTheirLink", 0700, other, other, false},
                      LinkRuleCase{"OwnFolderWorldWritable", 0777, me, me, false},
                      LinkRuleCase{"OwnFolderGroupWritable", 0770, me, me, false},
                      LinkRuleCase{"SharedFolderTheirLink", 0777, other, other, false},
                      LinkRuleCase{"StickyTmpOwnLink", 01777, 0, me, true},
                      LinkRuleCase{"StickyTmpRootsLink", 01777, 0, 0, true},
                      LinkRuleCase{"StickyTmpTheirLink", 01777, 0, other, false},
                      LinkRuleCase{"StickyOwnFolderTheirLink", 01777, me, other, false},
                      LinkRuleCase{"StickyAnothersFolderOwnLink", 01777, other, me, true},
                      LinkRuleCase{"StickyGroupFolderTheirLink", 01770, me, other, false},
                      LinkRuleCase{"StickyButOnlyMineToWrite", 01755, me, other, true}),
    RowName{});

// The rule on real folders: a link at the settings path in a folder that others can write to is
// refused, read and save alike, and nothing at its target is touched or created.
TEST_F(IniFileTest, PlantedLinkInASharedFolderIsRefused)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("shared"));
    ASSERT_EQ(::chmod(Native(PathOf("shared")).c_str(), 0777), 0);
    PutFile(PathOf("victim.txt"), "the user's own file\n");
    ASSERT_EQ(::symlink(Native(PathOf("victim.txt")).c_str(), Native(PathOf("shared/settings.ini")).c_str()), 0);
    ASSERT_EQ(::symlink("../home/.config/settings.ini", Native(PathOf("shared/dangling.ini")).c_str()), 0);

    for (const char* name : {"shared/settings.ini", "shared/dangling.ini"}) {
        IniFile ini(PathOf(name));
        std::string failure;
        EXPECT_EQ(ini.Read(&failure).Bytes(), "") << name;
        const std::string refusal = "a symbolic link in a folder that other users can write to";
        EXPECT_EQ(failure, refusal) << name;
        EXPECT_FALSE(ini.WriteString("TfmMain", "k", "v")) << name;
        EXPECT_EQ(ini.UpdateFailure(), refusal) << name;
    }
    // Reached through a link of the user's own, the refused link is named.
    ASSERT_EQ(::symlink("shared/settings.ini", Native(PathOf("mine.ini")).c_str()), 0);
    IniFile chained(PathOf("mine.ini"));
    EXPECT_FALSE(chained.WriteString("TfmMain", "k", "v"));
    EXPECT_EQ(chained.UpdateFailure(), "a symbolic link in a folder that other users can write to: " +
                                           Native(folder.path()) + "/shared/settings.ini");
    ASSERT_EQ(::unlink(Native(PathOf("mine.ini")).c_str()), 0);
    EXPECT_EQ(FileBytes(PathOf("victim.txt")), "the user's own file\n");
    EXPECT_EQ(Entries(), (Names{"shared", "victim.txt"}));
    EXPECT_EQ(Entries("shared"), (Names{"dangling.ini", "settings.ini"}));

    // The same folder made the user's alone: the link is the user's to follow.
    ASSERT_EQ(::chmod(Native(PathOf("shared")).c_str(), 0700), 0);
    IniFile ini(PathOf("shared/settings.ini"));
    EXPECT_TRUE(ini.WriteString("TfmMain", "k", "v"));
    EXPECT_EQ(FileBytes(PathOf("victim.txt")), "the user's own file\n[TfmMain]\nk=v\n");
}

// In a sticky folder a link of the user's stays followed; one of another account is refused.
// Handing a link to another account takes root, which is what the tests run as in CI.
TEST_F(IniFileTest, StickyFolderFollowsOnlyTheUsersOwnLink)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("sticky"));
    ASSERT_EQ(::chmod(Native(PathOf("sticky")).c_str(), 01777), 0);
    PutFile(PathOf("target.ini"), "[S]\nk=1\n");
    ASSERT_EQ(::symlink(Native(PathOf("target.ini")).c_str(), Native(PathOf("sticky/settings.ini")).c_str()), 0);
    IniFile ini(PathOf("sticky/settings.ini"));
    ASSERT_TRUE(ini.WriteString("S", "k", "2")) << ini.UpdateFailure();
    EXPECT_EQ(FileBytes(PathOf("target.ini")), "[S]\nk=2\n");
    EXPECT_EQ(LinkText(ini.Path()), Native(PathOf("target.ini")));

    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can hand a link to another account";
    ASSERT_EQ(::lchown(Native(ini.Path()).c_str(), 4242, 4242), 0);
    EXPECT_FALSE(ini.WriteString("S", "k", "3"));
    EXPECT_EQ(ini.ReadString("S", "k", Default), Default);
    EXPECT_EQ(FileBytes(PathOf("target.ini")), "[S]\nk=2\n");
}

struct ModeCase {
    const char* name;
    mode_t mode;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class IniPermissions : public IniFileTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(IniPermissions, SurviveTheReplace)
{
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=1\n");
    ASSERT_EQ(::chmod(Native(ini.Path()).c_str(), GetParam().mode), 0);
    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    EXPECT_EQ(ModeOf(ini.Path()), GetParam().mode);
    EXPECT_EQ(FileBytes(ini.Path()), "[S]\nk=2\n");
}

// Modes the usual umask would change show a file created afresh rather than given the old mode.
INSTANTIATE_TEST_SUITE_P(Modes, IniPermissions,
                         ::testing::Values(ModeCase{"OwnerOnly", 0600}, ModeCase{"GroupReadable", 0640},
                                           ModeCase{"EveryoneWrites", 0666}, ModeCase{"OthersButNotGroup", 0604},
                                           ModeCase{"Executable", 0751}),
                         RowName{});

TEST_F(IniFileTest, OwnerSurvivesTheReplaceWhenRootWrites)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can hand a file to another owner";
    IniFile ini(PathOf("settings.ini"));
    PutFile(ini.Path(), "[S]\nk=1\n");
    ASSERT_EQ(::chown(Native(ini.Path()).c_str(), 4242, 4343), 0);
    ASSERT_TRUE(ini.WriteString("S", "k", "2"));
    struct stat status {};
    ASSERT_EQ(::stat(Native(ini.Path()).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
}

// ---------------------------------------------------------------------------------------------
// Integer and position texts

struct IntegerCase {
    const char* name;
    std::string text;
    std::optional<std::int32_t> expected;
};

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << c.name; }

class ProfileInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ProfileInteger, ParsesOrRefuses)
{
    EXPECT_EQ(ParseProfileInteger(GetParam().text), GetParam().expected);
}

constexpr std::optional<std::int32_t> None = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Decimal, ProfileInteger,
    ::testing::Values(IntegerCase{"Zero", "0", 0},
                      IntegerCase{"Positive", "42", 42},
                      IntegerCase{"Negative", "-42", -42},
                      IntegerCase{"PlusSign", "+7", 7},
                      IntegerCase{"MinusZero", "-0", 0},
                      IntegerCase{"LeadingZeros", "007", 7},
                      IntegerCase{"LeadingSpacesAndTabs", " \t 5", 5},
                      IntegerCase{"Largest", "2147483647", 2147483647},
                      IntegerCase{"Smallest", "-2147483648", INT32_MIN},
                      IntegerCase{"SmallestWithLeadingZeros", "-00002147483648", INT32_MIN},
                      IntegerCase{"OneAboveLargest", "2147483648", None},
                      IntegerCase{"OneBelowSmallest", "-2147483649", None},
                      IntegerCase{"WrapsA64BitAccumulator", "18446744073709551617", None},
                      IntegerCase{"Empty", "", None},
                      IntegerCase{"OnlyBlanks", " \t", None},
                      IntegerCase{"LoneMinus", "-", None},
                      IntegerCase{"LonePlus", "+", None},
                      IntegerCase{"TwoSigns", "--1", None},
                      IntegerCase{"BlankAfterSign", "- 1", None},
                      IntegerCase{"TrailingBlank", "5 ", None},
                      IntegerCase{"TrailingTab", "5\t", None},
                      IntegerCase{"TrailingLetter", "5a", None},
                      IntegerCase{"TrailingNul", "5\0"s, None},
                      IntegerCase{"LeadingLineBreak", "\n5", None},
                      IntegerCase{"Fraction", "1.5", None},
                      IntegerCase{"HexLettersWithoutPrefix", "1F", None},
                      IntegerCase{"FullwidthDigit", "５", None}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ProfileInteger,
    ::testing::Values(IntegerCase{"Dollar", "$FF", 255},
                      IntegerCase{"LowerX", "x1f", 31},
                      IntegerCase{"UpperX", "X1F", 31},
                      IntegerCase{"ZeroLowerX", "0x10", 16},
                      IntegerCase{"ZeroUpperX", "0X10", 16},
                      IntegerCase{"MixedCaseDigits", "$aBcD", 0xABCD},
                      IntegerCase{"AfterBlanks", "\t 0x7", 7},
                      IntegerCase{"AllOnesIsMinusOne", "$FFFFFFFF", -1},
                      IntegerCase{"TopBitIsSmallest", "0x80000000", INT32_MIN},
                      IntegerCase{"LargestPositive", "$7FFFFFFF", 2147483647},
                      IntegerCase{"LeadingZerosBeyondEightDigits", "0x00000000FFFFFFFF", -1},
                      IntegerCase{"NineSignificantDigits", "$100000000", None},
                      IntegerCase{"WrapsA64BitAccumulator", "$10000000000000001", None},
                      IntegerCase{"LoneDollar", "$", None},
                      IntegerCase{"LoneX", "x", None},
                      IntegerCase{"LoneZeroX", "0x", None},
                      IntegerCase{"MinusBeforePrefix", "-$1", None},
                      IntegerCase{"PlusBeforePrefix", "+0x1", None},
                      IntegerCase{"SignAfterPrefix", "$-1", None},
                      IntegerCase{"BlankAfterPrefix", "$ 1", None},
                      IntegerCase{"TwoPrefixes", "$0x1", None},
                      IntegerCase{"ZeroDollar", "0$1", None},
                      IntegerCase{"NotAHexDigit", "0xG", None},
                      IntegerCase{"TrailingBlank", "$1 ", None}),
    RowName{});

struct WordsCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.name; }

class PositionText : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PositionText, SplitsIntoWords)
{
    const std::string& text = GetParam().text;
    const std::vector<std::string_view> words = PositionWords(text);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), GetParam().expected);
    for (const std::string_view word : words) {
        EXPECT_GE(word.data(), text.data());
        EXPECT_LE(word.data() + word.size(), text.data() + text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PositionText,
    ::testing::Values(WordsCase{"Typical", "-1,-1,-8,-8", {"-1", "-1", "-8", "-8"}},
                      WordsCase{"RunsLeadingAndTrailingSeparators", "  1, 2,,3 4,", {"1", "2", "3", "4"}},
                      WordsCase{"TabsSeparate", "1\t2 ,\t3", {"1", "2", "3"}},
                      WordsCase{"OneWord", "42", {"42"}},
                      WordsCase{"Empty", "", {}},
                      WordsCase{"OnlySeparators", " ,\t, ", {}},
                      WordsCase{"OtherPunctuationStaysInTheWord", "1;2 x-y", {"1;2", "x-y"}},
                      WordsCase{"NonAsciiWords", "Жук,жук", {"Жук", "жук"}}),
    RowName{});

}  // namespace
