/*
 * Keeps settings in memory as typed values and mirrors them to one JSON file that is replaced as a
 * whole. A change goes from setValue or remove to markChanged, which posts one event for the turn;
 * when that is handled, or earlier through synchronize, writePending has handToWriter serialize
 * all values and give the bytes to the writer, which answers through writeFinished on its own
 * thread. The threads share the maps and write flags under m_mutex, which is not recursive:
 * markChanged and handToWriter expect it held, writePending takes it itself. Loading happens in
 * the constructor, before the writer exists.
 */
#include "platform/linux/JsonFileUserDefaults.h"

#include "platform/Log.h"
#include "platform/XdgBaseFolders.h"
#include "platform/linux/BoundedFileRead.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace platform {
namespace {

constexpr auto dataTextKey = "data";
constexpr auto dataBase64Key = "base64";
constexpr int maxAsideAttempts = 1000;

// Receives the store's "write what is pending" event on the application's thread. The
// event goes with the lowest priority, behind every ordinary event already posted and
// those posted before it is handled: work a turn hands on to later turns of the event
// loop (a unit of work posted to the main thread) is saved with the turn's own writes.
class TurnEnd : public QObject
{
public:
    explicit TurnEnd(std::function<void()> write)
        : m_write(std::move(write))
    {
    }

    // The number is registered once per process, on first use, so the event markChanged posts and
    // the check in event() compare the same type.
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != eventType()) {
            return QObject::event(event);
        }
        m_write();
        return true;
    }

private:
    std::function<void()> m_write;
};

// Words for the log and for unreadableValue(). Of the kinds a JSON file can hold, fromJson refuses
// null and objects of another shape, so those two have words of their own.
QString kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QStringLiteral("an object that holds neither \"data\" nor \"base64\" text");
    default:
        return QStringLiteral("an unknown kind");
    }
}

// Invalid bytes decode to U+FFFD, which encodes to three other bytes, so the round trip differs: a
// lone 0xFF comes back as EF BF BD. Empty input counts as valid.
bool isValidUtf8(const QByteArray& bytes)
{
    QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == bytes;
}

QJsonValue toJson(const DefaultsValue& value)
{
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<qint64>(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    const auto& bytes = std::get<QByteArray>(value);
    // The settings' lists are JSON arrays: written nested, a person can read and edit them.
    QJsonParseError parseError;
    // An array is read back in compact form, not byte for byte: [1, 2] handed in comes back as
    // [1,2]. Empty bytes do not parse and end up as empty "data" text.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isArray()) {
        return document.array();
    }
    if (isValidUtf8(bytes)) {
        return QJsonObject {{dataTextKey, QString::fromUtf8(bytes)}};
    }
    return QJsonObject {{dataBase64Key, QString::fromLatin1(bytes.toBase64())}};
}

