#include "ui/KeyRegistryFixture.h"
#include "ui/UiFixture.h"

#include "platform/KeyService.h"
#include "support/TaskOutcome.h"
#include "ui/settings/APIKeyEditorDialog.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/StatusBadge.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
using quillorna::APIKeyRow;
using quillorna::StatusBadge;
using Entry = quillorna::KeychainProvider::Entry;

const QString notConfigured = QString::fromUtf8("\u2014 not configured \u2014");
const QString bullets12 = QString(12, QChar(0x2022));

class APIKeyRowTest : public ui_test::KeyRegistryFixture
{
protected:
    std::unique_ptr<APIKeyRow> shownRow(Entry entry)
    {
        auto row = std::make_unique<APIKeyRow>(provider(entry));
        row->resize(600, 40);
        row->show();
        return row;
    }

    quillorna::APIKeyEditorDialog* openEditor(APIKeyRow& row)
    {
        ui_test::click(row.addButton());
        EXPECT_NE(row.editor(), nullptr);
        return row.editor();
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

TEST_F(APIKeyRowTest, ShowsOneOfThreeKeyStates)
{
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");

    const auto none = shownRow(Entry::elevenLabs);
    // The row asks the keyring for its key; the answer comes on the event loop.
    settle();
    EXPECT_EQ(none->statusLabel()->text(), notConfigured);
    EXPECT_TRUE(none->addButton()->isVisible());
    EXPECT_FALSE(none->testButton()->isVisible());
    EXPECT_FALSE(none->removeButton()->isVisible());

    const auto present = shownRow(Entry::deepgram);
    settle();
    EXPECT_EQ(present->nameLabel()->text(), "Deepgram");
    EXPECT_EQ(present->statusLabel()->text(), "dg-0" + bullets12);
    EXPECT_TRUE(QFontInfo(present->statusLabel()->font()).fixedPitch());
    EXPECT_TRUE(present->testButton()->isVisible());
    EXPECT_TRUE(present->removeButton()->isVisible());
    EXPECT_FALSE(present->addButton()->isVisible());
    EXPECT_FALSE(present->testBadge()->isVisible());

    const auto appleTranslate = shownRow(Entry::appleTranslate);
    EXPECT_EQ(appleTranslate->statusLabel()->text(), "Linux has no on-device translation");
    EXPECT_EQ(appleTranslate->fixedBadge()->status(), StatusBadge::Status::missing);
    EXPECT_EQ(appleTranslate->fixedBadge()->label(), "Not available on Linux");
    EXPECT_FALSE(appleTranslate->addButton()->isVisible() || appleTranslate->testButton()->isVisible()
        || appleTranslate->removeButton()->isVisible());
}

TEST_F(APIKeyRowTest, TheOllamaRowSaysRunningOnlyWhenTheServiceAnswers)
{
    struct Case {
        const char* name;
        LocalHttpServer::Response answer;
        QString line;
        StatusBadge::Status status;
        QString label;
    };
    const Case cases[] = {
        {"answering", jsonResponse(200, R"({"models": [{"name": "llama3.1:latest"}]})"), "Running locally",
            StatusBadge::Status::configured, "Ready"},
        {"answering garbage", jsonResponse(200, "[1, 2]"), "Not an Ollama answer", StatusBadge::Status::error,
            "Not running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/api/tags", c.answer);
        server.hold("/api/tags");
        const auto row = shownRow(Entry::ollama);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 10000));
        // Nothing is claimed before the service answers.
        EXPECT_EQ(row->statusLabel()->text(), QString::fromUtf8("Checking\u2026"));
        EXPECT_EQ(row->fixedBadge()->status(), StatusBadge::Status::unknown);
        server.release("/api/tags");
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->fixedBadge()->label() != "Checking"; }, 10000));
        EXPECT_EQ(row->statusLabel()->text(), c.line);
        EXPECT_TRUE(row->fixedBadge()->isVisible());
        EXPECT_EQ(row->fixedBadge()->status(), c.status);
        EXPECT_EQ(row->fixedBadge()->label(), c.label);
        EXPECT_FALSE(
            row->addButton()->isVisible() || row->testButton()->isVisible() || row->removeButton()->isVisible());
    }
}

