#pragma once

#include <QString>

#include <map>
#include <optional>

namespace quillorna {

// What a download row of an on-device model shows, decided afresh at every redraw in this
// order: the model is on disk; the running download is this model's; a folder of the model
// is on disk that is not the whole model (it can be downloaded again or deleted); neither.
enum class DownloadRowState { ready, downloading, damaged, notDownloaded };

// "Ready (734 MB)", or "Ready" when the model's folder could not be measured.
QString readyLabelText(const std::optional<QString>& sizeText);
// "Elapsed: 1m 2s".
QString elapsedLabelText(double seconds);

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
