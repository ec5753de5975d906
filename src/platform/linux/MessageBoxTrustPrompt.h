#pragma once

#include "platform/TrustPrompt.h"

#include <QPointer>

class QMessageBox;

namespace platform {

// A message box that says what is missing; one at a time, raised again when asked again.
class MessageBoxTrustPrompt : public TrustPrompt
{
public:
    ~MessageBoxTrustPrompt() override;

    void request(const QString& whatIsMissing) override;

private:
    QPointer<QMessageBox> m_box;
};

}  // namespace platform
