// The engine page's on-device download sections: the Parakeet TDT and Parakeet Live rows
// and pickers over their model folders, their downloads on engine objects of their own,
// and a Whisper delete that the file system refuses.

#include "EngineSettingsPageFixture.h"

#include "platform/modelhub/RunningModelDownload.h"
#include "platform/parakeet/ModelHubParakeetRuntime.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/WhisperDownloads.h"

#include "support/FakeModelHub.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/ParakeetCallHolds.h"
#include "support/QtPrinters.h"
#include "support/UndeletableFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

using quillorna::ParakeetModelVersion;
using quillorna::ParakeetRealtimeChunkSize;
using quillorna::WhisperModelSize;
using testing_support::FakeModelHub;
using testing_support::Gate;
using namespace std::chrono_literals;

// A file of `size` bytes (sparse) at `path`, with its folders.
bool plantFile(const QString& path, qint64 size)
{
    // The result is not checked here: if the folder could not be made, opening the file fails and
    // the function returns false. Existing folders are fine, so several files can be planted side
    // by side.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // resize sets the length without writing data, so a model of 1.5 GB can be planted at once.
    // The file is closed when the function returns.
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Checks that the engine page's download rows agree with the model folders on disk, before, during
// and after a download or a delete. Tests plant files in the folders, build a page, press a row's
// buttons, and wait with redrawn() because the page looks at the disk off the main thread.
// Downloads run on scripted engines, where a Gate can hold them midway, or on a real runtime that
// fetches from a local hub. The running download is recorded in the shared models object, so it
// blocks the other engines and goes on when its page is gone. The constructor counts selection
// changes, which downloads and deletes must not cause.
class EngineDownloadsPageTest : public ui_test::EngineSettingsPageFixture
{
protected:
    EngineDownloadsPageTest()
    {
        // The pipeline unloads an engine's model on every change of its selection.
        subscriptions.push_back(
            settings->observeSelectedParakeetModel([this](ParakeetModelVersion) { ++selectionChanges; }));
        subscriptions.push_back(settings->observeSelectedParakeetRealtimeChunkSize(
            [this](ParakeetRealtimeChunkSize) { ++selectionChanges; }));
        // A new subscriber is told the current values at once: those are no changes.
        selectionChanges = 0;
    }

    // Goes through the engine's own mapping from the setting to the runtime's version, so the test
    // plants files where the engine will look for them.
    QString tdtFolder(ParakeetModelVersion version) const
    {
        return parakeet.tdtModelFolder(quillorna::ParakeetEngine::runtimeVersion(version));
    }
    QString liveFolder(ParakeetRealtimeChunkSize chunkSize) const
    {
        return parakeet.streamingModelFolder(quillorna::ParakeetRealtimeEngine::runtimeChunk(chunkSize));
    }

    // Every Download button of the page that shows, with whether it may be pressed.
    static std::vector<std::pair<std::string, bool>> shownDownloadButtons(const quillorna::EngineSettingsView& page)
    {
        // Walks through all sizes, versions and chunk sizes of the three engines, so a newly added
        // model is covered without a change here.
        std::vector<std::pair<std::string, bool>> buttons;
        const auto add = [&](const std::string& name, const quillorna::EngineSettingsView::DownloadRow& row) {
            // isHidden reads the button's own state, so the answer does not depend on whether the
            // page itself is on screen.
            if (!row.download->isHidden()) {
                buttons.emplace_back(name, row.download->isEnabled());
            }
        };
        for (const WhisperModelSize size : quillorna::allCases<WhisperModelSize>()) {
            add(rawValue(size).toStdString(), page.whisperRow(size));
        }
        for (const ParakeetModelVersion version : quillorna::allCases<ParakeetModelVersion>()) {
            add(rawValue(version).toStdString(), page.parakeetRow(version));
        }
        for (const ParakeetRealtimeChunkSize chunkSize : quillorna::allCases<ParakeetRealtimeChunkSize>()) {
            add(rawValue(chunkSize).toStdString(), page.parakeetLiveRow(chunkSize));
        }
        return buttons;
    }

    // A Parakeet runtime on the fake hub of `server`, its models beside the scripted ones.
    std::unique_ptr<platform::ModelHubParakeetRuntime> hubRuntime()
    {
        // The real runtime gets a subfolder of its own, so its files do not mix with those of the
        // scripted runtime under the same root.
        return std::make_unique<platform::ModelHubParakeetRuntime>(
            testing_support::localModelHub(server), modelRoot.path() + QStringLiteral("/hub"));
    }

    testing_support::LogCapture log;
    // Lets a test stop a scripted runtime call by its name, such as "download v2", until the gate
    // it returns is opened.
    testing_support::ParakeetCallHolds holds {parakeet};
    // Counts changes of either Parakeet selection. A change would make the pipeline unload the
    // model in use, so downloads are expected to leave this at 0.
    int selectionChanges = 0;
    // Declared after the counter its callbacks write to, so the subscriptions end first.
    std::vector<platform::Subscription> subscriptions;
};

// Compares four folder states side by side: whole, missing, partial, and whole with different
// parts. A partial folder offers both Download and Delete, since it can be completed or thrown
// away.
TEST_F(EngineDownloadsPageTest, ParakeetRowsAndPickersShowWhatIsOnDisk)
{
    // v2 complete; Live 160 ms with its encoder only, which a load cannot use; Live 320 ms
    // complete. Hidden files do not count towards the TDT size.
    ASSERT_TRUE(plantFile(tdtFolder(ParakeetModelVersion::v2) + "/Encoder.mlmodelc/weights/weight.bin", 1'500'000'000));
    ASSERT_TRUE(plantFile(tdtFolder(ParakeetModelVersion::v2) + "/.cache/partial.bin", 900'000'000));
    ASSERT_TRUE(plantFile(liveFolder(ParakeetRealtimeChunkSize::ms160) + "/streaming_encoder.mlmodelc/w.bin", 10));
    // An empty encoder folder is enough here: a Live model counts as whole when its encoder and
    // decoder folders are both there.
    ASSERT_TRUE(QDir().mkpath(liveFolder(ParakeetRealtimeChunkSize::ms320) + "/streaming_encoder.mlmodelc"));
    ASSERT_TRUE(plantFile(liveFolder(ParakeetRealtimeChunkSize::ms320) + "/decoder.mlmodelc/w.bin", 1'000'000'000));
    settings->setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms320);
    // Set to 0 after the selection above was stored, so the check further down counts just the
    // writes made by the page.
    defaults.writeCount = 0;
    auto page = makePage();
    QCoreApplication::processEvents();

    struct Case {
        const char* name;
        const quillorna::EngineSettingsView::DownloadRow& row;
        std::optional<QString> readyText;  // none: not downloaded
        bool deletable;
    };
    // Sizes use decimal units. 1,500,000,000 bytes read as 1.5 GB, while exactly 1,000,000,000
    // still read as 1000 MB. If the 900,000,000 hidden bytes of v2 were counted, its row would say
    // 2.4 GB.
    const Case cases[] {
        {"v2", page->parakeetRow(ParakeetModelVersion::v2), QStringLiteral("Ready (1.5 GB)"), true},
        {"v3", page->parakeetRow(ParakeetModelVersion::v3), std::nullopt, false},
        // A folder that is not the whole model can be downloaded again or deleted.
        {"160ms", page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms160), std::nullopt, true},
        {"320ms", page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms320), QStringLiteral("Ready (1000 MB)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ready and Download exclude each other, while Delete depends on whether a folder exists
        // at all, as the 160ms case shows.
        EXPECT_EQ(c.row.ready->isHidden(), !c.readyText.has_value());
        EXPECT_EQ(c.row.download->isHidden(), c.readyText.has_value());
        EXPECT_EQ(c.row.deleteButton->isHidden(), !c.deletable);
        EXPECT_TRUE(c.row.progress->isHidden());
        if (c.readyText) {
            EXPECT_EQ(c.row.readyText->text(), *c.readyText);
        }
    }

    QComboBox* versions = page->parakeetPicker();
    ASSERT_EQ(versions->count(), 2);
    EXPECT_EQ(versions->itemText(0), QStringLiteral("Parakeet TDT v2 (~1.2GB)"));
    // The selection stays at v3 although only v2 is on disk: the icons tell what is there, the
    // current entry tells what was chosen.
    EXPECT_EQ(versions->currentData().toString(), QStringLiteral("v3"));
    EXPECT_FALSE(versions->itemIcon(0).isNull()) << "v2 is on disk";
    EXPECT_TRUE(versions->itemIcon(1).isNull());
    QComboBox* chunks = page->parakeetLivePicker();
    EXPECT_EQ(chunks->itemText(1), QStringLiteral("320ms (better accuracy, lower throughput)"));
    EXPECT_EQ(chunks->currentData().toString(), QStringLiteral("320ms"));
    EXPECT_TRUE(chunks->itemIcon(0).isNull()) << "an encoder alone is no model";
    EXPECT_FALSE(chunks->itemIcon(1).isNull());
    EXPECT_EQ(defaults.writeCount, 0) << "showing the page writes no setting";

    // The pickers write the user's choice, and follow a change made elsewhere.
    emit versions->activated(0);
    EXPECT_EQ(settings->selectedParakeetModel(), ParakeetModelVersion::v2);
    settings->setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms160);
    QCoreApplication::processEvents();
    EXPECT_EQ(chunks->currentData().toString(), QStringLiteral("160ms"));
}

TEST_F(EngineDownloadsPageTest, TheSectionsBelowTheFirstScreenComeWholeAndWithWhatTheDiskHolds)
{
    ASSERT_TRUE(plantFile(tdtFolder(ParakeetModelVersion::v2) + "/Encoder.mlmodelc/weights/weight.bin", 1'500'000'000));
    auto page = showPage();
    // The first screen is there at once; the rest is not built yet.
    EXPECT_EQ(page->devicePicker()->itemText(0), QStringLiteral("System Default"));
    EXPECT_EQ(page->bannerEngineLabel()->text(), QStringLiteral("Built-in (PocketSphinx)"));
    EXPECT_FALSE(page->lowerSectionsShown());
    // Accessors to the lower sections give null until those are built, so wait for
    // lowerSectionsShown() before using them.
    EXPECT_EQ(page->parakeetPicker(), nullptr);

    // When it shows, every row already says what the disk holds: no Download is offered for
    // a model that is there, not even for a moment.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] {
        if (!page->lowerSectionsShown()) {
            return false;
        }
        const auto& row = page->parakeetRow(ParakeetModelVersion::v2);
        EXPECT_TRUE(row.download->isHidden());
        EXPECT_EQ(row.readyText->text(), QStringLiteral("Ready (1.5 GB)"));
        EXPECT_FALSE(page->parakeetPicker()->itemIcon(0).isNull());
        return true;
    }));

    // A change on disk shows at the next look, which answers off the main thread: until it
    // has, the rows keep what the last look found.
    ASSERT_TRUE(plantFile(tdtFolder(ParakeetModelVersion::v3) + "/Encoder.mlmodelc/weights/weight.bin", 10));
    page->refresh();
    // Still the old state, although the file is there: no turn of the event loop has passed that
    // could bring in the answer.
    EXPECT_FALSE(page->parakeetRow(ParakeetModelVersion::v3).download->isHidden());
    ASSERT_TRUE(redrawn());
    EXPECT_TRUE(page->parakeetRow(ParakeetModelVersion::v3).download->isHidden());
    EXPECT_FALSE(page->parakeetRow(ParakeetModelVersion::v3).ready->isHidden());
}

// Closes a page at two awkward moments, once before its lower sections are built and once with a
// look at the disk under way, and then lets the outstanding work finish without it.
TEST_F(EngineDownloadsPageTest, APageGoneBeforeItsSectionsOrItsLookAtTheDiskArrivedTouchesNothing)
{
    ASSERT_TRUE(plantFile(tdtFolder(ParakeetModelVersion::v2) + "/Encoder.mlmodelc/weights/weight.bin", 10));
    // Closed right after it was shown: its sections and its look at the folders are due.
    QPointer<quillorna::CloudKeyBlockModel> deepgramKey;
    {
        auto page = showPage();
        // A QPointer turns null when its object is destroyed, so it can show after the page is
        // gone whether the key model went too.
        deepgramKey = page->findChild<quillorna::CloudKeyBlockModel*>();
        ASSERT_NE(deepgramKey, nullptr);
    }
    // Lets the look that the closed page had asked for deliver its answer, which must not reach
    // the destroyed widgets.
    ASSERT_TRUE(backgroundWorkAnswered());
    QCoreApplication::processEvents();
    EXPECT_EQ(deepgramKey, nullptr) << "the key models go with the page that never built their blocks";

    // Closed with a look under way after a delete.
    auto page = makePage();
    ui_test::click(page->parakeetRow(ParakeetModelVersion::v2).deleteButton);
    QCoreApplication::processEvents();
    page.reset();
    ASSERT_TRUE(backgroundWorkAnswered());
    QCoreApplication::processEvents();
    // The delete belongs to the download object and not to the page, so it is carried out although
    // the page was closed in between.
    EXPECT_FALSE(QFileInfo::exists(tdtFolder(ParakeetModelVersion::v2)));
}

// Runs a download for both Parakeet engines, each with success and failure, and in two of the four
// cases the page is destroyed halfway. The downloaded model is always another than the selected
// one, so a download that went through the selection would show up.
TEST_F(EngineDownloadsPageTest, AParakeetDownloadUsesItsOwnEngineAndNeverTouchesTheSelection)
{
    struct Case {
        const char* name;
        bool live;
        std::optional<QString> failure;
        bool pageDeletedMidway;
    };
    const Case cases[] {
        {"TDT v2 succeeds", false, std::nullopt, true},
        {"TDT v2 fails", false, QStringLiteral("The hub refused the model."), false},
        {"Live 320 ms succeeds", true, std::nullopt, false},
        {"Live 320 ms fails", true, QStringLiteral("The connection was reset."), true},
    };
    settings->setSelectedParakeetModel(ParakeetModelVersion::v3);
    settings->setSelectedParakeetRealtimeChunkSize(ParakeetRealtimeChunkSize::ms160);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without models, or the v2 of an earlier case would already be Ready and
        // offer no Download.
        QDir(parakeet.modelsFolder()).removeRecursively();
        parakeet.calls.clear();
        log.clear();
        selectionChanges = 0;
        defaults.writeCount = 0;
        if (c.failure) {
            // A scripted failure is used up by one download, so the next case succeeds without
            // clearing it.
            parakeet.failures["download"] = {*c.failure};
        }
        // The hold has to be in place before the click. It keeps the download running while the
        // progress, the elapsed time and the disabled buttons are checked.
        Gate& gate = holds.hold(c.live ? QStringLiteral("download 320ms") : QStringLiteral("download v2"));
        auto page = makePage();
        QCoreApplication::processEvents();
        // Looks the row up at each use, because a reference to it would dangle once the page is
        // destroyed and built again.
        const auto row = [&]() -> const quillorna::EngineSettingsView::DownloadRow& {
            return c.live ? page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms320)
                          : page->parakeetRow(ParakeetModelVersion::v2);
        };
        ui_test::click(row().download);
        QCoreApplication::processEvents();

        EXPECT_EQ(models.downloadingModel.value(),
            c.live ? QStringLiteral("parakeet-realtime-320ms") : QStringLiteral("parakeet-v2"));
        EXPECT_FALSE(row().progress->isHidden());
        EXPECT_EQ(row().elapsed->text(), QStringLiteral("Elapsed: 0s"));
        // The elapsed time comes from the test's clock, so 61 seconds pass at once and read as 1m
        // 1s.
        clock.advance(61s);
        QCoreApplication::processEvents();
        EXPECT_EQ(row().elapsed->text(), QStringLiteral("Elapsed: 1m 1s"));

        // One on-device download at a time, whichever engine: every Download is off.
        for (const auto& [button, enabled] : shownDownloadButtons(*page)) {
            EXPECT_FALSE(enabled) << button;
        }
        // The block is not just in the buttons: a start called directly returns false as well, for
        // the same engine, the other Parakeet engine and Whisper.
        EXPECT_FALSE(parakeetDownloads.startDownload(ParakeetModelVersion::v3));
        EXPECT_FALSE(parakeetDownloads.startDownload(ParakeetRealtimeChunkSize::ms160));
        EXPECT_FALSE(quillorna::WhisperDownloads::of(models).startDownload(WhisperModelSize::tiny));

        if (c.pageDeletedMidway) {
            page.reset();
        }
        gate.open();
        // An empty downloadingModel means that the download is over, whether it succeeded or
        // failed.
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }));
        if (!page) {
            // The new page has to show how the download ended although it did not exist at the
            // time. In the last case this includes the failure text, which is therefore kept
            // outside the page.
            page = makePage();
        }
        ASSERT_TRUE(redrawn());

        // The download ran on an engine of its own: the user's selection was never written,
        // so nothing told the pipeline to unload its model.
        EXPECT_EQ(settings->selectedParakeetModel(), ParakeetModelVersion::v3);
        EXPECT_EQ(settings->selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms160);
        EXPECT_EQ(selectionChanges, 0);
        EXPECT_EQ(defaults.writeCount, 0);
        // The calls were cleared at the start of the case, so the first one shows that no other
        // runtime call came before the download.
        EXPECT_EQ(parakeet.calls.front(), c.live ? QStringLiteral("download 320ms") : QStringLiteral("download v2"));

        EXPECT_TRUE(row().progress->isHidden());
        // After a success the row shows Ready. After a failure it offers Download again, enabled,
        // with the reason beside it.
        EXPECT_EQ(row().ready->isHidden(), c.failure.has_value());
        EXPECT_EQ(row().download->isHidden(), !c.failure.has_value());
        EXPECT_TRUE(row().download->isEnabled());
        EXPECT_EQ(row().error->isHidden(), !c.failure.has_value());
        if (c.failure) {
            EXPECT_EQ(row().error->text(), *c.failure);
            EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Murmelink] Parakeet")),
                QStringList {QStringLiteral("[Murmelink] Parakeet%1 download failed: %2")
                                 .arg(c.live ? QStringLiteral(" Live 320ms") : QStringLiteral(" v2"), *c.failure)});
        }
    }
}

