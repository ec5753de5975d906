#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace testing_support {

// Collects the program's diagnostic lines for the lifetime of the object.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    // The lines that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const;
    bool contains(const QString& line) const { return lines().contains(line); }
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

}  // namespace testing_support
