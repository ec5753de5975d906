/*
 * Draws the AI settings page on the test desktop with different providers, checks it for layout
 * faults and saves pictures of it. The fixture inherits the services the page works on, so a test
 * plants keys, provider and glossary first, then calls openWindow and drives the page through its
 * model. The page is reached through the settings view, which exists only after openWindow. The
 * picker test instead builds its own page on a local server, to control which models are
 * installed.
 */
#include "DesktopFixture.h"
#include "LayoutFaults.h"

#include "ui/ai-profiles/AISettingsFixture.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/ai-profiles/LanguageModelSections.h"
#include "ui/settings/SettingsView.h"

#include "platform/linux/QtDesktopApplication.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using namespace testing_support;
using quillorna::LLMProvider;

class AISettingsPageOnDesktopTest : public DesktopTest, protected AISettingsServices
{
protected:
    // The settings window on the AI & Language tab, its page built on these services.
    std::unique_ptr<QWidget> openWindow()
    {
        quillorna::SettingsPages pages;
        // The page comes from this factory, so the settings view shows one built on the fixture's
        // services.
        pages.setFactory(quillorna::SettingsTab::aiLanguage,
            [this](quillorna::AppSettings& shown) { return new quillorna::AISettingsView(keyServices, shown); });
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

    // Null when the current page is of another type, which the tests rule out before using it.
    quillorna::AISettingsView* page() const { return qobject_cast<quillorna::AISettingsView*>(view->currentPage()); }

    // The whole page, from its header to its last card: the window made tall enough to
    // show all of it, laid out as a user would see it, then the page alone.
    QImage wholePage(QWidget& window)
    {
        // Lets pending layout work finish, so that the sizes measured next are the real ones.
        QCoreApplication::processEvents();
        QWidget* content = page()->widget();
        const int missing = content->heightForWidth(page()->viewport()->width()) - page()->viewport()->height();
        // Grows the window by what the viewport lacks: content 900 px high in a viewport of 400
        // adds 500, so a window of 520 becomes 1020. Content that already fits gives a negative
        // number, and the height stays.
        window.resize(window.width(), window.height() + std::max(0, missing));
        QCoreApplication::processEvents();
        return page()->grab().toImage();
    }

    // What a user would find wrong in `window` as drawn now, named after its picture.
    static void expectNoLayoutFaults(QWidget& window, const char* picture)
    {
        // Judges the window at its present size, so calling it after wholePage checks the enlarged
        // layout.
        const QStringList faults = layoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << picture << ":\n" << faults.join('\n').toStdString();
    }

    // Owned by the window openWindow returns, so it must not be used once that window is gone.
    quillorna::SettingsView* view = nullptr;
};

TEST_F(AISettingsPageOnDesktopTest, PageWithOpenAIAndWithOllama)
{
    // Stored before the window is built, so the page opens with its keys in place.
    keys.plant("com.murmelink.app", "llm-openai", "sk-proj-stored-key");
    keys.plant("com.murmelink.app", "deepl-api-key", "deepl-key:fx");
    settings.setGlossary({{QUuid::createUuid(), "Claude Code", {"cloud code", "clod code"}},
        {QUuid::createUuid(), "Quillorna", {"quill orna"}}});
    const auto window = openWindow();
    ASSERT_NE(page(), nullptr);

    // Taken first, at the normal 750 by 520, because wholePage leaves the window enlarged.
    const QImage inWindow = shoot(*window);
    ASSERT_FALSE(inWindow.isNull());
    EXPECT_TRUE(inWindow.save(screenshotPath("ai-language-window-openai.png")));
    expectNoLayoutFaults(*window, "ai-language-window-openai");
    EXPECT_TRUE(wholePage(*window).save(screenshotPath("ai-language-page-openai.png")));
    expectNoLayoutFaults(*window, "ai-language-page-openai");

    page()->model().selectProvider(LLMProvider::ollama);
    page()->model().testConnection();
    // Waits only for the connection test to end; whether it succeeded is not checked, as the
    // picture is about layout.
    ASSERT_TRUE(waitFor([&] { return !page()->model().isTesting(); }));
    EXPECT_TRUE(wholePage(*window).save(screenshotPath("ai-language-page-ollama.png")));
    expectNoLayoutFaults(*window, "ai-language-page-ollama");
}

TEST_F(AISettingsPageOnDesktopTest, TheOllamaPickerOffersTheInstalledModelsFirst)
{
    LocalHttpServer ollama;
    ollama.listen();
    ollama.serve("/api/tags", {.body = R"({"models": [{"name": "mistral-nemo:latest"}, {"name": "phi4:14b"}]})"});
    // The address is read after listen and set before the service and the page are built from
    // these endpoints.
    local.ollama = ollama.baseUrl();
    quillorna::LLMService withOllama {defaults, keys, network, local};
    withOllama.setProvider(LLMProvider::ollama);
    const quillorna::KeyServices ollamaServices {keys, withOllama, translation, network, local};
    quillorna::AISettingsView page(ollamaServices, settings);
    page.resize(600, 700);
    page.show();
    QComboBox* picker = page.modelSection()->picker();
    // The count alone would not do, as the catalogue may fill more than two rows by itself; the
    // first row shows that the server's answer has arrived.
    ASSERT_TRUE(
        waitFor([&] { return picker->count() > 2 && picker->itemData(0).toString() == "mistral-nemo:latest"; }));
    EXPECT_EQ(picker->itemText(0), "mistral-nemo:latest — installed on this computer");
    EXPECT_EQ(picker->itemText(1), "phi4:14b — installed on this computer");
    // The two installed models take rows 0 and 1, so the catalogue begins at row 2.
    EXPECT_EQ(picker->itemData(2).toString(), quillorna::modelCatalogue(LLMProvider::ollama).first().id);
    picker->showPopup();
    QCoreApplication::processEvents();
    // The list sits in a top-level window of its own, which is what has to be visible and
    // photographed.
    QWidget* popup = picker->view()->window();
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
    EXPECT_TRUE(shoot(*popup).save(screenshotPath("ai-language-ollama-models.png")));
    picker->hidePopup();
}

TEST_F(AISettingsPageOnDesktopTest, PageInTheDarkScheme)
{
    platform::QtDesktopApplication desktop;
    desktop.setAppearance(platform::ColorScheme::Dark);
    keys.plant("com.murmelink.app", "llm-groq", "gsk_stored");
    llm.setProvider(LLMProvider::groq);
    settings.setGlossary({{QUuid::createUuid(), "Claude Code", {"cloud code"}}});
    const auto window = openWindow();
    ASSERT_NE(page(), nullptr);
    // Two keys on two lines are refused when saved, which brings up the failure label measured
    // below.
    page()->model().setApiKeyInput("gsk_first\ngsk_second");
    page()->model().saveAPIKey();

    const QImage shot = wholePage(*window);
    // The refusal wraps to two lines, and the card makes room for both.
    QLabel* refusal = page()->apiKeySection()->failureLabel();
    ASSERT_TRUE(refusal->isVisible());
    // heightForWidth is what the wrapped text needs at the label's actual width; anything less
    // would cut off a line.
    EXPECT_GE(refusal->height(), refusal->heightForWidth(refusal->width()));
    expectNoLayoutFaults(*window, "ai-language-page-dark");
    // The picture is already in memory, so the scheme can be reset before it is saved.
    desktop.setAppearance(std::nullopt);
    EXPECT_TRUE(shot.save(screenshotPath("ai-language-page-dark.png")));
}

}  // namespace
