#include "platform/LocalizedError.h"
#include "platform/modelhub/ModelHub.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "support/EventLoopWait.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeModelHub;

const QString modelName = QStringLiteral("openai_whisper-base");

TEST(ModelHubListing, AcceptsOnlyFilesInsideTheModelFolder)
{
    const QByteArray good = R"([
        {"type": "directory", "path": "openai_whisper-base/MelSpectrogram.mlmodelc", "size": 0},
        {"type": "file", "path": "openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin", "size": 40000},
        {"type": "file", "path": "openai_whisper-base/config.json"}
    ])";
    const auto parsed = platform::parseModelHubListing(good, modelName);
    ASSERT_TRUE(std::holds_alternative<std::vector<platform::ModelHubFile>>(parsed));
    const auto& files = std::get<std::vector<platform::ModelHubFile>>(parsed);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin");
    EXPECT_EQ(files[0].size, 40000);
    EXPECT_EQ(files[1].size, std::nullopt);

    struct Case {
        const char* why;
        QByteArray json;
    };
    const Case refused[] = {
        {"walks up out of the folder", R"([{"type": "file", "path": "openai_whisper-base/../../escape.sh"}])"},
        {"absolute path", R"([{"type": "file", "path": "/etc/openai_whisper-base/x"}])"},
        {"another model's folder", R"([{"type": "file", "path": "openai_whisper-tiny/config.json"}])"},
        {"a folder named like the model plus more", R"([{"type": "file", "path": "openai_whisper-base.en/x"}])"},
        {"empty part", R"([{"type": "file", "path": "openai_whisper-base//x"}])"},
        {"dot part", R"([{"type": "file", "path": "openai_whisper-base/./x"}])"},
        {"backslash", R"([{"type": "file", "path": "openai_whisper-base/a\\..\\..\\x"}])"},
        {"not JSON", "<html>rate limited</html>"},
        {"not a list", R"({"error": "Repository not found"})"},
    };
    for (const Case& c : refused) {
        EXPECT_TRUE(std::holds_alternative<QString>(platform::parseModelHubListing(c.json, modelName))) << c.why;
    }
}

TEST(ModelHubLocation, BuildsListingAndFileUrlsBelowTheBaseUrl)
{
    platform::ModelHubLocation hub {QUrl("http://127.0.0.1:8080/mirror/"), "team/models", "v2"};
    EXPECT_EQ(hub.listingUrl("openai_whisper-base").toString(),
        "http://127.0.0.1:8080/mirror/api/models/team/models/tree/v2/openai_whisper-base?recursive=true");
    EXPECT_EQ(hub.fileUrl("openai_whisper-base/a b#1.bin").toString(QUrl::FullyEncoded),
        "http://127.0.0.1:8080/mirror/team/models/resolve/v2/openai_whisper-base/a%20b%231.bin");

    const QUrl current("http://127.0.0.1:8080/api/models/x/tree/main/m?recursive=true");
    EXPECT_EQ(platform::nextPageUrl(R"(<https://hub.example/api/next?cursor=abc>; rel="next")", current),
        QUrl("https://hub.example/api/next?cursor=abc"));
    EXPECT_EQ(platform::nextPageUrl(R"(</api/models/x/tree/main/m?cursor=2>; rel="prev", </p?c=3>; rel=next)", current),
        QUrl("http://127.0.0.1:8080/p?c=3"));
    EXPECT_EQ(platform::nextPageUrl("", current), std::nullopt);
}

struct RecognizerOutcome {
    bool finished = false;
    std::shared_ptr<platform::WhisperRecognizer> recognizer;
    std::optional<QString> error;
};

QCoro::Task<> collect(QCoro::Task<std::shared_ptr<platform::WhisperRecognizer>> task, RecognizerOutcome& outcome)
{
    try {
        outcome.recognizer = co_await std::move(task);
    } catch (const platform::LocalizedError& error) {
        outcome.error = error.localizedDescription();
    }
    outcome.finished = true;
}

class ModelHubRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(server.listen());
        runtime = std::make_unique<platform::ModelHubWhisperRuntime>(
            platform::ModelHubLocation {server.baseUrl(), FakeModelHub::repository, FakeModelHub::revision},
            root.path());
    }

    RecognizerOutcome makeRecognizer(const QString& name, platform::WhisperRecognizerOptions options = {})
    {
        RecognizerOutcome outcome;
        collect(runtime->makeRecognizer(name, options), outcome);
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));
        return outcome;
    }

    QStringList repositoryEntries() const
    {
        return QDir(runtime->repositoryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QByteArray readModelFile(const QString& relativePath) const
    {
        QFile file(runtime->modelFolder(modelName) + QLatin1Char('/') + relativePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root;
    testing_support::LocalHttpServer server;
    FakeModelHub hub {server};
    std::unique_ptr<platform::ModelHubWhisperRuntime> runtime;
};

TEST_F(ModelHubRuntimeTest, DownloadsTheListingThenEachFileIntoAFolderNamedAfterTheModel)
{
    testing_support::LogCapture log;
    const auto files = FakeModelHub::smallModel();
    hub.serveModel(modelName, files);

    const RecognizerOutcome outcome = makeRecognizer(modelName, {.downloadAllowed = true, .verbose = true});

    ASSERT_EQ(outcome.error, std::nullopt);
    ASSERT_TRUE(outcome.recognizer);
    EXPECT_EQ(outcome.recognizer->modelName(), modelName);
    EXPECT_EQ(runtime->repositoryFolder(), root.path() + "/test/whisper");
    EXPECT_EQ(repositoryEntries(), QStringList {modelName}) << "no staging folder is left behind";
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(runtime->modelFolder(modelName)));
    QStringList expectedRequests {FakeModelHub::listingPath(modelName)};
    for (const auto& file : files) {
        EXPECT_EQ(readModelFile(file.relativePath), file.content) << file.relativePath.toStdString();
        expectedRequests.append(FakeModelHub::filePath(modelName, file.relativePath));
    }
    EXPECT_EQ(server.requestedPaths(), expectedRequests);
    EXPECT_EQ(log.linesStartingWith("[Quillorna][whisper-runtime] ").size(), 2) << log.lines().join('\n').toStdString();
}

TEST_F(ModelHubRuntimeTest, ACompleteFolderOnDiskIsUsedWithoutAskingTheHub)
{
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/MelSpectrogram.mlmodelc"));

    EXPECT_TRUE(makeRecognizer(modelName, {.downloadAllowed = false}).recognizer);
    EXPECT_TRUE(makeRecognizer(modelName).recognizer);
    EXPECT_TRUE(server.requests().empty());

    const RecognizerOutcome missing = makeRecognizer("openai_whisper-tiny", {.downloadAllowed = false});
    EXPECT_EQ(missing.error, "The Whisper model openai_whisper-tiny is not downloaded.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelHubRuntimeTest, AFolderWithoutThePresenceComponentIsReplacedByAWholeDownload)
{
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/AudioEncoder.mlmodelc"));
    QFile leftover(runtime->modelFolder(modelName) + "/stale.bin");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    hub.serveModel(modelName, FakeModelHub::smallModel());

    ASSERT_TRUE(makeRecognizer(modelName).recognizer);
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(runtime->modelFolder(modelName)));
    EXPECT_FALSE(QFile::exists(runtime->modelFolder(modelName) + "/stale.bin"));
}

TEST_F(ModelHubRuntimeTest, ABrokenDownloadLeavesNoFolderThatLooksComplete)
{
    struct Case {
        const char* why;
        std::function<void(FakeModelHub&, testing_support::LocalHttpServer&)> breakIt;
        QString errorStart;
    };
    const QString encoder = FakeModelHub::filePath(modelName, "AudioEncoder.mlmodelc/weights/weight.bin");
    const QString decoder = FakeModelHub::filePath(modelName, "TextDecoder.mlmodelc/weights/weight.bin");
    const Case cases[] = {
        {"connection closed in the middle of a file",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                http.serve(encoder, {200, FakeModelHub::patterned(300'000), {}, 150'000});
            },
            "The download of openai_whisper-base stopped before every file arrived"},
        {"a file shorter than the listing says",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                http.serve(decoder, {200, FakeModelHub::patterned(1'000), {}, std::nullopt});
            },
            "The download of openai_whisper-base stopped before every file arrived "
            "(openai_whisper-base/TextDecoder.mlmodelc/weights/weight.bin: 1000 of 120000 bytes)"},
        {"a file the hub does not have",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                http.serve(decoder, {404, "gone", {}, std::nullopt});
            },
            "The model hub answered the download of openai_whisper-base/TextDecoder.mlmodelc/weights/weight.bin "
            "with HTTP 404."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testing_support::LocalHttpServer http;
        ASSERT_TRUE(http.listen());
        FakeModelHub brokenHub(http);
        brokenHub.serveModel(modelName, FakeModelHub::smallModel());
        c.breakIt(brokenHub, http);
        QTemporaryDir caseRoot;
        platform::ModelHubWhisperRuntime caseRuntime(
            {http.baseUrl(), FakeModelHub::repository, FakeModelHub::revision}, caseRoot.path());

        RecognizerOutcome outcome;
        collect(caseRuntime.makeRecognizer(modelName, {}), outcome);
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));

        EXPECT_FALSE(outcome.recognizer);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->startsWith(c.errorStart)) << outcome.error->toStdString();
        EXPECT_FALSE(platform::WhisperRuntime::isCompleteModelFolder(caseRuntime.modelFolder(modelName)));
        EXPECT_EQ(
            QDir(caseRuntime.repositoryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {})
            << "neither the model folder nor the staging folder stays";
    }
}

TEST_F(ModelHubRuntimeTest, HubAnswersThatAreNotAModelFailWithoutDownloadingAFile)
{
    struct Case {
        const char* why;
        testing_support::LocalHttpServer::Response listing;
        QString error;
    };
    const Case cases[] = {
        {"unknown model", {404, "Repository not found", {}, std::nullopt},
            "The model hub has no model named openai_whisper-base."},
        {"server error", {500, "", {}, std::nullopt},
            "The model hub answered the request for openai_whisper-base with HTTP 500."},
        {"empty listing", {200, "[]", {}, std::nullopt},
            "The model hub has no files for the model openai_whisper-base."},
        {"no presence component",
            {200, FakeModelHub::listingJson(modelName, {{"config.json", "{}"}}), {}, std::nullopt},
            "The model hub's folder openai_whisper-base has no MelSpectrogram.mlmodelc, so it is not a usable model; "
            "nothing was downloaded."},
        {"a path outside the folder",
            {200, R"([{"type": "file", "path": "openai_whisper-base/../../../.bashrc", "size": 3}])", {}, std::nullopt},
            "The model hub listed a file outside the folder openai_whisper-base "
            "(\"openai_whisper-base/../../../.bashrc\"); nothing was downloaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        server.serve(FakeModelHub::listingPath(modelName), c.listing);
        const auto requestsBefore = server.requests().size();

        const RecognizerOutcome outcome = makeRecognizer(modelName);

        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "only the listing was asked for";
        EXPECT_FALSE(QFileInfo::exists(runtime->modelFolder(modelName)));
    }
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/.bashrc"));
}

TEST_F(ModelHubRuntimeTest, RefusesModelNamesThatAreNotOneFolderName)
{
    for (const QString& name : {QString(""), QString(".."), QString("../openai_whisper-base"), QString("a/b")}) {
        EXPECT_EQ(makeRecognizer(name).error, QString("\"%1\" is not the name of a Whisper model.").arg(name));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelHubRuntimeTest, FollowsTheListingAcrossPages)
{
    auto files = FakeModelHub::smallModel();
    hub.serveModel(modelName, files);
    const std::vector<FakeModelHub::File> firstPage(files.begin(), files.begin() + 2);
    const std::vector<FakeModelHub::File> secondPage(files.begin() + 2, files.end());
    const QString nextPage = FakeModelHub::listingPath(modelName) + "?recursive=true&cursor=2";
    server.serve(FakeModelHub::listingPath(modelName),
        {200, FakeModelHub::listingJson(modelName, firstPage), {{"Link", "<" + nextPage.toUtf8() + ">; rel=\"next\""}},
            std::nullopt});
    server.serve(nextPage, {200, FakeModelHub::listingJson(modelName, secondPage), {}, std::nullopt});

    ASSERT_TRUE(makeRecognizer(modelName).recognizer);
    for (const auto& file : files) {
        EXPECT_EQ(readModelFile(file.relativePath), file.content) << file.relativePath.toStdString();
    }
}

TEST_F(ModelHubRuntimeTest, RemovesTheStagingFolderOfADownloadThatDiedWithTheProgram)
{
    const QString abandoned = runtime->repositoryFolder() + "/.download-openai_whisper-base-Ab12Cd";
    const QString otherModel = runtime->repositoryFolder() + "/.download-openai_whisper-base.en-Ab12Cd";
    ASSERT_TRUE(QDir().mkpath(abandoned + "/openai_whisper-base/MelSpectrogram.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(otherModel));
    hub.serveModel(modelName, FakeModelHub::smallModel());

    ASSERT_TRUE(makeRecognizer(modelName).recognizer);

    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(otherModel)) << "another model's download is not touched";
}

TEST_F(ModelHubRuntimeTest, ItsRecognizerSaysThatTranscriptionDoesNotRunInThisBuild)
{
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/MelSpectrogram.mlmodelc"));
    const auto recognizer = makeRecognizer(modelName).recognizer;
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->transcriptionUnavailableReason());

    std::optional<QString> error;
    [](std::shared_ptr<platform::WhisperRecognizer> r, std::optional<QString>& out) -> QCoro::Task<> {
        try {
            co_await r->transcribe(std::vector<float>(32'000, 0.0f), {});
        } catch (const platform::LocalizedError& e) {
            out = e.localizedDescription();
        }
    }(recognizer, error);

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, *recognizer->transcriptionUnavailableReason());
    EXPECT_TRUE(error->startsWith("Whisper transcription does not run on Linux in this build")) << error->toStdString();
    EXPECT_EQ(runtime->transcriptionUnavailableReason(), *error) << "the runtime says so before any download";
}

}  // namespace
