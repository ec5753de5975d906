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

// What a caught exception says, for a status or a log line (a LocalizedError's what() is
// its description); `fallback` for one that is no std::exception.
inline QString describeException(
    const std::exception_ptr& error, const QString& fallback = QStringLiteral("unknown error"))
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return fallback;
    }
}

}  // namespace platform
