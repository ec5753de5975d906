/*
 * Supplies the default readings for clipboards that do not read in the background. The contents
 * are fetched in full on the calling thread, then wrapped in a reading that is already over.
 */
#include "platform/Clipboard.h"

namespace platform {
namespace {

class FinishedReading : public ClipboardReading
{
public:
    explicit FinishedReading(ClipboardContents contents)
        : m_contents(std::move(contents))
    {
    }
    std::optional<ClipboardContents> waitForContents(std::chrono::milliseconds) override { return m_contents; }
    ClipboardContents arrivedSoFar() const override { return m_contents; }
    // The reading is over, so the answer is yes without waiting, and the calls below have nothing
    // to act on.
    bool stopAsking(std::chrono::milliseconds) override { return true; }
    void holdBack() override { }
    void resume() override { }
    void cancel() override { }

private:
    ClipboardContents m_contents;
};

}  // namespace

std::shared_ptr<ClipboardReading> Clipboard::startReadingContents()
{
    return std::make_shared<FinishedReading>(contents());
}

std::shared_ptr<ClipboardReading> Clipboard::startReadingSelection()
{
    return std::make_shared<FinishedReading>(selectionContents());
}

std::optional<QByteArray> ClipboardContents::data(const QString& format) const
{
    // The first entry wins if a format is listed twice; a format present with no bytes gives an
    // empty array, not nothing.
    for (const auto& [name, bytes] : formats) {
        if (name == format) {
            return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace platform