TEST_F(APIKeyRowTest, ATestRunsOnceAtATimeAndItsOutcomeOutlivesARemoval)
{
    server.serve("/v1/user", jsonResponse(401, "{}"));
    server.hold("/v1/user");
    plant(quillorna::apiKeys::elevenLabsAccount(), "el-0123456789");
    const auto row = shownRow(Entry::elevenLabs);

    ui_test::click(row->testButton());
    ui_test::click(row->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 10000));
    EXPECT_FALSE(row->testButton()->isEnabled());
    EXPECT_TRUE(row->model().isTesting());

    // Removing while the test runs turns the row to no key at once.
    ui_test::click(row->removeButton());
    EXPECT_EQ(row->statusLabel()->text(), notConfigured);
    EXPECT_TRUE(row->addButton()->isVisible());

    server.release("/v1/user");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->model().isTesting(); }, 10000));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(row->testBadge()->isVisible());
    EXPECT_EQ(row->testBadge()->status(), StatusBadge::Status::error);
    EXPECT_EQ(row->testBadge()->label(), "ElevenLabs returned HTTP 401");
    EXPECT_EQ(row->statusLabel()->text(), notConfigured) << "a test does not refresh the row";
}

TEST_F(APIKeyRowTest, ATestThatEndsAfterItsRowIsGoneTouchesNothing)
{
    server.serve("/v1/projects", jsonResponse(200, "{}"));
    server.hold("/v1/projects");
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    auto row = shownRow(Entry::deepgram);
    ui_test::click(row->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldRequestCount() == 1; }, 10000));

    row.reset();
    server.release("/v1/projects");
    QTest::qWait(200);

    EXPECT_EQ(testing_support::awaited(provider(Entry::deepgram).currentKey()).key, "dg-0123456789");
}

TEST_F(APIKeyRowTest, TheEditorSavesTheTrimmedKeyAndClearsTheTestOutcome)
{
    server.serve("/v2/usage", jsonResponse(403, "{}"));
    plant(quillorna::apiKeys::deepLAccount(), "old");
    const auto row = shownRow(Entry::deepL);
    ui_test::click(row->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->testBadge()->isVisible(); }, 10000));
    ui_test::click(row->removeButton());
    EXPECT_FALSE(row->testBadge()->isVisible()) << "Remove clears the outcome";
    row->model().test();  // no key now: fails at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->testBadge()->isVisible(); }, 10000));

    auto* editor = openEditor(*row);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(editor->keyField()->text().isEmpty());
    EXPECT_EQ(editor->keyField()->placeholderText(), "DeepL API key (ends with :fx for free tier)");
    EXPECT_EQ(editor->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(editor->saveButton()->isDefault());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    type(editor->keyField(), "   ");
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "blanks cannot be saved";

    type(editor->keyField(), "0123456789:fx  ");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    QTest::keyClick(editor->keyField(), Qt::Key_Return);
    settle();

    EXPECT_TRUE(row->editor() == nullptr || !row->editor()->isVisible());
    EXPECT_EQ(testing_support::awaited(provider(Entry::deepL).currentKey()).key, "0123456789:fx");
    EXPECT_EQ(row->statusLabel()->text(), "0123" + bullets12);
    EXPECT_FALSE(row->model().isEditing());
    EXPECT_FALSE(row->testBadge()->isVisible()) << "Save clears the outcome";
}

// Space on the editor's Save while the keyring takes its time, and Space again: the second
// one finds Save (which does nothing until the save has ended), not the key field, where it
// would type into the key being saved.
TEST_F(APIKeyRowTest, ASecondSpaceOnSaveWhileTheKeyIsSavedTouchesNothing)
{
    keys.service().setAnswerTime(std::chrono::milliseconds(300));
    const auto row = shownRow(Entry::deepgram);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return row->addButton()->isVisible(); }));
    auto* editor = openEditor(*row);
    ASSERT_NE(editor, nullptr);
    type(editor->keyField(), "dg-typed-key");
    editor->activateWindow();
    editor->saveButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(
        testing_support::runEventLoopUntil([&] { return QApplication::focusWidget() == editor->saveButton(); }));
    keys.silence();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(row->model().isSaving());
    EXPECT_EQ(QApplication::focusWidget(), editor->saveButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(editor->keyField()->text(), "dg-typed-key");

    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !row->model().isSaving(); }));
    EXPECT_TRUE(editor->isVisible()) << "the keyring did not answer: nothing was saved";
    EXPECT_EQ(editor->keyField()->text(), "dg-typed-key");
    EXPECT_EQ(QApplication::focusWidget(), editor->saveButton());
}

