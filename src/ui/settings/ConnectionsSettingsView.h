#pragma once

#include "ui/settings/KeychainProvider.h"

#include <QScrollArea>

namespace quillorna {

class APIKeyRow;

// The Connections page: every API key and provider in three cards (speech engines,
// language-model post-processing, translation), one key row per entry.
class ConnectionsSettingsView : public QScrollArea
{
    Q_OBJECT

public:
    explicit ConnectionsSettingsView(const KeyServices& services = KeyServices::shared(), QWidget* parent = nullptr);

    QList<APIKeyRow*> rows() const;
};

}  // namespace quillorna
