#pragma once

// A settings file in a folder of its own that each test starts empty:
// <scratch>/Quillorna/settings.json.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace platform_test {

class JsonFileUserDefaultsTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("Quillorna/settings.json")); }

    void writeFile(const QByteArray& contents) const
    {
        QDir().mkpath(folder.filePath("Quillorna"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    QByteArray fileContents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject fileJson() const { return QJsonDocument::fromJson(fileContents()).object(); }
    QStringList asideFiles() const
    {
        // Whatever was moved aside: a file, or a named pipe, a link or a folder that stood there.
        return QDir(folder.filePath("Quillorna"))
            .entryList(
                {"settings.json.unreadable-*"}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
};

}  // namespace platform_test
