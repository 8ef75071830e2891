#include "run_program.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Runs the program with `arguments`, `setUp` preparing the process first; `input`, when given, is
// written to its standard input.
template <typename SetUp>
Outcome Run(const std::vector<std::string>& arguments, SetUp setUp, const std::string* input = nullptr)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    setUp(process);
    process.start(QStringLiteral(CRC16POLY_CLI), list);
    EXPECT_TRUE(process.waitForStarted());
    if (input) {
        process.write(input->data(), static_cast<qint64>(input->size()));
        process.closeWriteChannel();
    }
    EXPECT_TRUE(process.waitForFinished(600'000));
    Outcome run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

}  // namespace

Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& input,
                   const std::function<void()>& inChild)
{
    return Run(
        arguments,
        [&](QProcess& process) {
            if (inChild)
                process.setChildProcessModifier(inChild);
        },
        &input);
}

Outcome RunWithFiles(const std::vector<std::string>& arguments, const QString& inputFile, const QString& outputFile)
{
    return Run(arguments, [&](QProcess& process) {
        process.setStandardInputFile(inputFile);
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
    });
}
