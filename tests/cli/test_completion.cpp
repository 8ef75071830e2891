// Bash completion of both programs, run in bash with bash-completion loaded as an interactive
// shell loads it: the words typed so far in, the completions offered out.
#include "program_run.h"
#include "row_name.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Completes the last of the words given (after the script and the program) with crc16poly-cli's
// completion function, the words split as readline splits them, "=" a word of its own. compopt
// works only while bash itself completes, so it does nothing here.
constexpr const char* completer = R"bash(
source /usr/share/bash-completion/bash_completion
source "$1"
shift
compopt() { :; }
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_LINE=${COMP_LINE// = /=}
COMP_POINT=${#COMP_LINE}
_crc16poly_cli "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)bash";

std::string Quote(const std::string& word)
{
    return "'" + word + "'";
}

struct CompletionCase {
    std::string name;
    std::vector<std::string> words;  // after the program's name; the last is the one completed
    std::vector<std::string> offered;
};

void PrintTo(const CompletionCase& row, std::ostream* out)
{
    *out << row.name;
}

class CliCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CliCompletion, OffersWhatFits)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WriteFile(folder.path(), "capture.pcapng", "");
    WriteFile(folder.path(), "completer.sh", completer);
    std::string command = "bash completer.sh " + Quote(CRC16POLY_CLI_COMPLETION) + " " + Quote(CRC16POLY_CLI);
    for (const std::string& word : GetParam().words)
        command += " " + Quote(word);
    const Outcome run = RunShell(command, folder.path());
    EXPECT_EQ(run.errors, "");
    std::string offered;
    for (const std::string& word : GetParam().offered)
        offered += word + "\n";
    EXPECT_EQ(run.output, offered.empty() ? "\n" : offered);
}

// Names of the catalogue of parametrised CRC algorithms.
INSTANTIATE_TEST_SUITE_P(
    Words, CliCompletion,
    ::testing::Values(
        CompletionCase{"OptionTakingAValue", {"--mod"}, {"--model="}},
        CompletionCase{"Switch", {"--sc"}, {"--scan"}},
        CompletionCase{"CatalogueNames", {"--model", "=", "CRC-16/M"},
                       {"CRC-16/M17", "CRC-16/MAXIM-DOW", "CRC-16/MCRF4XX", "CRC-16/MODBUS"}},
        CompletionCase{"CatalogueNameAsTheNextWord", {"--model", "CRC-16/X"}, {"CRC-16/XMODEM"}},
        CompletionCase{"WordsOfAnOption", {"--reflected", "=", ""}, {"yes", "no", "both", "any"}},
        CompletionCase{"FileForm", {"--format", "=", "x"}, {"xxd"}},
        CompletionCase{"SplitWordButNotItsPlaceholder", {"--split", "=", ""}, {"line"}},
        CompletionCase{"EmitLanguages", {"--emit", ""}, {"c", "python"}},
        CompletionCase{"NothingForAHexValue", {"--init", "=", ""}, {}},
        CompletionCase{"FileOfAnOption", {"--file", "=", "cap"}, {"capture.pcapng"}},
        CompletionCase{"FileAsAnArgument", {"--scan", "cap"}, {"capture.pcapng"}}),
    RowName{});

// Both files loaded as bash-completion loads them, by the program's name from a completions
// folder, when a command line of that program is first completed. The window takes no
// arguments: nothing is offered for it, file names neither.
TEST(Completion, LoadedByTheProgramsName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("completions")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CRC16POLY_CLI_COMPLETION), folder.filePath(QStringLiteral("completions/crc16poly-cli"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CRC16POLY_WINDOW_COMPLETION), folder.filePath(QStringLiteral("completions/crc16poly"))));
    const Outcome run = RunShell("BASH_COMPLETION_USER_DIR=. bash -c " +
                                     Quote("source /usr/share/bash-completion/bash_completion && "
                                           "__load_completion crc16poly-cli && __load_completion crc16poly && "
                                           "complete -p crc16poly-cli crc16poly"),
                                 folder.path());
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "complete -F _crc16poly_cli crc16poly-cli\ncomplete -W '' crc16poly\n");
}

}  // namespace
