#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace quillorna {

// A stored or typed key as it may go into a request header (trimmed), or why it may not:
// "No key configured" for a missing or blank key, the key store's sentence for a key
// with a line break or another control character.
struct HeaderKey {
    QString key;
    std::optional<QString> refusal;
};
HeaderKey headerKey(const std::optional<QString>& key);

QString noKeyConfiguredMessage();

// What checking a key against a service came back with: the status of the answer (-1
// when the answer was not HTTP), or, when nothing was answered, why: the network's
// description of the failure, or the reason the key was not sent at all.
struct KeyCheckAnswer {
    int status = -1;
    std::optional<QString> failure;
};

// One GET of `url` with the header `headerName: valuePrefix + key`, a 60 s time-out and
// no body; the answer's body is not read. An unusable key (see headerKey) is not sent.
QCoro::Task<KeyCheckAnswer> checkKey(
    QNetworkAccessManager& network, QUrl url, QByteArray headerName, QString valuePrefix, std::optional<QString> key);

}  // namespace quillorna