std::optional<DefaultsValue> fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        const double number = json.toDouble();
        // JSON has one number type, so whole numbers become integers: 3.0 gives the integer 3,
        // while 0.5 stays a double. The bound lies just under 2^53 (about 9.007e15), up to which a
        // double holds each whole number exactly, so the cast neither rounds nor overflows.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
        return number;
    }
    case QJsonValue::Array:
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // "data" wins when both keys hold text; a "data" that is not text falls through to
        // "base64".
        if (object.value(dataTextKey).isString()) {
            return object.value(dataTextKey).toString().toUtf8();
        }
        if (object.value(dataBase64Key).isString()) {
            return QByteArray::fromBase64(object.value(dataBase64Key).toString().toLatin1());
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// "<start><YYYYMMDD-HHMMSS>" for the first attempt, with "-2", "-3", … after it for the next.
QString asideName(const QString& start, int attempt)
{
    const QString first = start + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return attempt == 1 ? first : first + QStringLiteral("-%1").arg(attempt);
}

// Why no file could be made in `folder`, or made with it (the folder and the ones above it
// that are missing); nothing when it can.
std::optional<QString> whyFolderCannotBeWritten(const QString& folder)
{
    // Climbs to the nearest path that exists: with ~/.config there but ~/.config/Quillorna
    // missing, it is ~/.config that must allow a new entry. The root is its own parent, which ends
    // the loop.
    QString existing = folder;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing) {
        existing = QFileInfo(existing).absolutePath();
    }
    if (!QFileInfo(existing).isDir()) {
        return QStringLiteral("%1 is not a folder").arg(existing);
    }
    // Making an entry in a folder takes both write and search permission on it.
    if (::access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0) {
        return QStringLiteral("%1: %2").arg(existing, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return std::nullopt;
}

}  // namespace

// m_writeCalls gets a copy, because the parameter itself is moved into the writer at the end.
// load() and the folder check run while m_writer is still null, so neither may mark a change or
// hand anything over.
JsonFileUserDefaults::JsonFileUserDefaults(QString filePath, FileWriteCalls writeCalls, WriteTiming timing)
    : m_filePath(std::move(filePath))
    , m_writeCalls(writeCalls)
    , m_turnEnd(std::make_unique<TurnEnd>([this] { writePending(); }))
{
    if (auto* application = QCoreApplication::instance()) {
        // Posted events are handled on the thread their receiver belongs to, so this brings
        // pending writes to the application's thread wherever the store was made. moveToThread has
        // to be called from the object's present thread, here the constructing one.
        m_turnEnd->moveToThread(application->thread());
        // A quit by the menu, Ctrl+C, a logout (SIGTERM) or a hang-up leaves the event loop
        // this way: what the last burst changed is on the disk before anything is torn down.
        QObject::connect(application, &QCoreApplication::aboutToQuit, m_turnEnd.get(), [this] {
            waitForWrites();
            logLostChanges();
        });
    }
    load();
    // Known at once, not only at the first change, which may be the end of the setup.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (const std::optional<QString> reason = whyFolderCannotBeWritten(folder)) {
        // Counts as a failure already reported: a first write that fails is logged but not
        // reported again. A write that succeeds clears the flag.
        m_lastWriteFailed = true;
        logLine(QStringLiteral("[Quillorna][settings] Could not write %1: %2").arg(m_filePath, *reason));
        reportTrouble({StorageTrouble::Kind::cannotWrite, folder, *reason});
    }
    m_writer = std::make_unique<CoalescedFileWriter>(m_filePath, std::move(writeCalls), timing,
        [this](const std::optional<QString>& failure) { writeFinished(failure); });
}

JsonFileUserDefaults::~JsonFileUserDefaults()
{
    // Has to come before the reset, since handing over a pending change needs the writer.
    writePending();
    // Writes what it holds and ends its thread while the store it reports to still stands.
    m_writer.reset();
    // With the writer gone, the outcome of its last write is in m_unsaved. If the loss was logged
    // at quit and no change was handed over since, m_lossLogged keeps this silent.
    logLostChanges();
}

QString JsonFileUserDefaults::standardFilePath()
{
    return xdgConfigHome() + QStringLiteral("/Quillorna/settings.json");
}

// A key whose value is in m_unreadable gives nothing here, just like an unknown key;
// unreadableValue() tells the two apart.
std::optional<DefaultsValue> JsonFileUserDefaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JsonFileUserDefaults::setValue(const QString& key, const DefaultsValue& value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = value;
    m_unreadable.erase(key);
    markChanged();
}

void JsonFileUserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    const bool erased = m_values.erase(key) > 0;
    // The erase stands first in the condition so that the short circuit cannot skip it. Removing a
    // key that is in neither map causes no write.
    if (m_unreadable.erase(key) > 0 || erased) {
        markChanged();
    }
}

void JsonFileUserDefaults::synchronize()
{
    // This clears m_pending, so an event already posted finds nothing left to do when it arrives.
    writePending();
    m_writer->writeSoon();
}

void JsonFileUserDefaults::waitForWrites()
{
    writePending();
    // Waits without m_mutex held: writeFinished takes it on the writer's thread, and waiting under
    // the lock would block both threads for good.
    m_writer->waitUntilWritten();
}

int JsonFileUserDefaults::fileWrites() const
{
    std::lock_guard lock(m_mutex);
    return m_fileWrites;
}

