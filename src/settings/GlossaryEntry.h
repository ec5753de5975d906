#pragma once

#include "settings/Decoded.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace quillorna {

// One vocabulary term: the form the user wants in the text and the variants under which
// the engines mishear it.
struct GlossaryEntry {
    QUuid id = QUuid::createUuid();
    QString canonical;
    QStringList aliases;

    friend bool operator==(const GlossaryEntry&, const GlossaryEntry&) = default;

    QJsonObject toJson() const;
    // Strict: every key is required with its JSON type.
    static Decoded<GlossaryEntry> fromJson(const QJsonValue& json);
};

size_t qHash(const GlossaryEntry& entry, size_t seed = 0) noexcept;

}  // namespace quillorna
