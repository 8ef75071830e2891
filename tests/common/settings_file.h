// The settings file as the tests read and write it, bypassing the INI layer under test, and the
// form whose settings it holds, opened and closed as the program does with its window.
#pragma once

#include "stored_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

// A configuration folder of the test's own, named by XDG_CONFIG_HOME from its creation on, and the
// settings file that the program uses in it.
class SettingsFolder {
public:
    SettingsFolder() { qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit()); }
    QString Path() const { return folder_.path(); }
    QString IniPath() const
    {
        return folder_.path() + QLatin1Char('/') + SettingsFileName(QCoreApplication::applicationFilePath());
    }

private:
    QTemporaryDir folder_;
};

// Shown as the program shows its window at start, and on the screen when this returns.
inline void Show(QWidget& form)
{
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

// Closed as the user closes the window, then destroyed.
template <typename Form>
void CloseAndDestroy(std::unique_ptr<Form>& form)
{
    QVERIFY(form->close());
    form.reset();
}

inline QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline void WriteAll(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The value of a key in [TfmMain], as the file holds it.
inline QString StoredValue(const QString& path, const QString& key)
{
    bool inSection = false;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : ReadAll(path).split(lineEnd)) {
        if (line.startsWith(QLatin1Char('[')))
            inSection = line.mid(1).section(QLatin1Char(']'), 0, 0).compare(QStringLiteral("TfmMain"), Qt::CaseInsensitive) == 0;
        else if (inSection && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<missing>");
}
