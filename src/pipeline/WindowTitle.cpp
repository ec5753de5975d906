/*
 * One copy is edited step by step, the longer Teams suffix first: removing the shorter one first
 * would leave " - Chat" behind.
 */
#include "pipeline/WindowTitle.h"

namespace quillorna {

QString cleanedWindowTitle(const QString& title)
{
    QString cleaned = title;
    cleaned.remove(QStringLiteral(" - Chat | Microsoft Teams"));
    cleaned.remove(QStringLiteral(" | Microsoft Teams"));
    cleaned.replace(QStringLiteral(" — "), QStringLiteral(" - "));
    return cleaned.trimmed();
}

}  // namespace quillorna
