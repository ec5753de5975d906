#pragma once

#include "platform/LocalizedError.h"

namespace quillorna {

// A language-model request that reached the service and failed there or in its answer.
// Failures of the network itself are TransportError, not this.
class LLMError : public platform::LocalizedError
{
public:
    enum class Kind { networkError, apiError, parseError, emptyReply, unusableKey };

    // "Network error: " and the message.
    static LLMError networkError(const QString& message)
    {
        return LLMError(Kind::networkError, QStringLiteral("Network error: ") + message);
    }
    // The description shows the status only: the body may quote what was sent.
    static LLMError apiError(int status, QString body)
    {
        LLMError error(Kind::apiError, QStringLiteral("API error (HTTP %1)").arg(status));
        error.m_status = status;
        error.m_body = std::move(body);
        return error;
    }
    static LLMError parseError() { return LLMError(Kind::parseError, QStringLiteral("Failed to parse LLM response")); }
    // An answer without text would replace the dictation with nothing.
    static LLMError emptyReply()
    {
        return LLMError(Kind::emptyReply, QStringLiteral("The language model returned an empty reply"));
    }

    // A key check that sent nothing: no key, or one that cannot go into a header.
    static LLMError unusableKey(const QString& description) { return LLMError(Kind::unusableKey, description); }

    Kind kind() const { return m_kind; }
    // The HTTP status and the body of an apiError.
    int status() const { return m_status; }
    const QString& body() const { return m_body; }

private:
    LLMError(Kind kind, QString description)
        : LocalizedError(std::move(description))
        , m_kind(kind)
    {
    }

    Kind m_kind;
    int m_status = 0;
    QString m_body;
};

}  // namespace quillorna