TEST_F(APIKeyRowTest, ShowIsResetWheneverTheEditorClosesAndCancelKeepsTheOutcome)
{
    server.serve("/v1/projects", jsonResponse(200, "{}"));
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    const auto row = shownRow(Entry::deepgram);
    ui_test::click(row->testButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->testBadge()->isVisible(); }, 10000));
    ui_test::click(row->removeButton());
    row->model().test();  // no key now: fails at once with "No key configured"
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->model().isTesting(); }, 10000));

    for (int round = 0; round < 2; ++round) {
        auto* editor = openEditor(*row);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->keyField()->echoMode(), QLineEdit::Password) << "round " << round;
        EXPECT_EQ(editor->showButton()->text(), "Show");
        ui_test::click(editor->showButton());
        EXPECT_EQ(editor->keyField()->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(editor->showButton()->text(), "Hide");
        if (round == 0) {
            ui_test::click(editor->cancelButton());
        } else {
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        EXPECT_FALSE(row->model().showKey());
        EXPECT_FALSE(row->model().isEditing());
    }
    EXPECT_EQ(row->testBadge()->label(), "No key configured");
    EXPECT_EQ(testing_support::awaited(provider(Entry::deepgram).currentKey()).key, std::nullopt);
}

TEST_F(APIKeyRowTest, ARefusedKeyKeepsTheEditorOpenWithTheReasonAndTheOldKey)
{
    plant(quillorna::apiKeys::languageModelAccount("groq"), "gsk_old_key_1");
    const auto row = shownRow(Entry::groq);
    row->model().addKey();
    auto* editor = new quillorna::APIKeyEditorDialog(row->model(), row.get());
    editor->show();

    // A pasted key with a line break in the middle.
    row->model().setEditorKey("gsk_new\nkey");
    ui_test::click(editor->saveButton());

    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->errorLabel()->isVisible());
    EXPECT_EQ(editor->errorLabel()->text(), *platform::keyRefusal("gsk_new\nkey"));
    EXPECT_EQ(testing_support::awaited(provider(Entry::groq).currentKey()).key, "gsk_old_key_1");
    EXPECT_EQ(row->statusLabel()->text(), "gsk_" + bullets12);

    // Without a keyring the store's sentence says one is needed.
    keys.keyringRunning = false;
    row->model().setEditorKey("gsk_fine_key");
    EXPECT_FALSE(editor->errorLabel()->isVisible()) << "editing hides the old reason";
    ui_test::click(editor->saveButton());
    EXPECT_EQ(editor->errorLabel()->text(), platform::KeyStore::keyringNeededMessage());
    EXPECT_TRUE(row->model().isEditing());
    EXPECT_FALSE(log.lines().join('\n').contains("gsk_"));
}

// The editor promises where the key goes only while that is true: not beside a refusal,
// and not at all where no keyring is there to keep it.
TEST_F(APIKeyRowTest, TheEditorSaysTheKeyIsStoredOnlyWhereItWouldBe)
{
    const auto row = shownRow(Entry::deepgram);
    settle();
    row->model().addKey();
    auto* editor = new quillorna::APIKeyEditorDialog(row->model(), row.get());
    editor->show();
    EXPECT_TRUE(editor->storageNoteLabel()->isVisible());
    EXPECT_EQ(editor->storageNoteLabel()->text(), QStringLiteral("Stored securely in your desktop's keyring."));
    row->model().setEditorKey("dg-new\nkey");
    ui_test::click(editor->saveButton());
    ASSERT_TRUE(editor->errorLabel()->isVisible());
    EXPECT_FALSE(editor->storageNoteLabel()->isVisible()) << "the key was not stored";
    row->model().setEditorKey("dg-fine-key");
    EXPECT_TRUE(editor->storageNoteLabel()->isVisible());
    editor->reject();

    // No keyring at all: neither before Save nor beside the refusal.
    keys.keyringRunning = false;
    const auto noKeyring = shownRow(Entry::elevenLabs);
    settle();
    noKeyring->model().addKey();
    auto* lonely = new quillorna::APIKeyEditorDialog(noKeyring->model(), noKeyring.get());
    lonely->show();
    EXPECT_FALSE(lonely->storageNoteLabel()->isVisible());
    noKeyring->model().setEditorKey("el-fine-key");
    ui_test::click(lonely->saveButton());
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return lonely->errorLabel()->isVisible(); }));
    EXPECT_EQ(lonely->errorLabel()->text(), platform::KeyStore::keyringNeededMessage());
    EXPECT_FALSE(lonely->storageNoteLabel()->isVisible());
    EXPECT_FALSE(lonely->storageNoteLabel()->text().contains(QStringLiteral("Stored")));
}

}  // namespace