void JsonFileUserDefaults::markChanged()
{
    // One event covers the turn: of three setValue calls in a row the first posts it and the other
    // two return here, and handToWriter later takes the values as all three left them.
    if (m_pending) {
        return;
    }
    if (!QCoreApplication::instance()) {
        // No event loop will ever end this turn.
        handToWriter();
        m_writer->writeSoon();
        return;
    }
    m_pending = true;
    QCoreApplication::postEvent(m_turnEnd.get(), new QEvent(TurnEnd::eventType()), Qt::LowEventPriority);
}

void JsonFileUserDefaults::writePending()
{
    std::lock_guard lock(m_mutex);
    if (m_pending) {
        m_pending = false;
        handToWriter();
    }
}

// Takes no lock, as it runs in the constructor before the writer's thread can report back. A
// missing file is an ordinary first start: the store stays empty and nothing is reported.
void JsonFileUserDefaults::load()
{
    removeInterruptedReplacements(m_filePath);
    const auto read = readRegularFile(m_filePath, largestReadableFile);
    if (std::holds_alternative<NoFile>(read)) {
        return;
    }
    if (const auto* failure = std::get_if<FileReadFailure>(&read)) {
        if (failure->inWhatStandsThere) {
            moveUnreadableFileAside(failure->reason);
        } else {
            leaveUnreadFileAlone(failure->reason);
        }
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(std::get<QByteArray>(read), &parseError);
    // A file of zero bytes fails to parse as well, so it is moved aside, not taken for empty
    // settings.
    if (parseError.error != QJsonParseError::NoError) {
        moveUnreadableFileAside(parseError.errorString());
        return;
    }
    if (!document.isObject()) {
        moveUnreadableFileAside(QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject root = document.object();
    for (auto entry = root.begin(); entry != root.end(); ++entry) {
        if (auto value = fromJson(entry.value())) {
            m_values.emplace(entry.key(), std::move(*value));
        } else {
            // A key goes into one map or the other, never both; setValue keeps this up by erasing
            // the key here when it assigns a value.
            m_unreadable.emplace(entry.key(), entry.value());
            logLine(QStringLiteral("[Quillorna][settings] The value of \"%1\" is of a kind the settings cannot read "
                                   "(%2); it stays in the file as it is until it is set again")
                        .arg(entry.key(), kindName(entry.value())));
        }
    }
}

void JsonFileUserDefaults::moveUnreadableFileAside(const QString& reason)
{
    // Never replaces an earlier copy: two unreadable files within one second get two names.
    QString asidePath;
    bool moved = false;
    for (int attempt = 1; attempt <= maxAsideAttempts; ++attempt) {
        const QString candidate = asideName(m_filePath + QStringLiteral(".unreadable-"), attempt);
        if (!QFile::exists(candidate)) {
            asidePath = candidate;
            // QFile::rename does not overwrite, so a file that takes the name after the check is
            // kept. The loop ends here whether or not the rename worked; only a taken name leads
            // to another attempt.
            moved = QFile::rename(m_filePath, asidePath);
            break;
        }
    }
    logLine(
        QStringLiteral(
            "[Quillorna][settings] Settings file %1 could not be read (%2); %3, starting with empty settings")
            .arg(m_filePath, reason,
                moved ? QStringLiteral("moved aside to ") + asidePath : QStringLiteral("it could not be moved aside")));
    if (moved) {
        reportTrouble({StorageTrouble::Kind::setAside, asidePath, reason});
    } else {
        reportTrouble({StorageTrouble::Kind::unreadable, m_filePath, reason});
    }
}

std::optional<QString> JsonFileUserDefaults::unreadableValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_unreadable.find(key);
    if (found == m_unreadable.end()) {
        return std::nullopt;
    }
    return kindName(found->second);
}

// Returns a path on success, a failure text when no copy could be made, and neither when the key
// has no value at all. The lock covers only taking the value, so other threads are not held up by
// the disk.
ValueCopy JsonFileUserDefaults::keepCopyOfValue(const QString& key)
{
    QJsonValue stored;
    {
        std::lock_guard lock(m_mutex);
        if (const auto unreadable = m_unreadable.find(key); unreadable != m_unreadable.end()) {
            stored = unreadable->second;
        } else if (const auto readable = m_values.find(key); readable != m_values.end()) {
            stored = toJson(readable->second);
        } else {
            return {};
        }
    }
    // The key with its value, as the settings file held them: a person can move it back.
    const QByteArray contents = QJsonDocument(QJsonObject {{key, stored}}).toJson(QJsonDocument::Indented);
    QString failure;
    for (int attempt = 1; attempt <= maxAsideAttempts; ++attempt) {
        const QString candidate = asideName(m_filePath + QStringLiteral(".%1-unreadable-").arg(key), attempt);
        // exists() follows links and says no for one that leads nowhere, but writeNewFile refuses
        // a name where any link stands, so such a name has to be passed over too.
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink()) {
            continue;
        }
        const std::optional<QString> written = writeNewFile(candidate, contents, m_writeCalls);
        if (!written) {
            return {.path = candidate};
        }
        failure = *written;
        break;
    }
    // The text is still empty only when all 1000 names were taken; a write that failed has left
    // its own reason.
    return {.failure = failure.isEmpty() ? QStringLiteral("no free name beside %1").arg(m_filePath) : failure};
}

void JsonFileUserDefaults::leaveUnreadFileAlone(const QString& reason)
{
    // Setting it aside, or writing the next change over it, would lose settings that the
    // next start, with the system's trouble gone, reads as they are.
    m_leftUnread = reason;
    logLine(QStringLiteral("[Quillorna][settings] Settings file %1 could not be read (%2); it is left as it is and "
                           "not written to until the next start, starting with empty settings")
                .arg(m_filePath, reason));
    reportTrouble({StorageTrouble::Kind::leftUnread, m_filePath, reason});
}

void JsonFileUserDefaults::logLostChanges()
{
    std::optional<QString> unsaved;
    {
        std::lock_guard lock(m_mutex);
        if (m_lossLogged) {
            return;
        }
        unsaved = m_unsaved;
        m_lossLogged = unsaved.has_value();
    }
    if (unsaved) {
        logLine(
            QStringLiteral("[Quillorna][settings] Changes not written to %1 are lost: %2").arg(m_filePath, *unsaved));
    }
}

void JsonFileUserDefaults::handToWriter()
{
    // A new change can be a new loss: one made after the quit handler has logged is named again by
    // the destructor.
    m_lossLogged = false;
    if (m_leftUnread) {
        // No write follows, so writeFinished will not record an outcome; the reason is set here
        // for logLostChanges to find.
        m_unsaved
            = QStringLiteral("the file could not be read at the start (%1) and is not written over").arg(*m_leftUnread);
        return;
    }
    QJsonObject root;
    // The file is built anew from both maps, so leaving these out would delete the values the
    // store could not read.
    for (const auto& [key, value] : m_unreadable) {
        root.insert(key, value);
    }
    for (const auto& [key, value] : m_values) {
        root.insert(key, toJson(value));
    }
    // Runs with m_mutex held, which writeFinished also takes, so hand() must not wait for a write
    // to end.
    m_writer->hand(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

void JsonFileUserDefaults::writeFinished(const std::optional<QString>& failure)
{
    bool firstFailure = false;
    {
        std::lock_guard lock(m_mutex);
        m_unsaved = failure;
        if (!failure) {
            m_lastWriteFailed = false;
            ++m_fileWrites;
            return;
        }
        // Every later change fails the same way; the user hears of it once.
        firstFailure = !std::exchange(m_lastWriteFailed, true);
    }
    logLine(QStringLiteral("[Quillorna][settings] Could not write %1: %2").arg(m_filePath, *failure));
    // Reported after the lock is released, so that whatever the report leads to on this thread can
    // still call value() or setValue().
    if (firstFailure) {
        reportTrouble({StorageTrouble::Kind::cannotWrite, QFileInfo(m_filePath).absolutePath(), *failure});
    }
}

}  // namespace platform
