#pragma once

#include <QString>

#include <exception>
#include <map>
#include <optional>

namespace quillorna {

struct ModelFolderPlace;

// What a download row of an on-device model shows, decided afresh at every redraw in this
// order: the model is on disk; the running download is this model's; a folder of the model
// is on disk that is not the whole model (it can be downloaded again or deleted); neither.
enum class DownloadRowState { ready, downloading, damaged, notDownloaded };

// What the disk holds of one model variant, read away from the main thread (a folder of
// thousands of files takes a while to measure).
struct ModelFolderLook {
    // Every file the model needs is there.
    bool complete = false;
    // Something is at the model folder's place.
    bool present = false;
    // The folder's size on disk ("734 MB"); none without a folder.
    std::optional<QString> sizeText;
};

// What the disk holds at `place` now; reads the disk only, on any thread.
ModelFolderLook lookAtFolder(const ModelFolderPlace& place);

// The row's state by the order above: whether the model counts as on disk, whether the
// running download is its own, and whether something is at its folder's place.
DownloadRowState downloadRowState(bool downloaded, bool downloading, bool folderPresent);

// "Ready (734 MB)", or "Ready" when the model's folder could not be measured.
QString readyLabelText(const std::optional<QString>& sizeText);
// "Elapsed: 1m 2s".
QString elapsedLabelText(double seconds);

// The red line of a download that ended with `error`; none when the user cancelled it, as
// a cancelled row simply offers its download again.
std::optional<QString> downloadErrorLine(std::exception_ptr error);

// The red lines of download rows: why the last attempt of each row failed.
template <typename Row> class DownloadErrors
{
public:
    std::optional<QString> of(const Row& row) const
    {
        const auto found = m_lines.find(row);
        return found == m_lines.end() ? std::nullopt : std::optional<QString>(found->second);
    }

    // Sets or clears the row's line; whether that changed anything.
    bool set(const Row& row, const std::optional<QString>& line)
    {
        if (of(row) == line) {
            return false;
        }
        if (line) {
            m_lines[row] = *line;
        } else {
            m_lines.erase(row);
        }
        return true;
    }

private:
    std::map<Row, QString> m_lines;
};

}  // namespace quillorna
