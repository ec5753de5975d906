/*
 * Keeps what was asked for in call order, so a test can read it back.
 */
#pragma once

#include "platform/TrustPrompt.h"

#include <QStringList>

namespace platform {

class ScriptedTrustPrompt : public TrustPrompt
{
public:
    // Shows nothing; repeated requests are kept as separate entries.
    void request(const QString& whatIsMissing) override { requests.append(whatIsMissing); }

    QStringList requests;
};

}  // namespace platform
