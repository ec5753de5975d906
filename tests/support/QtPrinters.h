/*
 * Prints Qt strings and string lists in quotes for GoogleTest.
 */
#pragma once

// Readable failure messages for Qt strings in GoogleTest assertions.

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must share QString's
// namespace.
QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[';
    for (qsizetype index = 0; index < list.size(); ++index) {
        *out << (index ? ", " : "") << '"' << list.at(index).toStdString() << '"';
    }
    *out << ']';
}

QT_END_NAMESPACE
