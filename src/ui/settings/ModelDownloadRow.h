#pragma once

#include "ui/settings/ModelDownloadState.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quillorna {

class BusySpinner;

// What a row's buttons act on: the model's label without its size, after its family when the
// label does not start with it ("Whisper" and "Small (466MB)" make "Whisper Small").
QString modelSubject(const QString& family, const QString& label);

// One on-device model in a download section: its label over its description on the left;
// on the right "Ready" with the size and a delete button, the running download with its
// elapsed time and a Cancel button, or a Download button; a red line under it for what
// went wrong. Every engine's rows are this one widget.
class ModelDownloadRow : public QWidget
{
    Q_OBJECT

public:
    // The pieces, for tests.
    struct Parts {
        QWidget* ready = nullptr;
        QLabel* readyText = nullptr;
        QPushButton* deleteButton = nullptr;
        QWidget* progress = nullptr;
        BusySpinner* spinner = nullptr;
        QLabel* elapsed = nullptr;
        QPushButton* download = nullptr;
        QLabel* error = nullptr;
        // Beside the running download.
        QPushButton* cancel = nullptr;
    };

    // What the row shows; the texts are only read in the state that shows them.
    struct Look {
        DownloadRowState state = DownloadRowState::notDownloaded;
        QString readyText;
        QString elapsedText;
        // False while another on-device download runs.
        bool canDownload = true;
        std::optional<QString> error;
    };

    ModelDownloadRow(const QString& label, const QString& description, QWidget* parent = nullptr);

    const Parts& parts() const { return m_parts; }
    void setLook(const Look& look);
    // Names Download, Delete and Cancel for the model ("Download Whisper Small").
    void setSubject(const QString& subject);

signals:
    void downloadClicked();
    void deleteClicked();
    void cancelClicked();

private:
    // After a change of state, the keyboard focus that was on this row's Download or Cancel
    // stays on the row.
    void keepFocusInRow();

    QWidget* buildReady();
    QWidget* buildProgress();

    Parts m_parts;
};

}  // namespace quillorna
