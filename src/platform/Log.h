#pragma once

#include <QString>

#include <functional>

namespace platform {

// Diagnostic lines go to standard output, one line each, exactly as given.
// Safe to call from any thread.
void logLine(const QString& line);

// Makes standard output line-buffered so that each diagnostic line appears at once,
// also when the output is a pipe.
void makeStandardOutputLineBuffered();

// Replaces where diagnostic lines go; an empty function restores standard output.
// Returns the sink that was installed before.
using LogSink = std::function<void(const QString& line)>;
LogSink setLogSink(LogSink sink);

// A line for the system log (syslog), for the few events an administrator may look for.
void systemLogLine(const QString& line);
// Replaces where system-log lines go; an empty function restores syslog.
LogSink setSystemLogSink(LogSink sink);

}  // namespace platform
