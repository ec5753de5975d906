/*
 * Words the answer to a key check as one line whose leading mark also carries the verdict, which
 * isKeyCheckSuccess() reads back.
 */
#include "ui/settings/KeyCheckLine.h"

namespace quillorna {

QString keyCheckLine(const KeyCheckAnswer& answer)
{
    // With a failure set, the status is not looked at.
    if (answer.failure) {
        return QStringLiteral("✗ Network error: ") + *answer.failure;
    }
    if (answer.status == 200) {
        return QStringLiteral("✓ Key valid");
    }
    return QStringLiteral("✗ Invalid key (HTTP %1)").arg(answer.status);
}

bool isKeyCheckSuccess(const QString& line)
{
    return line.startsWith(u'✓');
}

}  // namespace quillorna
