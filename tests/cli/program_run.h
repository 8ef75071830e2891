// Programs run as a user runs them, for the cli tests: crc16poly-cli itself, and the tools a user
// makes captures with (xxd, hexdump, od, text2pcap, cc, python3) through the shell.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Outcome {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

inline Outcome Finished(QProcess& process)
{
    EXPECT_TRUE(process.waitForFinished(600'000));
    Outcome run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

// crc16poly-cli with `arguments`, `input` on its standard input, in `folder` (the test's own
// working folder when empty).
inline Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& input = {},
                          const QString& folder = {})
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(CRC16POLY_CLI), list);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    return Finished(process);
}

// The program with its standard input and output taken from and given to files; standard error
// is read.
inline Outcome RunWithFiles(const std::vector<std::string>& arguments, const QString& inputFile,
                            const QString& outputFile)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.setStandardInputFile(inputFile);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(CRC16POLY_CLI), list);
    EXPECT_TRUE(process.waitForStarted());
    return Finished(process);
}

// A shell command line run in `folder`, as a user would type it there.
inline Outcome RunShell(const std::string& command, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
    EXPECT_TRUE(process.waitForStarted());
    return Finished(process);
}

// Writes `bytes` to `folder`/`name`.
inline void WriteFile(const QString& folder, const std::string& name, const std::string& bytes)
{
    QFile file(QDir(folder).filePath(QString::fromStdString(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

inline std::string ReadFile(const QString& folder, const std::string& name)
{
    QFile file(QDir(folder).filePath(QString::fromStdString(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// Bytes from hex digits with blanks between them: "01 03 84 0A".
inline std::string Bytes(const std::string& hex)
{
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}
