/*
 * Joins one shared key model to a page's own typed text and to one key check at a time. News from
 * the shared model comes in through keyChanged, which fills the field at most once and passes the
 * signal on. save and test only start work; their callbacks set the outcome later and emit again.
 * Since test takes the stored key first, a newly typed key is checked only while none is stored.
 */
#include "ui/settings/CloudKeyBlockModel.h"

#include "pipeline/KeyCheck.h"
#include "platform/KeyStore.h"
#include "ui/settings/KeyCheckLine.h"

#include <qcoro/qcorotask.h>

namespace quillorna {

CloudKeyBlockModel::CloudKeyBlockModel(const KeychainProvider& key, KeyCheckRequest check, QObject* parent)
    : QObject(parent)
    , m_key(KeyEntryModel::of(key))
    , m_check(std::move(check))
{
    connect(m_key.get(), &KeyEntryModel::changed, this, &CloudKeyBlockModel::keyChanged);
    // The shared model may know its key already, so the field is filled now rather than at its
    // next signal.
    keyChanged();
    reload();
}

void CloudKeyBlockModel::reload()
{
    m_key->reload();
}

std::optional<QString> CloudKeyBlockModel::testStatus() const
{
    if (!m_testStatus && !m_testing) {
        if (const std::optional<QString> silent = m_key->keyringStatus()) {
            return QStringLiteral("✗ ") + *silent;
        }
    }
    return m_testStatus;
}

void CloudKeyBlockModel::keyChanged()
{
    // m_filled is set even when the user typed first, so no later reading or save elsewhere
    // overwrites the field.
    if (m_key->isKnown() && !m_filled) {
        m_filled = true;
        if (!m_typed) {
            m_keyInput = storedKey().value_or(QString());
        }
    }
    emit changed();
}

void CloudKeyBlockModel::setKeyInput(const QString& text)
{
    m_keyInput = text;
    m_typed = true;
    emit changed();
}

QString CloudKeyBlockModel::testKey() const
{
    return storedKey().value_or(m_keyInput);
}

bool CloudKeyBlockModel::canTest() const
{
    return isStoredKeyKnown() && !m_testing && !testKey().isEmpty();
}

void CloudKeyBlockModel::save()
{
    QCoro::connect(m_key->save(m_keyInput), this, [this](const platform::KeySaveResult& result) {
        m_testStatus
            = result.saved ? std::nullopt : std::optional<QString>(QStringLiteral("✗ ") + result.failureMessage);
        emit changed();
    });
}

void CloudKeyBlockModel::test()
{
    // Trimmed here but not in canTest: a text of blanks passes there and stops at the empty check
    // below.
    const QString key = platform::trimmedKey(testKey());
    if (!isStoredKeyKnown() || key.isEmpty() || m_testing) {
        return;
    }
    // A key that may not go into a header is never sent.
    if (const auto refusal = platform::keyRefusal(key)) {
        m_testStatus = QStringLiteral("✗ ") + *refusal;
        emit changed();
        return;
    }
    // Set before the check starts and cleared in its callback, so a second press meanwhile returns
    // early.
    m_testing = true;
    m_testStatus.reset();
    emit changed();
    // The check runs on its own; when the page is gone by the time it ends, nothing is written.
    QCoro::connect(
        checkKey(m_key->provider().services().network, m_check.url, m_check.headerName, m_check.valuePrefix, key), this,
        [this](const KeyCheckAnswer& answer) {
            m_testStatus = keyCheckLine(answer);
            m_testing = false;
            emit changed();
        });
}

}  // namespace quillorna