namespace {

// The editor keeps its width and grows in height for the refusal, whose every line shows.
TEST_F(APIKeyRowTest, TheEditorKeepsItsWidthAndShowsTheWholeRefusal)
{
    const auto row = shownRow(Entry::groq);
    row->model().addKey();
    auto* editor = new quillorna::APIKeyEditorDialog(row->model(), row.get());
    editor->show();
    EXPECT_EQ(editor->width(), 420);

    row->model().setEditorKey("gsk_new\nkey");
    ui_test::click(editor->saveButton());
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->errorLabel()->isVisible());
    EXPECT_EQ(editor->width(), 420);
    // The storage note gives way to the refusal, so the editor may end up shorter: what
    // counts is that every line of the refusal shows inside it.
    EXPECT_GE(editor->height(), editor->layout()->heightForWidth(editor->width()));
    QLabel* error = editor->errorLabel();
    EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "the refusal is clipped";
    EXPECT_LE(error->geometry().bottom(), editor->rect().bottom());
}

// A key longer than a line edit holds by default is stored whole, never cut short.
TEST_F(APIKeyRowTest, AVeryLongPastedKeyIsStoredWhole)
{
    const auto row = shownRow(Entry::groq);
    auto* editor = openEditor(*row);
    ASSERT_NE(editor, nullptr);
    const QString longKey = QStringLiteral("gsk_") + QString(40000, QLatin1Char('a'));
    editor->keyField()->setFocus();
    editor->keyField()->insert(longKey);
    EXPECT_EQ(editor->keyField()->text().size(), longKey.size());
    ui_test::click(editor->saveButton());
    EXPECT_EQ(testing_support::awaited(provider(Entry::groq).currentKey()).key, longKey);
}

}  // namespace

namespace {

// A key the keyring would not remove is still stored: the row keeps showing it, with the
// keyring's reason where a test's outcome would be, for every kind of entry.
TEST_F(APIKeyRowTest, ARemovalTheKeyringRefusedKeepsTheKeyShownWithTheReason)
{
    const QString reason = QStringLiteral("the collection is locked");
    for (const auto& [entry, account] : std::vector<std::pair<Entry, QString>> {
             {Entry::deepgram, quillorna::apiKeys::deepgramAccount()},
             {Entry::openAIPostProcessing, quillorna::apiKeys::languageModelAccount(QStringLiteral("openai"))},
             {Entry::deepL, quillorna::apiKeys::deepLAccount()},
         }) {
        keys.removalRefusal.reset();
        plant(account, "key-0123456789");
        const auto row = shownRow(entry);
        settle();
        ASSERT_TRUE(row->removeButton()->isVisible()) << account.toStdString();
        keys.removalRefusal = reason;

        ui_test::click(row->removeButton());
        settle();

        EXPECT_EQ(keys.items().count({quillorna::apiKeys::appService(), account}), 1u) << account.toStdString();
        EXPECT_EQ(row->statusLabel()->text(), "key-" + bullets12) << account.toStdString();
        EXPECT_TRUE(row->removeButton()->isVisible()) << account.toStdString();
        EXPECT_FALSE(row->addButton()->isVisible()) << account.toStdString();
        ASSERT_TRUE(row->testBadge()->isVisible()) << account.toStdString();
        EXPECT_EQ(row->testBadge()->label(), platform::KeyStore::keyringKeptMessage(reason)) << account.toStdString();
    }
}

TEST_F(APIKeyRowTest, AKeyringThatDoesNotAnswerIsShownAsSuchWithoutWaitingForIt)
{
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    keys.service().setAnswerTime(std::chrono::milliseconds(100));
    keys.silence();

    const auto row = shownRow(Entry::deepgram);
    // What the row shows when the key service tells that the keyring did not answer.
    std::optional<QString> shownWhenTold;
    QObject::connect(&keys.service(), &platform::KeyService::keyChanged, row.get(), [&] {
        if (!shownWhenTold) {
            shownWhenTold = row->statusLabel()->text();
        }
    });
    EXPECT_EQ(keys.mainThreadCalls, 0);
    // Until the keyring answers, the row claims neither a key nor none.
    EXPECT_EQ(row->statusLabel()->text(), "Reading the keyring\u2026");
    EXPECT_FALSE(row->addButton()->isVisible());
    EXPECT_FALSE(row->removeButton()->isVisible());
    ASSERT_TRUE(testing_support::runEventLoopUntil(
        [&] { return row->statusLabel()->text() == platform::KeyStore::keyringSilentStatus(); }));
    EXPECT_FALSE(row->addButton()->isVisible()) << "whether a key is stored is not known";
    EXPECT_FALSE(row->removeButton()->isVisible());
    EXPECT_EQ(keys.mainThreadCalls, 0);
    // The silence shows as soon as the reading gives up on the keyring, not after a second
    // reading that waits behind the call the keyring left waiting.
    ASSERT_TRUE(shownWhenTold);
    EXPECT_EQ(*shownWhenTold, platform::KeyStore::keyringSilentStatus());

    keys.answerAgain();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return row->removeButton()->isVisible(); }));
    EXPECT_EQ(row->statusLabel()->text(), "dg-0" + bullets12);
}

