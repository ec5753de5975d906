#pragma once

#include "pipeline/KeyCheck.h"

#include <QString>

namespace quillorna {

// How the engine page's key blocks and the DeepL section word the answer to a key check:
// "✓ Key valid" for status 200, "✗ Invalid key (HTTP n)" for any other status, and
// "✗ Network error: …" when nothing was answered.
QString keyCheckLine(const KeyCheckAnswer& answer);
bool isKeyCheckSuccess(const QString& line);

}  // namespace quillorna
