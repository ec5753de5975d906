#include "ui/settings/CloudKeyBlockModel.h"

#include "pipeline/KeyCheck.h"
#include "platform/BackgroundWork.h"
#include "platform/KeyStore.h"

#include <QPointer>

namespace quillorna {
namespace {

QCoro::Task<> runCheck(QPointer<CloudKeyBlockModel> model, QNetworkAccessManager& network, KeyCheckRequest check,
    QString key, std::function<void(CloudKeyBlockModel&, QString)> finish)
{
    const KeyCheckAnswer answer = co_await checkKey(network, check.url, check.headerName, check.valuePrefix, key);
    if (!model) {
        co_return;
    }
    if (answer.failure) {
        finish(*model, QStringLiteral("✗ Network error: ") + *answer.failure);
    } else if (answer.status == 200) {
        finish(*model, QStringLiteral("✓ Key valid"));
    } else {
        finish(*model, QStringLiteral("✗ Invalid key (HTTP %1)").arg(answer.status));
    }
}

}  // namespace

CloudKeyBlockModel::CloudKeyBlockModel(
    CloudEngineKey key, KeyCheckRequest check, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_check(std::move(check))
    , m_network(network)
{
    reload();
}

void CloudKeyBlockModel::reload()
{
    // Only the latest reading counts: an earlier one may answer last.
    const int reading = ++m_readings;
    platform::startBackgroundWork<std::optional<QString>>(
        this, [key = m_key] { return key.load(); },
        [this, reading](std::optional<QString> stored) {
            if (reading != m_readings) {
                return;
            }
            if (!m_storedKeyKnown && !m_typed) {
                m_keyInput = stored.value_or(QString());
            }
            m_storedKey = std::move(stored);
            m_storedKeyKnown = true;
            emit changed();
        });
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
    return m_storedKeyKnown && !m_testing && !testKey().isEmpty();
}

void CloudKeyBlockModel::save()
{
    const QString key = platform::trimmedKey(m_keyInput);
    const platform::KeySaveResult result = m_key.save(key);
    m_testStatus = result.saved ? std::nullopt : std::optional<QString>(QStringLiteral("✗ ") + result.failureMessage);
    if (result.saved) {
        // What was written is what is stored now; a reading still under way is out of date.
        ++m_readings;
        m_storedKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
        m_storedKeyKnown = true;
    }
    emit changed();
}

void CloudKeyBlockModel::test()
{
    const QString key = platform::trimmedKey(testKey());
    if (!m_storedKeyKnown || key.isEmpty() || m_testing) {
        return;
    }
    // A key that may not go into a header is never sent.
    if (const auto refusal = platform::keyRefusal(key)) {
        m_testStatus = QStringLiteral("✗ ") + *refusal;
        emit changed();
        return;
    }
    m_testing = true;
    m_testStatus.reset();
    emit changed();
    runCheck(this, m_network, m_check, key, [](CloudKeyBlockModel& model, QString status) {
        model.m_testStatus = std::move(status);
        model.m_testing = false;
        emit model.changed();
    });
}

}  // namespace quillorna
