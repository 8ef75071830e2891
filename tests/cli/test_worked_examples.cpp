// The worked examples of README.md and of the manual page, run as they are written: each command
// after a "$ " with the lines under it as its standard output, then its standard error (the
// messages of a search that finds nothing), so that what the documents show is what the program
// prints today. A "$ cat FILE" shows a file that a later command reads.
#include "program_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Example {
    std::string where;            // file and line, for a failure
    std::string command;          // after "$ ", continuation lines joined
    std::string expected;         // the lines under it, each with its line feed
};

std::vector<std::string> LinesOf(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The examples in `lines`, those of them in an example block marked in `inBlock`, each line as
// the program reads or prints it.
std::vector<Example> Examples(const std::string& name, const std::vector<std::string>& lines,
                              const std::vector<bool>& inBlock)
{
    std::vector<Example> examples;
    const auto commandAt = [&](std::size_t i) { return inBlock[i] && lines[i].starts_with("$ "); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!commandAt(i))
            continue;
        Example example{name + ":" + std::to_string(i + 1), lines[i].substr(2), ""};
        while (example.command.ends_with("\\") && i + 1 < lines.size())
            example.command = example.command.substr(0, example.command.size() - 1) + " " + lines[++i];
        while (i + 1 < lines.size() && inBlock[i + 1] && !commandAt(i + 1))
            example.expected += lines[++i] + "\n";
        examples.push_back(example);
    }
    return examples;
}

// README.md: commands and output indented by four spaces.
std::vector<Example> ReadmeExamples()
{
    std::vector<std::string> lines = LinesOf(CRC16POLY_SOURCE_DIR "/README.md");
    std::vector<bool> inBlock;
    for (std::string& line : lines) {
        inBlock.push_back(line.starts_with("    "));
        if (inBlock.back())
            line.erase(0, 4);
    }
    return Examples("README.md", lines, inBlock);
}

// The manual page: commands and output between .nf and .fi, written with \- for -.
std::vector<Example> ManualExamples()
{
    std::vector<std::string> lines = LinesOf(CRC16POLY_SOURCE_DIR "/cli/crc16poly-cli.1");
    std::vector<bool> inBlock;
    bool filled = false;
    for (std::string& line : lines) {
        const bool mark = line == ".nf" || line == ".fi";
        if (mark)
            filled = line == ".nf";
        inBlock.push_back(filled && !mark);
        for (std::size_t dash = line.find("\\-"); dash != std::string::npos; dash = line.find("\\-", dash))
            line.replace(dash, 2, "-");
    }
    return Examples("crc16poly-cli.1", lines, inBlock);
}

// A command's words: blanks separate them, double quotes keep blanks in one; "< FILE" names the
// standard input.
std::vector<std::string> Words(const std::string& command, std::string& inputFile)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (const char character : command + " ") {
        if (character == '"') {
            quoted = !quoted;
            any = true;
        } else if (character == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += character;
            any = true;
        }
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "<") {
            inputFile = words[i + 1];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i + 2));
            break;
        }
    return words;
}

// Whether an argument types a frame (hex digits, separators and 0x alone) rather than naming a
// file, as the program tells them.
bool TypesAFrame(const std::string& word)
{
    return word.find_first_not_of("0123456789abcdefABCDEFxX :-,") == std::string::npos;
}

// Runs every example of `program` whose frames the document gives: typed, or in a file it shows
// with "$ cat". Those that read files it does not show, that pipe or redirect their output, or
// that leave lines of it out ("...") illustrate, and are not run.
void RunExamples(const std::vector<Example>& examples, const std::string& program)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::map<std::string, std::string> files;  // shown by "$ cat FILE"
    int run = 0;
    for (const Example& example : examples) {
        std::string inputFile;
        std::vector<std::string> words = Words(example.command, inputFile);
        ASSERT_FALSE(words.empty()) << example.where;
        if (words[0] == "cat" && words.size() == 2) {
            files[words[1]] = example.expected;
            WriteFile(folder.path(), words[1], example.expected);
            continue;
        }
        const auto given = [&](const std::string& word) {
            return word.starts_with("-") || TypesAFrame(word) || files.count(word) > 0;
        };
        const bool plumbed = std::any_of(words.begin(), words.end(), [](const std::string& word) {
            return word == ">" || word == "|" || word == "&&" || word.ends_with(";");
        });
        if (words[0] != program || plumbed || !std::all_of(words.begin() + 1, words.end(), given) ||
            (!inputFile.empty() && !files.count(inputFile)) || example.expected.find("...\n") != std::string::npos)
            continue;
        words.erase(words.begin());
        const Outcome outcome =
            RunProgram(words, inputFile.empty() ? std::string() : files[inputFile], folder.path());
        EXPECT_EQ(outcome.output + outcome.errors, example.expected) << example.where << ": " << example.command;
        EXPECT_NE(outcome.exitCode, 2) << example.where << ": " << outcome.errors;
        ++run;
    }
    EXPECT_GE(run, 5) << "the examples were not found";
}

TEST(WorkedExamples, ReadmePrintsWhatItShows)
{
    RunExamples(ReadmeExamples(), "build/crc16poly-cli");
}

TEST(WorkedExamples, ManualPagePrintsWhatItShows)
{
    RunExamples(ManualExamples(), "crc16poly-cli");
}

}  // namespace
