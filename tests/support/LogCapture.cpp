/*
 * Installs a sink in the platform log that appends each line to a list under a mutex. The
 * destructor puts an empty sink back, because the installed one holds this object's pointer.
 */
#include "support/LogCapture.h"

#include "platform/Log.h"

namespace testing_support {

LogCapture::LogCapture()
{
    platform::setLogSink([this](const QString& line) {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    platform::setLogSink({});
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList matching;
    // lines() returns a copy and releases the mutex.
    for (const QString& line : lines()) {
        if (line.startsWith(prefix)) {
            matching.append(line);
        }
    }
    return matching;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

}  // namespace testing_support
