#pragma once

#include "platform/LocalizedError.h"

namespace quillorna {

// Why an on-device dictation could not start; `Texts` gives each engine's own sentences
// (static modelNotLoaded() and micPermissionDenied()).
template <typename Texts> class OnDeviceEngineError : public platform::LocalizedError
{
public:
    enum class Kind { modelNotLoaded, micPermissionDenied };

    explicit OnDeviceEngineError(Kind kind)
        : LocalizedError(description(kind))
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    static QString description(Kind kind)
    {
        return kind == Kind::modelNotLoaded ? Texts::modelNotLoaded() : Texts::micPermissionDenied();
    }

private:
    Kind m_kind;
};

}  // namespace quillorna