// A row that knew "no key" and reads the keyring again, after another program stored a key,
// does not go on claiming that none is stored while the keyring takes its time: once the
// answer is overdue it says it is reading, and offers neither Add nor Remove.
TEST_F(APIKeyRowTest, ARowReadingAgainSaysSoInsteadOfItsLastAnswer)
{
    const auto row = shownRow(Entry::deepgram);
    settle();
    ASSERT_EQ(row->statusLabel()->text(), notConfigured);
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    keys.holdReads();

    row->hide();
    row->show();
    ASSERT_TRUE(testing_support::runEventLoopUntil(
        [&] { return row->statusLabel()->text() == "Reading the keyring\u2026"; }, std::chrono::seconds(5)))
        << "still shows: " << row->statusLabel()->text().toStdString();
    EXPECT_FALSE(row->addButton()->isVisible());
    EXPECT_FALSE(row->removeButton()->isVisible());

    keys.releaseReads();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return row->removeButton()->isVisible(); }));
    EXPECT_EQ(row->statusLabel()->text(), "dg-0" + bullets12);
}

// Removing the OpenAI key removes it under four names; a keyring that never answers costs
// the removal one answer time in all, and the key stays shown, as it may still be stored.
TEST_F(APIKeyRowTest, ARemovalFromASilentKeyringAnswersWithinOneAnswerTime)
{
    const QString account = quillorna::apiKeys::languageModelAccount(QStringLiteral("openai"));
    plant(account, "sk-0123456789");
    const auto row = shownRow(Entry::openAISpeech);
    settle();
    ASSERT_TRUE(row->removeButton()->isVisible());
    constexpr auto answerTime = std::chrono::milliseconds(1500);
    keys.service().setAnswerTime(answerTime);
    keys.silence();

    // Clicked without waiting for the keyring, which ui_test::click would do.
    QTest::mouseClick(row->removeButton(), Qt::LeftButton);
    // Twice the answer time leaves room for a busy machine; waiting for each name in turn
    // would take four.
    EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return row->testBadge()->isVisible(); }, answerTime * 2));
    EXPECT_EQ(row->testBadge()->label(), platform::KeyStore::keyringSilentWriteMessage());
    // Whether the key is still stored is not known: the row never claims that none is.
    EXPECT_NE(row->statusLabel()->text(), notConfigured);
    EXPECT_FALSE(row->addButton()->isVisible());

    // The keyring answers at last and makes the removal.
    keys.answerAgain();
    settle();
    EXPECT_EQ(keys.items().count({quillorna::apiKeys::appService(), account}), 0u);
    EXPECT_TRUE(row->addButton()->isVisible());
}

// Without any keyring the reading ends at once with nothing found: the row offers Add (whose
// save then says a keyring is needed), rather than reading for ever. Both OpenAI rows share
// one key, read under two names.
TEST_F(APIKeyRowTest, WithoutAKeyringTheRowStopsReadingAndOffersAdd)
{
    keys.keyringRunning = false;
    for (const Entry entry : {Entry::deepgram, Entry::openAIPostProcessing, Entry::openAISpeech, Entry::deepL}) {
        SCOPED_TRACE(provider(entry).rawValue().toStdString());
        const auto row = shownRow(entry);
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return row->addButton()->isVisible(); }));
        EXPECT_EQ(row->statusLabel()->text(), notConfigured);
        EXPECT_NE(row->model().keyState(), quillorna::APIKeyRowModel::KeyState::reading);
    }
}

}  // namespace

namespace {

// Seven rows offer the same three buttons: each is named for its own service's key, and so is
// the key field of the dialog Add opens.
TEST_F(APIKeyRowTest, EachButtonIsNamedForTheKeyItActsOn)
{
    plant(quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    const auto stored = shownRow(Entry::deepgram);
    EXPECT_EQ(stored->testButton()->accessibleName(), "Test Deepgram key");
    EXPECT_EQ(stored->removeButton()->accessibleName(), "Remove Deepgram key");
    const auto none = shownRow(Entry::elevenLabs);
    EXPECT_EQ(none->addButton()->accessibleName(), "Add ElevenLabs key");
    quillorna::APIKeyEditorDialog* editor = openEditor(*none);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLineEdit*>()->accessibleName(), "ElevenLabs API key");
    EXPECT_EQ(editor->showButton()->accessibleName(), "Show ElevenLabs key");
    editor->reject();
}

}  // namespace
