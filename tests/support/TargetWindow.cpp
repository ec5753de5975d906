/*
 * Drives the target program over its standard streams: commands go out one per line, and reports
 * and replies come back the same way. All output passes through newLines(), which hands out each
 * complete line once and records the field text on the way. Waiting is built on waitUntil(), which
 * checks its condition again whenever output arrives. start() has to succeed before the commands
 * are of use.
 */
#include "support/TargetWindow.h"

#include "support/DesktopSession.h"

#include <QEventLoop>
#include <QTimer>

namespace testing_support {
namespace {

QString unescaped(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return result;
}

}  // namespace

// The class goes before the title because the program reads them as its arguments 1 and 2.
TargetWindow::TargetWindow(const DesktopSession& session, const QString& windowClass, const QString& title)
    : m_process(QStringLiteral(QUILLORNA_TEST_TARGET), QStringList {windowClass, title}, session.environment())
{
}

QStringList TargetWindow::newLines()
{
    m_pending += m_process.process().readAll();
    QStringList lines;
    // An unfinished line stays in m_pending for the next call: "TEXT a\nTEX" yields "TEXT a" and
    // keeps "TEX". Decoding whole lines also keeps a UTF-8 character split between two reads
    // intact.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line.startsWith(u"TEXT ")) {
            m_fieldText = unescaped(line.mid(5));
        } else if (line == u"TEXT") {
            m_fieldText.clear();
        }
        lines.append(line);
    }
    return lines;
}

bool TargetWindow::start()
{
    return m_process.start(
        [this] {
            for (const QString& line : newLines()) {
                if (line.startsWith(u"READY ")) {
                    m_windowId = line.mid(6).toUInt();
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60));
}

QString TargetWindow::fieldText()
{
    newLines();
    return m_fieldText;
}

bool TargetWindow::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // Output that has already arrived raises no further readyRead, so the condition is tested once
    // before waiting.
    if (done()) {
        return true;
    }
    // The event loop keeps running meanwhile: the other program may be asking this one for
    // the clipboard.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = QObject::connect(&m_process.process(), &QProcess::readyRead, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    deadline.start(timeout);
    loop.exec();
    QObject::disconnect(connection);
    return done();
}

std::optional<QString> TargetWindow::request(
    const QString& command, const QString& replyPrefix, std::chrono::milliseconds timeout)
{
    // Discards earlier lines so that an old reply with the same prefix is not taken for this one;
    // field text among them is still recorded.
    newLines();
    m_process.process().write((command + u'\n').toUtf8());
    std::optional<QString> reply;
    waitUntil(
        [&] {
            for (const QString& line : newLines()) {
                // The first match is kept, so the condition stays true when waitUntil() evaluates
                // it a last time with the lines already consumed.
                if (!reply && line.startsWith(replyPrefix)) {
                    reply = line.mid(replyPrefix.size()).trimmed();
                }
            }
            return reply.has_value();
        },
        timeout);
    return reply;
}

bool TargetWindow::waitForFieldText(const QString& text, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return fieldText() == text; }, timeout);
}

std::optional<QString> TargetWindow::clipboardText()
{
    const std::optional<QString> reply = request(QStringLiteral("clipboard-text"), QStringLiteral("CLIPBOARD-TEXT"));
    // No reply in time and a clipboard without text both give nothing, while empty text gives an
    // empty string.
    if (!reply || *reply == u"<none>") {
        return std::nullopt;
    }
    return unescaped(*reply);
}

QStringList TargetWindow::clipboardFormats()
{
    const std::optional<QString> reply
        = request(QStringLiteral("clipboard-formats"), QStringLiteral("CLIPBOARD-FORMATS"));
    return reply ? reply->split(u' ', Qt::SkipEmptyParts) : QStringList {};
}

bool TargetWindow::copyText(const QString& text)
{
    // The command ends at the first newline, so the text has to be a single line.
    return request(QStringLiteral("copy-text ") + text, QStringLiteral("COPIED")).has_value();
}

bool TargetWindow::copyImage()
{
    return request(QStringLiteral("copy-image"), QStringLiteral("COPIED")).has_value();
}

}  // namespace testing_support