TEST_F(EngineDownloadsPageTest, AFailedParakeetDownloadsLineGoesAtTheNextPress)
{
    parakeet.failures["download"] = {QStringLiteral("The hub refused the model.")};
    auto page = makePage();
    const auto& row = page->parakeetRow(ParakeetModelVersion::v3);
    ui_test::click(row.download);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !row.error->isHidden(); }));
    // Stops the second attempt midway, so that the vanished error line is seen while the download
    // runs and not just after it has succeeded.
    Gate& gate = holds.hold(QStringLiteral("download v3"));
    ui_test::click(row.download);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row.error->isHidden());
    gate.open();
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !row.ready->isHidden(); }));
    EXPECT_TRUE(row.error->isHidden());
}

TEST_F(EngineDownloadsPageTest, AParakeetDeleteRedrawsThePageAndLeavesTheSelection)
{
    // For a TDT model the encoder folder alone makes the row deletable here, while the Live model
    // gets both an encoder and a decoder folder.
    ASSERT_TRUE(QDir().mkpath(tdtFolder(ParakeetModelVersion::v3) + "/Encoder.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(liveFolder(ParakeetRealtimeChunkSize::ms160) + "/streaming_encoder.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(liveFolder(ParakeetRealtimeChunkSize::ms160) + "/decoder.mlmodelc"));
    auto page = makePage();
    QCoreApplication::processEvents();
    defaults.writeCount = 0;

    // Both deletes are pressed without waiting in between, so the redraw that follows has to show
    // the result of the two together.
    ui_test::click(page->parakeetRow(ParakeetModelVersion::v3).deleteButton);
    ui_test::click(page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms160).deleteButton);
    ASSERT_TRUE(redrawn());
    EXPECT_FALSE(QFileInfo::exists(tdtFolder(ParakeetModelVersion::v3)));
    EXPECT_FALSE(QFileInfo::exists(liveFolder(ParakeetRealtimeChunkSize::ms160)));
    EXPECT_FALSE(page->parakeetRow(ParakeetModelVersion::v3).download->isHidden());
    EXPECT_FALSE(page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms160).download->isHidden());
    EXPECT_TRUE(page->parakeetPicker()->itemIcon(1).isNull());
    // The deleted models were the selected ones. The selection stays on them, so downloading again
    // restores the old setup without a new choice.
    EXPECT_EQ(settings->selectedParakeetModel(), ParakeetModelVersion::v3);
    EXPECT_EQ(defaults.writeCount, 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Murmelink] Deleted Parakeet")),
        QStringList {QStringLiteral("[Murmelink] Deleted Parakeet v3 from ") + tdtFolder(ParakeetModelVersion::v3)});
}

