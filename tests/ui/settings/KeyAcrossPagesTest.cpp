// One stored key shown on several pages at once: the engine page, Connections and AI &
// Language. What one page saves or removes shows on the others' rows without a page being
// built or shown again.

#include "EngineSettingsPageFixture.h"
#include "platform/BackgroundWork.h"
#include "platform/scripted/ScriptedWorkspace.h"
#include "support/EventLoopWait.h"

#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/ai-profiles/DeepLKeySection.h"
#include "ui/ai-profiles/LanguageModelSections.h"
#include "ui/ai-profiles/ProfileBinding.h"
#include "ui/ai-profiles/ProfileDetailView.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/ConnectionsSettingsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

using Entry = quillorna::KeychainProvider::Entry;

// The status text a row of Connections shows while no key is stored for its entry. The tests
// compare it whole, so both dashes and the spaces count.
const QString keyNotConfigured = QString::fromUtf8("\u2014 not configured \u2014");
const QString openAIReady = QStringLiteral("API key configured — ready to use.");
const QString openAIMissing = QStringLiteral("OpenAI API key required. Add one in the Connections tab.");

// Builds the text a row shows for a stored key of more than eight characters: its first four
// characters, passed as start, then twelve bullets whatever the key's length.
QString masked(const QString& start)
{
    return start + QString(12, QChar(0x2022));
}

// The three pages open side by side on the same keys, each shown once.
class KeyAcrossPagesTest : public ui_test::EngineSettingsPageFixture
{
protected:
    // All three pages exist by the time this body runs. The wait lets the first reads of the
    // keyring finish, so a test starts from settled rows. EXPECT is used because googletest's
    // ASSERT macros cannot return from a constructor.
    KeyAcrossPagesTest()
    {
        connections.show();
        ai.show();
        EXPECT_TRUE(keyringAnswered());
    }

    // Looks a row up by its provider's entry. A missing row is recorded as a failure and null
    // comes back. Callers use the result directly, so pass only entries that Connections lists.
    quillorna::APIKeyRow* row(Entry entry) const
    {
        for (quillorna::APIKeyRow* row : connections.rows()) {
            if (row->model().provider().entry() == entry) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for " << quillorna::rawValue(entry).toStdString();
        return nullptr;
    }

    // Saves through an editor row of Connections, as its sheet does.
    void saveOnConnections(Entry entry, const QString& key)
    {
        // The editor is opened first, then filled, then saved. The event loop has to run until no
        // background work is left, or the caller would read the pages before the save had reached
        // them.
        quillorna::APIKeyRowModel& model = row(entry)->model();
        model.addKey();
        model.setEditorKey(key);
        model.save();
        testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; });
    }

    // Members are built in this order, after the base fixture, whose key services and settings
    // they share. That sharing is what lets a change on one page reach the other two.
    std::unique_ptr<quillorna::EngineSettingsView> engine = makePage();
    quillorna::ConnectionsSettingsView connections {keyServices};
    quillorna::AISettingsView ai {keyServices, *settings};
};

