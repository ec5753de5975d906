#pragma once

#include <QString>

namespace platform {

// Tells the user that the desktop does not let us paste into other applications, and what
// to change. Shown in place of a system permission dialog, which this desktop lacks.
class TrustPrompt
{
public:
    virtual ~TrustPrompt() = default;

    virtual void request(const QString& whatIsMissing) = 0;

    static TrustPrompt& shared();
};

}  // namespace platform
