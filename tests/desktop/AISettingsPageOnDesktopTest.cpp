#include "DesktopFixture.h"

#include "ui/ai-profiles/AISettingsFixture.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/settings/SettingsView.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;

// Where the pictures of the page go, for a person to look at.
QString screenshotPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLORNA_SOURCE_DIR", QDir::currentPath()) + "/build/screenshots";
    QDir().mkpath(folder);
    return folder + '/' + name;
}

class AISettingsPageOnDesktopTest : public DesktopTest, protected AISettingsServices
{
protected:
    // The settings window on the AI & Language tab, its page built on these services.
    std::unique_ptr<QWidget> openWindow()
    {
        quillorna::SettingsPages pages;
        pages.setFactory(quillorna::SettingsTab::aiLanguage,
            [this](quillorna::AppSettings& shown) { return new quillorna::AISettingsView(llm, translation, shown); });
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle("Quillorna Settings");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new quillorna::SettingsView(settings, quillorna::SettingsTab::aiLanguage, pages, window.get());
        layout->addWidget(view);
        window->resize(750, 520);
        window->show();
        return window;
    }

    quillorna::AISettingsView* page() const { return qobject_cast<quillorna::AISettingsView*>(view->currentPage()); }

    // The whole page, from its header to its last card, at the window's width.
    QImage wholePage()
    {
        QWidget* content = page()->widget();
        const QSize full(page()->viewport()->width(), content->heightForWidth(page()->viewport()->width()));
        content->resize(full.width(), std::max(full.height(), content->sizeHint().height()));
        return content->grab().toImage();
    }

    QImage shoot(QWidget& window)
    {
        EXPECT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        QTest::qWait(300);
        const QRect frame = window.frameGeometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage();
    }

    quillorna::SettingsView* view = nullptr;
};

TEST_F(AISettingsPageOnDesktopTest, PageWithOpenAIAndWithOllama)
{
    keys.plant("com.murmelink.app", "llm-openai", "sk-proj-stored-key");
    keys.plant("com.murmelink.app", "deepl-api-key", "deepl-key:fx");
    settings.setGlossary({{QUuid::createUuid(), "Claude Code", {"cloud code", "clod code"}},
        {QUuid::createUuid(), "Quillorna", {"quill orna"}}});
    const auto window = openWindow();
    ASSERT_NE(page(), nullptr);

    const QImage inWindow = shoot(*window);
    ASSERT_FALSE(inWindow.isNull());
    EXPECT_TRUE(inWindow.save(screenshotPath("ai-language-window-openai.png")));
    EXPECT_TRUE(wholePage().save(screenshotPath("ai-language-page-openai.png")));

    page()->model().selectProvider(LLMProvider::ollama);
    page()->model().testConnection();
    ASSERT_TRUE(waitFor([&] { return !page()->model().isTesting(); }));
    EXPECT_TRUE(wholePage().save(screenshotPath("ai-language-page-ollama.png")));
}

}  // namespace
