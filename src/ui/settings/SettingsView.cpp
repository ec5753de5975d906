#include "ui/settings/SettingsView.h"

#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SidebarButton.h"
#include "ui/settings/VersionLabel.h"

#include "settings/Palette.h"

#include "platform/ColourContrast.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// The sidebar sits a shade apart from the page: the window colour under the palette's
// surface tint.
class SidebarPane : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One opaque fill: a translucent one over the window colour would go through the
        // raster engine's fill threads.
        QPainter painter(this);
        painter.fillRect(rect(), platform::over(Palette::surfacePrimary(), palette().color(QPalette::Window)));
    }
};

QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    if (shape == QFrame::VLine) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

// What a tab shows until its page exists in this build.
QWidget* emptyPage(SettingsTab tab)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(rawValue(tab), page);
    title->setFont(settingsFont(22, QFont::Bold));
    layout->addWidget(title);
    layout->addStretch(1);
    return page;
}

}  // namespace

SettingsView::SettingsView(AppSettings& settings, SettingsTab selectedTab, SettingsPages pages, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_pages(std::move(pages))
    , m_selectedTab(selectedTab)
{
    setMinimumSize(minimumContentSize);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sidebar = buildSidebar();
    layout->addWidget(m_sidebar);
    layout->addWidget(divider(QFrame::VLine, this));

    m_detail = new QWidget(this);
    m_detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    layout->addWidget(m_detail, 1);

    showPage();
}

SettingsView::~SettingsView()
{
    // The window closes only after its own parts are gone. The page goes first, so what it
    // holds (a shortcut recording, say) ends with it instead of being taken for the user
    // turning to another window.
    delete m_page;
}

QWidget* SettingsView::buildSidebar()
{
    auto* sidebar = new SidebarPane(this);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Quillorna"), sidebar);
    name->setFont(settingsFont(13, QFont::Bold));
    auto* version = new QLabel(sidebarVersionLabel(), sidebar);
    version->setObjectName(QStringLiteral("sidebarVersion"));
    version->setFont(settingsFont(10));
    setSecondaryForeground(version);
    header->addWidget(name);
    header->addWidget(version);
    column->addLayout(header);

    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(divider(QFrame::HLine, sidebar));
    column->addLayout(dividerRow);

    constexpr int rowsMargin = 8;
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(rowsMargin, rowsMargin, rowsMargin, 0);
    rows->setSpacing(2);
    // The sidebar keeps its width unless a larger desktop font needs more for a tab's title.
    int width = sidebarWidth;
    for (const SettingsTab tab : allCases<SettingsTab>()) {
        auto* button = new SidebarButton(
            rawValue(tab), settingsTabIcon(tab), tab == m_selectedTab, [this, tab] { selectTab(tab); }, sidebar);
        m_buttons.insert(tab, button);
        rows->addWidget(button);
        width = std::max(width, button->sizeHint().width() + 2 * rowsMargin);
    }
    sidebar->setFixedWidth(width);
    column->addLayout(rows);
    column->addStretch(1);
    return sidebar;
}

void SettingsView::selectTab(SettingsTab tab)
{
    if (tab == m_selectedTab) {
        return;
    }
    m_selectedTab = tab;
    for (auto button = m_buttons.cbegin(); button != m_buttons.cend(); ++button) {
        button.value()->setSelected(button.key() == tab);
    }
    showPage();
    emit selectedTabChanged(tab);
}

void SettingsView::showPage()
{
    if (m_page) {
        m_detailLayout->removeWidget(m_page);
        m_page->hide();
        // Later, not now: the switch may come from inside the old page's own handler.
        m_page->deleteLater();
    }
    QWidget* page = m_pages.build(m_selectedTab, m_settings);
    if (page == nullptr) {
        page = emptyPage(m_selectedTab);
    }
    page->setParent(m_detail);
    m_detailLayout->addWidget(page);
    // A page of a window not shown yet appears with it: shown now, it would be laid out at
    // once, and again at the window's size.
    if (isVisible()) {
        page->show();
    }
    m_page = page;
}

}  // namespace quillorna
