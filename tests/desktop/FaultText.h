#pragma once

#include <QString>
#include <QWidget>

namespace testing_support {

// A text as a fault quotes it: on one line, cut to 60 characters.
inline QString shortText(const QString& text)
{
    const QString shown = text.simplified();
    return shown.size() > 60 ? shown.left(57) + QStringLiteral("...") : shown;
}

// A widget as a fault names it: its class and its text, or its accessible name.
inline QString describe(const QWidget* widget, const QString& text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), shortText(text));
}

}  // namespace testing_support