TEST_F(EngineDownloadsPageTest, AWhisperDeleteTheFileSystemRefusesStaysReadyWithItsReason)
{
    ASSERT_TRUE(ui_test::plantModelFolder(models.modelFolder(WhisperModelSize::small), 2'000'000));
    // The shared models object keeps its own list of downloaded Whisper models and has to look
    // again after files were planted behind its back.
    models.refreshDownloadedModels();
    auto page = makePage();
    QCoreApplication::processEvents();
    const auto& row = page->whisperRow(WhisperModelSize::small);

    // Stands in for the file system: while this is set, removing the model folder fails with this
    // text and the files stay.
    removalRefusal = QStringLiteral("Could not remove everything in the model folder.");
    ui_test::click(row.deleteButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(models.isDownloaded(WhisperModelSize::small));
    EXPECT_FALSE(row.ready->isHidden());
    EXPECT_EQ(row.readyText->text(), QStringLiteral("Ready (2 MB)"));
    EXPECT_TRUE(row.download->isHidden()) << "no download is offered over files that stay";
    EXPECT_FALSE(row.error->isHidden());
    EXPECT_EQ(row.error->text(), *removalRefusal);
    // The expected colour is computed for this label, since the standard red is adjusted to stay
    // readable on the label's background.
    EXPECT_EQ(row.error->palette().color(QPalette::WindowText),
        quillorna::readableText(quillorna::standardColors::red(), *row.error));

    // With the refusal lifted, the same button works, and the successful delete also takes away
    // the old error line.
    removalRefusal.reset();
    ui_test::click(row.deleteButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(models.isDownloaded(WhisperModelSize::small));
    EXPECT_FALSE(row.download->isHidden());
    EXPECT_TRUE(row.error->isHidden());
}

// Uses folders that really cannot be removed, for three engines and two kinds of obstacle. How
// much a stopped delete has taken may differ, so the test does not fix the outcome but demands
// that the row matches it: Ready with the whole model, Download without it.
TEST_F(EngineDownloadsPageTest, ADeleteTheFileSystemStopsShowsWhyAndNoRowIsReadyWithoutItsWholeModel)
{
    using View = quillorna::EngineSettingsView;
    using Row = View::DownloadRow;
    struct Engine {
        const char* name;
        QString folder;
        // The files of a whole model; the first lies in the part that shows the model is there.
        QStringList files;
        std::function<bool()> isComplete;
        // Takes the page as an argument because each pass builds a new one, so a stored row
        // reference would not last.
        std::function<const Row&(const View&)> row;
    };
    const Engine engines[] = {
        {"Whisper", models.modelFolder(WhisperModelSize::small),
            {"MelSpectrogram.mlmodelc/weights/weight.bin", "AudioEncoder.mlmodelc/weights/weight.bin"},
            [&] {
                return platform::WhisperRuntime::isCompleteModelFolder(models.modelFolder(WhisperModelSize::small));
            },
            [](const View& page) -> const Row& { return page.whisperRow(WhisperModelSize::small); }},
        {"Parakeet", tdtFolder(ParakeetModelVersion::v3),
            {"Encoder.mlmodelc/weights/weight.bin", "Decoder.mlmodelc/weights/weight.bin"},
            [&] { return parakeetDownloads.isDownloaded(ParakeetModelVersion::v3); },
            [](const View& page) -> const Row& { return page.parakeetRow(ParakeetModelVersion::v3); }},
        {"Parakeet Live", liveFolder(ParakeetRealtimeChunkSize::ms160),
            {"streaming_encoder.mlmodelc/weights/weight.bin", "decoder.mlmodelc/weights/weight.bin"},
            [&] { return parakeetDownloads.isDownloaded(ParakeetRealtimeChunkSize::ms160); },
            [](const View& page) -> const Row& { return page.parakeetLiveRow(ParakeetRealtimeChunkSize::ms160); }},
    };
    struct Refusal {
        const char* name;
        // The folder of the model's first file, else the model's folder itself.
        bool inSubfolder;
    };
    const Refusal refusals[] = {
        {"a subfolder that cannot be emptied", true},
        {"a top folder whose entries cannot be removed", false},
    };
    for (const Engine& engine : engines) {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(std::string(engine.name) + ", " + refusal.name);
            for (const QString& file : engine.files) {
                // Each model has two files of 3,000,000 bytes, which makes the 6 MB that its row
                // shows. They are planted again for each pass, as the one before ended with the
                // folder gone.
                ASSERT_TRUE(plantFile(engine.folder + QLatin1Char('/') + file, 3'000'000));
            }
            models.refreshDownloadedModels();
            auto page = makePage();
            QCoreApplication::processEvents();
            const Row& row = engine.row(*page);
            ASSERT_FALSE(row.ready->isHidden());
            ASSERT_EQ(row.readyText->text(), QStringLiteral("Ready (6 MB)"));
            // For Whisper in a subfolder this is the model folder followed by
            // MelSpectrogram.mlmodelc/weights; otherwise it is the model folder itself.
            const QString stuck = refusal.inSubfolder
                ? engine.folder + QLatin1Char('/') + QFileInfo(engine.files.first()).path()
                : engine.folder;
            // Declared outside the block because it is set while the folder is locked and decides
            // afterwards how the rest gets removed.
            bool complete = true;
            {
                // The lock lasts as long as this object. The block ends before the second delete,
                // which needs the folder to be removable again.
                testing_support::UndeletableFolder undeletable(stuck);
                // Without a working lock the delete would simply succeed, and the checks below
                // would test something else.
                ASSERT_TRUE(undeletable.isSet());
                ui_test::click(row.deleteButton);
                ASSERT_TRUE(redrawn());

                EXPECT_FALSE(row.error->isHidden()) << "the reason shows";
                EXPECT_TRUE(row.error->text().startsWith(QStringLiteral("Could not remove ")))
                    << row.error->text().toStdString();
                EXPECT_EQ(row.error->palette().color(QPalette::WindowText),
                    quillorna::readableText(quillorna::standardColors::red(), *row.error));
                // Asked of the engine itself and not read from the row, so that the row is
                // compared with an independent answer.
                complete = engine.isComplete();
                EXPECT_EQ(row.ready->isHidden(), !complete) << "Ready only with the whole model";
                EXPECT_EQ(row.download->isHidden(), complete);
                // Fails just when the button is hidden while the folder still exists. That state
                // would leave the user with files the page cannot remove.
                EXPECT_FALSE(row.deleteButton->isHidden() && QFileInfo::exists(engine.folder))
                    << "a folder on disk can always be deleted";
                if (complete) {
                    // Nothing was taken: the model is whole where it was.
                    EXPECT_EQ(row.readyText->text(), QStringLiteral("Ready (6 MB)"));
                }
            }
            // Leftovers are renamed to .removing-* next to the model folder, so the search has to
            // start in its parent.
            const QDir parent(QFileInfo(engine.folder).path());
            if (complete) {
                // Once the file system lets go, the next delete removes the model.
                ui_test::click(row.deleteButton);
                ASSERT_TRUE(redrawn());
                EXPECT_TRUE(row.error->isHidden());
            } else {
                // What could not be removed no longer bears the model's name.
                for (const QString& leftover : parent.entryList({".removing-*"}, QDir::Dirs | QDir::Hidden)) {
                    EXPECT_TRUE(row.error->text().contains(parent.filePath(leftover))) << "says where it is";
                    // Removes the leftover by hand, now that the lock is gone, so that the next
                    // pass with the same engine does not find it.
                    QDir(parent.filePath(leftover)).removeRecursively();
                }
            }
            // Both branches must arrive at the same end: no folder, no Ready, no Delete, and a
            // Download on offer.
            EXPECT_FALSE(QFileInfo::exists(engine.folder));
            EXPECT_TRUE(row.ready->isHidden());
            EXPECT_FALSE(row.download->isHidden());
            EXPECT_TRUE(row.deleteButton->isHidden());
            EXPECT_EQ(parent.entryList({".removing-*"}, QDir::Dirs | QDir::Hidden), QStringList {});
        }
    }
}

// The page against this build's Parakeet runtime, which fetches from a local model hub.
TEST_F(EngineDownloadsPageTest, ALiveFolderWithOnlyItsEncoderOffersTheDownloadThatCompletesIt)
{
    FakeModelHub hub(server);
    const auto runtime = hubRuntime();
    // A download object of the test's own, on the real runtime. It shares the models object with
    // the fixture, so downloadingModel reports its progress too.
    quillorna::ParakeetDownloads downloads(models, parakeetEngines(*runtime));
    const QString name = QStringLiteral("parakeet-eou-streaming/160ms");
    hub.serveModel(name, FakeModelHub::parakeetStreamingModel());
    const QString folder = runtime->modelsFolder() + QLatin1Char('/') + name;
    // Plants the encoder without a decoder, the state in which a load cannot use the folder and
    // the row must not say Ready.
    ASSERT_TRUE(plantFile(folder + "/streaming_encoder.mlmodelc/weights/weight.bin", 200'000));

    // Passing the downloads makes the page's Parakeet rows work on the hub runtime in place of the
    // scripted one.
    auto page = makePage(&downloads);
    QCoreApplication::processEvents();
    const auto& row = page->parakeetLiveRow(ParakeetRealtimeChunkSize::ms160);
    EXPECT_TRUE(row.ready->isHidden());
    ui_test::click(row.download);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }));
    ASSERT_TRUE(redrawn());
    // The planted encoder did not make the download stop early: the missing decoder was fetched
    // into the same folder.
    EXPECT_TRUE(QFileInfo::exists(folder + "/decoder.mlmodelc/weights/weight.bin"));
    EXPECT_FALSE(row.ready->isHidden());
    // The size is shown in whole megabytes, and the small files of this model come to less than
    // one.
    EXPECT_EQ(row.readyText->text(), QStringLiteral("Ready (0 MB)"));
    EXPECT_TRUE(row.error->isHidden());
    EXPECT_EQ(settings->selectedParakeetRealtimeChunkSize(), ParakeetRealtimeChunkSize::ms160);
    EXPECT_EQ(selectionChanges, 0);
}

