#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform {

// An error whose description is a complete sentence a person can act on. Asynchronous
// operations throw these; callers show the description as it stands.
class LocalizedError : public std::exception
{
public:
    explicit LocalizedError(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8())
    {
    }

    const QString& localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

}  // namespace platform
