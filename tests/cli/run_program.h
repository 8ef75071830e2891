// crc16poly-cli run as a user runs it, for the tests: arguments and standard input in, standard
// output, standard error and the exit status out.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

struct Outcome {
    int exitCode = -1;  // -1 when the program did not exit normally (a signal)
    std::string output;
    std::string errors;
};

// `inChild`, when given, runs in the new process before the program does (to set a limit).
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& input = {},
                   const std::function<void()>& inChild = {});

// The program with its standard input and output taken from and given to files; standard error
// is read.
Outcome RunWithFiles(const std::vector<std::string>& arguments, const QString& inputFile, const QString& outputFile);