// Cancels while some files have arrived and one request is still open. Afterwards the row must
// look as if nothing had been tried, and the models folder must be empty.
TEST_F(EngineDownloadsPageTest, ACancelledParakeetDownloadOffersItsDownloadAgainAndLeavesNothing)
{
    FakeModelHub hub(server);
    const auto runtime = hubRuntime();
    quillorna::ParakeetDownloads downloads(models, parakeetEngines(*runtime));
    const QString name = platform::ParakeetRuntime::tdtFolderName(platform::ParakeetTdtVersion::v3);
    hub.serveModel(name, FakeModelHub::parakeetTdtModel());
    // The first files arrive; the decoder's answer waits.
    const QString held = FakeModelHub::filePath(name, QStringLiteral("Decoder.mlmodelc/weights/weight.bin"));
    // Set before the click, so the download is sure to stop at the decoder and cannot finish
    // before Cancel is pressed.
    server.hold(held);

    auto page = makePage(&downloads);
    const auto& row = page->parakeetRow(ParakeetModelVersion::v3);
    // isVisible is also false when a parent is hidden, so it covers a Cancel button that
    // disappears along with the progress line around it.
    EXPECT_FALSE(row.cancel->isVisible()) << "nothing to cancel yet";
    ui_test::click(row.download);
    // Once the held request has come in, the download is known to be in the middle of its work,
    // and Cancel has something to interrupt.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(row.progress->isHidden());
    ASSERT_TRUE(row.cancel->isVisible());
    EXPECT_TRUE(row.cancel->isEnabled());

    ui_test::click(row.cancel);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }, 10s));
    ASSERT_TRUE(redrawn());

    EXPECT_TRUE(row.progress->isHidden());
    EXPECT_FALSE(row.download->isHidden());
    EXPECT_TRUE(row.download->isEnabled());
    // A cancel ends the download as an error would, but the user asked for it, so neither the row
    // nor the log reports a failure.
    EXPECT_TRUE(row.error->isHidden()) << row.error->text().toStdString();
    EXPECT_TRUE(row.ready->isHidden());
    // Lists hidden entries as well, so a temporary folder with a leading dot would also be
    // noticed.
    EXPECT_EQ(
        QDir(runtime->modelsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {})
        << "the files that had arrived are removed";
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[Murmelink] Parakeet v3 download failed")).isEmpty());
    // Answers the held request at the end, when the download no longer waits for it.
    server.release(held);
}

