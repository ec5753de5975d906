/*
 * Reads CPU time, memory and context switches of a process from /proc and turns the difference of
 * two samples into rates or rankings. sampleProcess() takes one snapshot, with totals for the
 * process and an entry for each thread by its id; the methods of ProcessSample compare a later
 * snapshot with an earlier one. Context switches stand for wake-ups. Processes and threads may end
 * during the reading, so files that cannot be opened are skipped.
 */
#include "support/ProcessSample.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

// The name and the CPU time (user and system) in a /proc stat file.
std::optional<ProcessSample::Thread> readStat(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray line = stat.readAll();
    // The first '(' and the last ')' enclose the name even when it holds parentheses itself: "7
    // (a) b) S" gives "a) b".
    const qsizetype nameStart = line.indexOf('(') + 1;
    const qsizetype nameEnd = line.lastIndexOf(')');
    // Skipping ") " makes the process state field 0, so fields 11 and 12 are the user and system
    // time. At 100 ticks a second, 250 and 50 ticks give 3.0 seconds.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return ProcessSample::Thread {QString::fromUtf8(line.mid(nameStart, nameEnd - nameStart)),
        (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / ticks};
}

}  // namespace

double ProcessSample::cpuMsPerSecondSince(const ProcessSample& earlier, double seconds) const
{
    // 0.05 s of CPU time over 10 seconds gives 5 ms per second. `seconds` must not be zero.
    return (cpuSeconds - earlier.cpuSeconds) * 1000.0 / seconds;
}

double ProcessSample::wakeUpsPerSecondSince(const ProcessSample& earlier, double seconds) const
{
    // The total is summed over the threads present at each sample, so a thread that ended in
    // between takes its earlier count out of the difference.
    return double(contextSwitches - earlier.contextSwitches) / seconds;
}

double ProcessSample::voluntaryWakeUpsPerSecondSince(const ProcessSample& earlier, double seconds) const
{
    return double(voluntaryContextSwitches - earlier.voluntaryContextSwitches) / seconds;
}

IdleCost measureIdleCost(qint64 pid, std::chrono::seconds interval)
{
    const ProcessSample before = sampleProcess(pid);
    // Blocks the calling thread for the whole interval. The rates use this nominal length, not a
    // measured one.
    std::this_thread::sleep_for(interval);
    const ProcessSample after = sampleProcess(pid);
    const double seconds = double(interval.count());
    // The memory is that of the later sample, converted from KiB to MiB.
    return {after.cpuMsPerSecondSince(before, seconds), after.wakeUpsPerSecondSince(before, seconds),
        after.rssKiB / 1024.0};
}

double ProcessSample::cpuSecondsSince(const ProcessSample& earlier, const QString& name) const
{
    double seconds = 0;
    for (const auto& [id, thread] : threads) {
        if (thread.name != name) {
            continue;
        }
        const auto before = earlier.threads.find(id);
        // Threads that share the name are added up, and one that is new since the earlier sample
        // counts from zero. One going from 1.5 to 2.0 s and a new one with 0.3 s give 0.8 s.
        // Threads that have ended since are not in the sum.
        seconds += thread.cpuSeconds - (before == earlier.threads.end() ? 0 : before->second.cpuSeconds);
    }
    return seconds;
}

namespace {

// `count` selects the counter to compare, so the same ranking serves all context switches and the
// voluntary ones.
QStringList rankedByThreadName(const std::map<qint64, ProcessSample::Thread>& threads,
    const std::map<qint64, ProcessSample::Thread>& earlier, long ProcessSample::Thread::*count)
{
    std::map<QString, long> byName;
    for (const auto& [id, thread] : threads) {
        const auto before = earlier.find(id);
        byName[thread.name] += thread.*count - (before == earlier.end() ? 0 : before->second.*count);
    }
    // The map is ordered by name; pairs with the count first can be sorted by count.
    std::vector<std::pair<long, QString>> ranked;
    for (const auto& [name, count] : byName) {
        ranked.emplace_back(count, name);
    }
    // Highest count first; equal counts come in descending order of name.
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    QStringList lines;
    for (const auto& [count, name] : ranked) {
        lines.append(QStringLiteral("%1: %2").arg(name).arg(count));
    }
    return lines;
}

}  // namespace

QStringList ProcessSample::wakeUpsByThreadNameSince(const ProcessSample& earlier) const
{
    return rankedByThreadName(threads, earlier.threads, &Thread::contextSwitches);
}

QStringList ProcessSample::voluntaryWakeUpsByThreadNameSince(const ProcessSample& earlier) const
{
    return rankedByThreadName(threads, earlier.threads, &Thread::voluntaryContextSwitches);
}

ProcessSample sampleProcess(qint64 pid)
{
    ProcessSample result;
    if (const auto process = readStat(QStringLiteral("/proc/%1/stat").arg(pid))) {
        // The kernel's figure for the process includes threads that have already ended, so it can
        // exceed the sum over the threads listed below.
        result.cpuSeconds = process->cpuSeconds;
    }
    // Memory from the process, wake-ups from every thread of it.
    const QString taskFolder = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(taskFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        if (const auto stat = readStat(taskFolder + QStringLiteral("/%1/stat").arg(thread))) {
            // Entered before the status file is read, because the loop below adds the switch
            // counts to this entry.
            result.threads[thread.toLongLong()] = *stat;
        }
        QFile status(taskFolder + QStringLiteral("/%1/status").arg(thread));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            // Threads share their memory and each status file repeats the figure, so it is taken
            // only from the main thread, whose id equals the pid.
            if (line.startsWith("VmRSS:") && thread == QString::number(pid)) {
                result.rssKiB = parts.value(1).toLong();
            } else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
                // Both kinds go into the total: 40 voluntary and 3 nonvoluntary switches add 43
                // here and 40 to the voluntary count.
                result.contextSwitches += parts.value(1).toLong();
                const bool isVoluntary = line.startsWith("voluntary");
                if (isVoluntary) {
                    result.voluntaryContextSwitches += parts.value(1).toLong();
                }
                // There is no entry when the thread's stat file could not be read; its switches
                // then count only in the totals.
                if (const auto found = result.threads.find(thread.toLongLong()); found != result.threads.end()) {
                    found->second.contextSwitches += parts.value(1).toLong();
                    if (isVoluntary) {
                        found->second.voluntaryContextSwitches += parts.value(1).toLong();
                    }
                }
            }
        }
    }
    return result;
}

}  // namespace testing_support
