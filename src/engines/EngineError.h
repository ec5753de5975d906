#pragma once

#include "platform/LocalizedError.h"

#include <QString>

namespace quillorna {

// Why an engine could not start: one of the kinds `KindType` lists, with the sentence
// `describe` gives it.
template <typename KindType, QString (*describe)(KindType)> class EngineError : public platform::LocalizedError
{
public:
    using Kind = KindType;

    explicit EngineError(Kind kind)
        : LocalizedError(describe(kind))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    static QString description(Kind kind) { return describe(kind); }

private:
    Kind m_kind;
};

}  // namespace quillorna
