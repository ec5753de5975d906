#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {
namespace {

// Never destroyed: objects that go at the process's exit (the settings store, which names
// changes lost at quit) log after the statics made before them are gone.
std::mutex& sinkMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

LogSink& currentSink()
{
    static auto* sink = new LogSink;
    return *sink;
}

LogSink& currentSystemSink()
{
    static auto* sink = new LogSink;
    return *sink;
}

}  // namespace

void logLine(const QString& line)
{
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
}

void makeStandardOutputLineBuffered()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

void systemLogLine(const QString& line)
{
    std::lock_guard lock(sinkMutex());
    if (currentSystemSink()) {
        currentSystemSink()(line);
        return;
    }
    syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

LogSink setSystemLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSystemSink(), std::move(sink));
}

}  // namespace platform