TEST_F(KeyAcrossPagesTest, TheOpenAIKeyShowsAtOnceOnEveryPage)
{
    // The steps treat the AI page's key section as OpenAI's, so the test stops here if another
    // provider is the current one.
    ASSERT_EQ(ai.model().currentProvider(), quillorna::LLMProvider::openAI);
    quillorna::ApiKeySection* aiKey = ai.apiKeySection();
    // One change to the key: act makes it, and stored tells whether a key must exist afterwards.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool stored;
    };
    // Each step starts from what the one before left, so saving and removing must alternate. The
    // key saved through the speech row is removed on another page, and the last removal goes
    // through the post-processing row.
    const Step steps[] {
        {"saved on Connections' speech engine row",
            [&] { saveOnConnections(Entry::openAISpeech, "sk-test-0123456789"); }, true},
        {"removed on AI & Language", [&] { aiKey->removeButton()->click(); }, false},
        {"saved on AI & Language",
            [&] {
                aiKey->keyRow()->field()->setText("sk-page-0123456789");
                // In Qt setText does not emit textEdited, which only a user's edit does, so the
                // signal is sent by hand to make the page take this as typing.
                emit aiKey->keyRow()->field()->textEdited("sk-page-0123456789");
                aiKey->saveButton()->click();
            },
            true},
        {"removed on Connections' post-processing row",
            [&] { row(Entry::openAIPostProcessing)->removeButton()->click(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // A click returns before the keyring has answered, so without this wait the checks could
        // still see the state before the step.
        ASSERT_TRUE(keyringAnswered());
        EXPECT_EQ(engine->openAIKeyLineLabel()->text(), step.stored ? openAIReady : openAIMissing);
        for (const Entry entry : {Entry::openAISpeech, Entry::openAIPostProcessing}) {
            // Both OpenAI entries stand for one key and must change together. The text is only
            // compared with the "not configured" one, since the mask differs between the two saved
            // keys.
            EXPECT_EQ(row(entry)->statusLabel()->text() != keyNotConfigured, step.stored);
            EXPECT_EQ(row(entry)->removeButton()->isVisibleTo(&connections), step.stored);
        }
        EXPECT_EQ(aiKey->savedMark()->isVisibleTo(&ai), step.stored);
        EXPECT_EQ(aiKey->removeButton()->isVisibleTo(&ai), step.stored);
    }
}

TEST_F(KeyAcrossPagesTest, ADeepgramKeyShowsAtOnceOnTheEnginePageAndOnConnections)
{
    quillorna::CloudKeyBlock* block = engine->deepgramKeyBlock();
    // isHidden looks at the mark's own flag alone, so the result does not depend on whether the
    // widgets around it are on view.
    ASSERT_TRUE(block->storedMark()->isHidden());

    saveOnConnections(Entry::deepgram, "dg-0123456789");
    EXPECT_FALSE(block->storedMark()->isHidden());
    EXPECT_TRUE(block->testButton()->isEnabled());

    row(Entry::deepgram)->removeButton()->click();
    ASSERT_TRUE(keyringAnswered());
    EXPECT_TRUE(block->storedMark()->isHidden());

    block->keyField()->setText("dg-engine-0123456789");
    emit block->keyField()->textEdited("dg-engine-0123456789");
    block->saveButton()->click();
    ASSERT_TRUE(keyringAnswered());
    // The mask comes from the key just typed on the engine page, "dg-engine-0123456789", and gives
    // "dg-e". The key saved earlier would have given "dg-0", so a row left unrefreshed fails here.
    EXPECT_EQ(row(Entry::deepgram)->statusLabel()->text(), masked("dg-e"));
    EXPECT_TRUE(row(Entry::deepgram)->removeButton()->isVisibleTo(&connections));
}

TEST_F(KeyAcrossPagesTest, TheDeepLKeyShowsAtOnceOnAIAndLanguageAndOnConnections)
{
    quillorna::DeepLKeySection* deepL = ai.deepLSection();
    deepL->keyRow()->field()->setText("deepl-0123456789:fx");
    emit deepL->keyRow()->field()->textEdited("deepl-0123456789:fx");
    deepL->saveButton()->click();
    ASSERT_TRUE(keyringAnswered());
    EXPECT_EQ(row(Entry::deepL)->statusLabel()->text(), masked("deep"));

    row(Entry::deepL)->removeButton()->click();
    ASSERT_TRUE(keyringAnswered());
    // isVisibleTo tells whether the widget would be seen with the page shown, so a mark inside a
    // hidden parent counts as gone too.
    EXPECT_FALSE(deepL->headingCheck()->isVisibleTo(&ai));
    EXPECT_FALSE(deepL->savedMark()->isVisibleTo(&ai));
    EXPECT_FALSE(deepL->removeButton()->isVisibleTo(&ai));

    saveOnConnections(Entry::deepL, "deepl-else-0123456789");
    EXPECT_TRUE(deepL->headingCheck()->isVisibleTo(&ai));
    EXPECT_TRUE(deepL->removeButton()->isVisibleTo(&ai));
}

// A profile editor open on a profile that translates names DeepL once a key is saved on
// another page, and stops when it is removed there.
TEST_F(KeyAcrossPagesTest, TheDeepLKeyShowsAtOnceInAnOpenProfileEditor)
{
    // This is a local copy. It must be written back with setProfiles before the editor is built,
    // because the editor is bound to the settings by the profile's id.
    QList<quillorna::Profile> profiles = settings->profiles();
    ASSERT_FALSE(profiles.isEmpty());
    profiles.first().outputLanguageCode = QStringLiteral("de");
    settings->setProfiles(profiles);
    platform::ScriptedWorkspace workspace;
    quillorna::ProfileDetailView editor(quillorna::ProfileBinding(*settings, profiles.first().id), *translation,
        workspace, [](QWidget*) { return std::nullopt; });
    editor.show();
    ASSERT_TRUE(keyringAnswered());
    // Reads the label anew at each call, so the same check serves before the save, after it and
    // after the removal.
    const auto namesDeepL = [&] { return editor.translationPathLabel()->text().startsWith("Translation uses DeepL"); };
    EXPECT_FALSE(namesDeepL());

    saveOnConnections(Entry::deepL, "deepl-0123456789:fx");
    // The label may need further turns of the event loop after the key work is done, so it is
    // polled until it names DeepL.
    EXPECT_TRUE(testing_support::runEventLoopUntil(namesDeepL));

    row(Entry::deepL)->removeButton()->click();
    ASSERT_TRUE(keyringAnswered());
    EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return !namesDeepL(); }));
}

}  // namespace
