/*
 * Tells the user what is missing through one reused, non-modal message box, or through the log
 * when no widget could be seen.
 */
#include "platform/linux/MessageBoxTrustPrompt.h"

#include "platform/Log.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

MessageBoxTrustPrompt::~MessageBoxTrustPrompt()
{
    delete m_box.data();
}

void MessageBoxTrustPrompt::request(const QString& whatIsMissing)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QGuiApplication::platformName() == u"offscreen") {
        // Nobody would see a window.
        logLine(QStringLiteral("[Quillorna] ") + whatIsMissing);
        return;
    }
    if (!m_box) {
        m_box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Quillorna cannot paste"), whatIsMissing, QMessageBox::Ok);
        // Closing the box deletes it, which clears the QPointer, so the next request builds a new
        // box instead of touching a dead one.
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setModal(false);
    } else {
        m_box->setText(whatIsMissing);
    }
    m_box->show();
    m_box->raise();
}

}  // namespace platform