TEST_F(EngineDownloadsPageTest, ACancelledWhisperDownloadOffersItsDownloadAgainWithoutAnErrorLine)
{
    // The scripted runtime's download runs until it is cancelled, as the hub's does.
    whisper.beforeLoad = [this](const QString& name) -> QCoro::Task<> {
        // Created for the model's folder and kept alive during the wait, so that a cancel for this
        // folder reaches the cancellation taken from it.
        const platform::RunningModelDownload running(whisper.modelFolder(name));
        platform::Cancellation cancellation = running.cancellation();
        // The wait is an hour on the test's clock, which this test does not advance, so the cancel
        // is what ends it.
        co_await platform::sleepUnlessCancelled(clock, std::chrono::hours(1), cancellation);
    };
    auto page = makePage();
    const auto& row = page->whisperRow(WhisperModelSize::base);
    ui_test::click(row.download);
    QCoreApplication::processEvents();
    // Makes sure the download is running and can be cancelled before the click, or the test could
    // pass without having cancelled anything.
    ASSERT_TRUE(row.cancel->isVisible());

    ui_test::click(row.cancel);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return !models.downloadingModel.value(); }, 10s));
    ASSERT_TRUE(redrawn());

    EXPECT_FALSE(row.download->isHidden());
    EXPECT_TRUE(row.error->isHidden()) << row.error->text().toStdString();
    // The cancelled load must not count as a downloaded model, neither in the shared list nor as a
    // folder on disk.
    EXPECT_FALSE(models.isDownloaded(WhisperModelSize::base));
    EXPECT_FALSE(QFileInfo::exists(models.modelFolder(WhisperModelSize::base)));
}

}  // namespace
