/*
 * Works out what one key row and its editor show from the provider's fixed facts, the key model
 * got for that provider, and the row's own editor and service fields. The texts, badges and states
 * are not stored: the getters derive them at each call, and changed() tells listeners to read them
 * again. Asking Ollama, saving and removing take time, so their answers come back later through
 * QCoro::connect with this object as context.
 */
#include "ui/settings/APIKeyRowModel.h"

#include "platform/KeyStore.h"

#include <qcoro/qcorotask.h>

namespace quillorna {

using Entry = KeychainProvider::Entry;

APIKeyRowModel::APIKeyRowModel(KeychainProvider provider, std::optional<QString> nameOverride, QObject* parent)
    : QObject(parent)
    , m_provider(provider)
    , m_key(KeyEntryModel::of(provider))
    , m_nameOverride(std::move(nameOverride))
{
    // A model that already knows its key is not asked again, so a further row for the same key
    // starts no extra read.
    if (!m_key->isKnown()) {
        m_key->reload();
    }
    // Connected after the reload: whatever that emits at once is not passed on, and nobody can
    // listen to this object before its constructor ends.
    connect(m_key.get(), &KeyEntryModel::changed, this, &APIKeyRowModel::changed);
}

QString APIKeyRowModel::name() const
{
    return m_nameOverride.value_or(m_provider.displayName());
}

APIKeyRowModel::KeyState APIKeyRowModel::keyState() const
{
    if (!m_provider.needsKey()) {
        return KeyState::keyless;
    }
    // The order matters: hasKey() is asked last, because while the keyring is silent or still
    // being read its answer would show an unread key as a missing one.
    if (m_key->keyringSilent()) {
        return KeyState::keyringSilent;
    }
    if (m_key->awaitsAnswer()) {
        return KeyState::reading;
    }
    return m_key->hasKey() ? KeyState::keyPresent : KeyState::noKey;
}

QString APIKeyRowModel::statusLine() const
{
    // These two entries return before the key's model is looked at, so the keyring's state does
    // not reach their line.
    switch (m_provider.entry()) {
    case Entry::appleTranslate:
        return QStringLiteral("Linux has no on-device translation");
    case Entry::ollama:
        if (!m_serviceAnswer) {
            return QStringLiteral("Checking\u2026");
        }
        return m_serviceAnswer->isRunning ? QStringLiteral("Running locally") : m_serviceAnswer->reason;
    default:
        break;
    }
    // The keyring's own message goes before both the reading text and the masked key.
    if (const std::optional<QString> silent = m_key->keyringStatus()) {
        return *silent;
    }
    if (keyState() == KeyState::reading) {
        return QStringLiteral("Reading the keyring\u2026");
    }
    return m_key->maskedKey().value_or(QStringLiteral("\u2014 not configured \u2014"));
}

std::optional<APIKeyRowModel::Badge> APIKeyRowModel::fixedBadge() const
{
    switch (m_provider.entry()) {
    case Entry::ollama:
        if (!m_serviceAnswer) {
            return Badge {StatusBadge::Status::unknown, QStringLiteral("Checking")};
        }
        // Reads the same answer as statusLine(), so the two agree: when the service is not
        // running, the badge says "Not running" and the line gives the reason.
        return m_serviceAnswer->isRunning ? Badge {StatusBadge::Status::configured, QStringLiteral("Ready")}
                                          : Badge {StatusBadge::Status::error, QStringLiteral("Not running")};
    case Entry::appleTranslate:
        // This desktop has no on-device translation to be ready.
        return Badge {StatusBadge::Status::missing, KeychainProvider::systemTranslationUnavailableText()};
    default:
        return std::nullopt;
    }
}

std::optional<APIKeyRowModel::Badge> APIKeyRowModel::testBadge() const
{
    // A failed write hides any test result, which is looked at only when there is no such failure.
    if (const std::optional<QString>& failure = m_key->writeFailure()) {
        return Badge {StatusBadge::Status::error, *failure};
    }
    const std::optional<KeychainProvider::TestOutcome>& result = m_key->testResult();
    if (!result) {
        return std::nullopt;
    }
    return Badge {result->isSuccess() ? StatusBadge::Status::configured : StatusBadge::Status::error, result->message};
}

bool APIKeyRowModel::canSave() const
{
    // Judged on the trimmed text, so input that trims to nothing cannot be saved.
    return !m_isSaving && !platform::trimmedKey(m_editorKey).isEmpty();
}

QString APIKeyRowModel::editorTitle() const
{
    return QStringLiteral("Add %1 key").arg(m_provider.displayName());
}

std::optional<QString> APIKeyRowModel::storageNote() const
{
    if (m_saveError || m_key->keyringUnreachable()) {
        return std::nullopt;
    }
    return QStringLiteral("Stored securely in your desktop's keyring.");
}

void APIKeyRowModel::refresh()
{
    ++m_refreshTrigger;
    // A refresh while a question is out asks no second one. The previous answer stays until the
    // new one comes, so the row does not fall back to "Checking".
    if (m_provider.entry() == Entry::ollama && !m_isAskingService) {
        m_isAskingService = true;
        // The answer comes on its own; when this row is gone by then, nothing is written.
        QCoro::connect(m_provider.probeOllama(), this, [this](const OllamaStatus& answer) {
            m_serviceAnswer = answer;
            // Cleared before changed(), so that a listener calling refresh() from there can ask
            // again.
            m_isAskingService = false;
            emit changed();
        });
    }
    // Tells every row of the same key.
    m_key->reload();
}

void APIKeyRowModel::addKey()
{
    m_editorKey.clear();
    m_saveError.reset();
    m_isEditing = true;
    emit changed();
}

void APIKeyRowModel::test()
{
    m_key->test();
}

void APIKeyRowModel::remove()
{
    // What the keyring answers shows through the key's model: gone, or still stored with
    // the reason.
    QCoro::connect(m_key->remove(), this, [](const platform::KeySaveResult&) {});
}

void APIKeyRowModel::setEditorKey(const QString& text)
{
    m_editorKey = text;
    // Dropping the refusal also brings storageNote() back, unless the keyring cannot be reached.
    m_saveError.reset();
    emit changed();
}

void APIKeyRowModel::toggleShowKey()
{
    m_showKey = !m_showKey;
    emit changed();
}

void APIKeyRowModel::save()
{
    // Checked here as well as by whoever enables the button: a second call during a save does
    // nothing.
    if (!canSave()) {
        return;
    }
    // Set before changed(), so listeners already read canSave() as false.
    m_isSaving = true;
    emit changed();
    QCoro::connect(m_key->save(m_editorKey), this, [this](const platform::KeySaveResult& result) {
        m_isSaving = false;
        if (!result.saved) {
            m_saveError = result.failureMessage;
            emit changed();
            return;
        }
        // Both flags are down before the signals go out: an editorClosed() that follows as the
        // editor goes away finds nothing to do and emits nothing more.
        m_isEditing = false;
        m_showKey = false;
        emit changed();
        emit saved();
    });
}

void APIKeyRowModel::cancel()
{
    editorClosed();
}

void APIKeyRowModel::editorClosed()
{
    // Makes closing twice harmless: after cancel() has run, a second call for the same editor
    // returns here.
    if (!m_isEditing && !m_showKey) {
        return;
    }
    m_isEditing = false;
    m_showKey = false;
    m_saveError.reset();
    emit changed();
}

}  // namespace quillorna
