/*
 * Spreads font and icon loading over many turns of the event loop. The whole list of jobs is built
 * at once, but each job is a closure that loads nothing until it runs. A chain of zero timers then
 * takes one job per turn. The text a job draws is thrown away: what counts is that Qt keeps the
 * font and its glyphs cached.
 */
#include "ui/settings/SettingsWarmUp.h"

#include "settings/RawValueEnum.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsTab.h"
#include "ui/settings/SidebarButton.h"
#include "ui/settings/Symbols.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillorna {
namespace {

// The sizes and weights the settings pages set their text in, beside the desktop's own font.
const std::vector<std::pair<int, QFont::Weight>> textStyles {
    {10, QFont::Normal},
    {11, QFont::Normal},
    {12, QFont::Normal},
    {13, QFont::Normal},
    {13, QFont::Medium},
    {13, QFont::DemiBold},
    {13, QFont::Bold},
    {22, QFont::Bold},
};
const QString ordinaryText
    = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?()-\u2014\u2026&/'\"");

// Measures and draws ordinary text in the font: its engine is loaded, and the glyphs are
// rasterized as a window of the desktop's depth would draw them.
void loadFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(ordinaryText);
    // Each side is at least one pixel, because an image with an empty side is null and cannot be
    // painted on.
    QImage canvas(qMax(1, bounds.width()), qMax(1, metrics.height()), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(font);
    // The y position is the baseline: at 0 most of each letter would lie above the image and be
    // clipped away.
    painter.drawText(0, metrics.ascent(), ordinaryText);
}

std::vector<std::function<void()>> warmUpItems()
{
    std::vector<std::function<void()>> items;
    items.emplace_back([] { loadFont(QFont()); });
    for (const auto& [pixelSize, weight] : textStyles) {
        items.emplace_back([pixelSize = pixelSize, weight = weight] { loadFont(settingsFont(pixelSize, weight)); });
    }
    items.emplace_back([] { loadFont(settingsMonospaceFont(13)); });
    // Read once for all the symbols below; without a screen the ratio is 1.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal pixelRatio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        items.emplace_back(
            [tab, pixelRatio] { loadSymbol(settingsTabIcon(tab), SidebarButton::glyphSize, pixelRatio); });
    }
    // The engine banner, the model rows and the engine comparison, at the sizes they use.
    const std::vector<std::pair<QString, int>> pageSymbols {
        {QStringLiteral("checkmark.seal.fill"), 20},
        {QStringLiteral("exclamationmark.triangle.fill"), 20},
        {QStringLiteral("checkmark.circle.fill"), 13},
        {QStringLiteral("checkmark.circle.fill"), 14},
        {QStringLiteral("trash"), 13},
    };
    for (const auto& [symbol, size] : pageSymbols) {
        // The closure takes copies, since the local table is gone by the time the job runs.
        items.emplace_back([symbol = symbol, size = size, pixelRatio] { loadSymbol(symbol, size, pixelRatio); });
    }
    for (const EngineComparisonRow& row : engineComparison()) {
        items.emplace_back([symbol = row.symbol, pixelRatio] { loadSymbol(symbol, 16, pixelRatio); });
    }
    return items;
}

void runFrom(std::shared_ptr<std::vector<std::function<void()>>> items, std::size_t next, QPointer<QObject> context)
{
    // With three items, the calls for 0, 1 and 2 each run one, and the call for 3 returns without
    // setting another timer.
    if (!context || next >= items->size()) {
        return;
    }
    (*items)[next]();
    // A zero timer gives waiting events their turn before the next item, and Qt drops the call if
    // the context is destroyed first.
    QTimer::singleShot(0, context.data(), [items, next, context] { runFrom(items, next + 1, context); });
}

}  // namespace

void warmUpSettingsWindow(QObject* context)
{
    // The pending timer's closure shares ownership of the list, so the list is freed when the
    // chain ends or is dropped.
    auto items = std::make_shared<std::vector<std::function<void()>>>(warmUpItems());
    QTimer::singleShot(0, context, [items, context = QPointer<QObject>(context)] { runFrom(items, 0, context); });
}

}  // namespace quillorna
