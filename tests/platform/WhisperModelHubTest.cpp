/*
 * Checks how a Whisper model gets from a model hub into a folder on disk: the parsing of the hub's
 * listing, the URLs, and whole downloads from a local HTTP server. Most tests share a fixture
 * whose fake hub serves a small model; they start a recognizer coroutine and turn the event loop
 * until its outcome is filled in. They then compare the requests the server saw, the error text
 * and the entries left in the repository folder. The staging tests make folders look old, since
 * age helps tell an abandoned download from one under way.
 */
#include "platform/LocalizedError.h"
#include "platform/modelhub/ModelFolderDownload.h"
#include "platform/modelhub/ModelHub.h"
#include "platform/modelhub/RunningModelDownload.h"
#include "platform/modelhub/StagingFolders.h"
#include "platform/scripted/FakeClock.h"
#include "platform/whisper/ModelHubWhisperRuntime.h"
#include "support/AgedFiles.h"
#include "support/EventLoopWait.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/WatchedFifo.h"

#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeModelHub;

const QString modelName = QStringLiteral("openai_whisper-base");

// Older than any download under way leaves its folder.
constexpr auto abandonedAge = platform::staging::abandonedAfter + std::chrono::minutes(1);

// Where a download of `model` in `folder` stages its files, with `random` as its random part.
QString stagingFolder(const QString& folder, const QString& model, const QString& random = QStringLiteral("Ab12Cd"))
{
    // The name begins with a dot, so a directory listing shows it only when hidden entries are
    // asked for. The random part is six characters long; the sweep test below uses five and seven
    // to show that other lengths are not taken for a staging folder.
    return folder + QStringLiteral("/.") + model + QStringLiteral(".quillorna-download-") + random;
}

// The parser returns either the files or a QString with the error. A flawed listing therefore has
// to come back as a QString, not as a list with the flawed entry left out.
TEST(ModelHubListing, AcceptsOnlyFilesInsideTheModelFolder)
{
    // Only the lengths and the hex digits matter here: 64 digits for a SHA-256, 40 for a SHA-1.
    // Nothing is hashed in this test.
    const QByteArray sha256(64, 'a');
    const QByteArray sha1(40, 'b');
    // Three kinds of accepted file: one with a large-file digest beside its plain oid, one of zero
    // bytes, and one of exactly 2^53 bytes. The large-file digest is written in upper case on
    // purpose.
    const QByteArray good = R"([
        {"type": "directory", "path": "openai_whisper-base/MelSpectrogram.mlmodelc", "size": 0},
        {"type": "file", "path": "openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin", "size": 40000,
         "oid": ")"
        + sha1 + R"(", "lfs": {"oid": ")" + sha256.toUpper() + R"(", "size": 40000}},
        {"type": "file", "path": "openai_whisper-base/config.json", "size": 0, "oid": ")"
        + sha1 + R"("},
        {"type": "file", "path": "openai_whisper-base/huge.bin", "size": 9007199254740992, "oid": ")"
        + sha1 + R"("}
    ])";
    const auto parsed = platform::parseModelHubListing(good, modelName);
    ASSERT_TRUE(std::holds_alternative<std::vector<platform::ModelHubFile>>(parsed));
    const auto& files = std::get<std::vector<platform::ModelHubFile>>(parsed);
    // Four entries went in; the directory is dropped, as there is nothing to fetch for it.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin");
    EXPECT_EQ(files[0].size, 40000);
    ASSERT_TRUE(files[0].digest);
    // The entry carries two digests, and the one under `lfs` wins: the plain oid of a large file
    // belongs to its pointer, so checking the content against it would fail every time.
    EXPECT_EQ(files[0].digest->kind, platform::ModelHubDigest::Kind::sha256);
    // Upper case went in and lower case comes out, so the digest can be compared byte for byte
    // with lower-case hex.
    EXPECT_EQ(files[0].digest->hex, sha256);
    // Zero is a valid size and must stay distinct from a missing one, which is refused below.
    EXPECT_EQ(files[1].size, 0);
    ASSERT_TRUE(files[1].digest);
    // Git hashes a short header with the size in front of the content, so a plain SHA-1 of the
    // file would never match. The kind has to travel with the digits.
    EXPECT_EQ(files[1].digest->kind, platform::ModelHubDigest::Kind::gitBlobSha1);
    // The limit itself is accepted. Up to 2^53 a double holds every whole number exactly; above
    // it, neighbouring sizes start to fall together.
    EXPECT_EQ(files[2].size, platform::maximumModelHubBytes);
    ASSERT_TRUE(files[2].digest);
    EXPECT_EQ(files[2].digest->kind, platform::ModelHubDigest::Kind::gitBlobSha1);

    struct Case {
        const char* why;
        QByteArray json;
    };
    // The folder name that only starts like the model's shows that comparing the beginning of the
    // path is not enough; the whole first part must match. The size just past the limit is
    // 9007199254740994, because 2^53 + 1 does not fit a double and would round to 2^53, which is
    // accepted.
    const Case refused[] = {
        {"walks up out of the folder", R"([{"type": "file", "path": "openai_whisper-base/../../escape.sh"}])"},
        {"absolute path", R"([{"type": "file", "path": "/etc/openai_whisper-base/x"}])"},
        {"another model's folder", R"([{"type": "file", "path": "openai_whisper-tiny/config.json"}])"},
        {"a folder named like the model plus more", R"([{"type": "file", "path": "openai_whisper-base.en/x"}])"},
        {"empty part", R"([{"type": "file", "path": "openai_whisper-base//x"}])"},
        {"dot part", R"([{"type": "file", "path": "openai_whisper-base/./x"}])"},
        {"backslash", R"([{"type": "file", "path": "openai_whisper-base/a\\..\\..\\x"}])"},
        {"no size", R"([{"type": "file", "path": "openai_whisper-base/config.json"}])"},
        {"size as text", R"([{"type": "file", "path": "openai_whisper-base/x", "size": "12"}])"},
        {"negative size", R"([{"type": "file", "path": "openai_whisper-base/x", "size": -1}])"},
        {"fractional size", R"([{"type": "file", "path": "openai_whisper-base/x", "size": 1.5}])"},
        {"size past 2^53", R"([{"type": "file", "path": "openai_whisper-base/x", "size": 9007199254740994}])"},
        {"size past any integer", R"([{"type": "file", "path": "openai_whisper-base/x", "size": 1e30}])"},
        {"no digest", R"([{"type": "file", "path": "openai_whisper-base/x", "size": 3}])"},
        {"a digest that is not hex",
            R"([{"type": "file", "path": "openai_whisper-base/x", "size": 3, "oid": ")" + QByteArray(40, 'g')
                + R"("}])"},
        // The oid of a large-file entry is that of its pointer, never the file's.
        {"a large-file entry without a digest of its own",
            R"([{"type": "file", "path": "openai_whisper-base/x", "size": 7, "oid": ")" + sha1
                + R"(", "lfs": {"oid": "not hex"}}])"},
        {"not JSON", "<html>rate limited</html>"},
        {"not a list", R"({"error": "Repository not found"})"},
    };
    for (const Case& c : refused) {
        EXPECT_TRUE(std::holds_alternative<QString>(platform::parseModelHubListing(c.json, modelName))) << c.why;
    }
}

TEST(ModelHubLocation, BuildsListingAndFileUrlsBelowTheBaseUrl)
{
    // The base URL has a path of its own and ends in a slash: both have to survive, with no
    // doubled slash and without losing `/mirror`.
    platform::ModelHubLocation hub {QUrl("http://127.0.0.1:8080/mirror/"), "team/models", "v2"};
    EXPECT_EQ(hub.listingUrl("openai_whisper-base").toString(),
        "http://127.0.0.1:8080/mirror/api/models/team/models/tree/v2/openai_whisper-base?recursive=true");
    // Left as it is, the `#` in the name would begin a fragment, and the server would be asked for
    // a file called `a b`.
    EXPECT_EQ(hub.fileUrl("openai_whisper-base/a b#1.bin").toString(QUrl::FullyEncoded),
        "http://127.0.0.1:8080/mirror/team/models/resolve/v2/openai_whisper-base/a%20b%231.bin");

    const QUrl current("http://127.0.0.1:8080/api/models/x/tree/main/m?recursive=true");
    EXPECT_EQ(platform::nextPageUrl(R"(<https://hub.example/api/next?cursor=abc>; rel="next")", current),
        QUrl("https://hub.example/api/next?cursor=abc"));
    // The link to the previous page comes first and must be passed over. The second one writes
    // `rel=next` without quotes, which is allowed too.
    EXPECT_EQ(platform::nextPageUrl(R"(</api/models/x/tree/main/m?cursor=2>; rel="prev", </p?c=3>; rel=next)", current),
        QUrl("http://127.0.0.1:8080/p?c=3"));
    // No link to a next page means that the listing is complete.
    EXPECT_EQ(platform::nextPageUrl("", current), std::nullopt);
}

// Filled in by `collect` through a reference, so it has to stay alive until `finished` is true.
// That flag is set last; before it, an empty recognizer and an empty error say nothing yet.
struct RecognizerOutcome {
    bool finished = false;
    std::shared_ptr<platform::WhisperRecognizer> recognizer;
    std::optional<QString> error;
};

// Turns the result or the error of a task into plain fields that a test can poll. Callers drop the
// returned task: the coroutine runs at once up to its first suspension and goes on from the event
// loop. Only LocalizedError is caught; after any other exception `finished` stays false and the
// caller's wait fails.
QCoro::Task<> collect(QCoro::Task<std::shared_ptr<platform::WhisperRecognizer>> task, RecognizerOutcome& outcome)
{
    try {
        outcome.recognizer = co_await std::move(task);
    } catch (const platform::LocalizedError& error) {
        outcome.error = error.localizedDescription();
    }
    outcome.finished = true;
}

// The base class brings the parts that the tests share: `hub`, `server`, `root` and `runtime`,
// with the hub answering through the server and the runtime storing models below the root.
class ModelHubRuntimeTest : public ::testing::Test,
                            protected testing_support::LocalModelHubRuntime<platform::ModelHubWhisperRuntime>
{
protected:
    // Opened here and not in a constructor, because a failed ASSERT in SetUp keeps the test body
    // from running against a hub that is not there.
    void SetUp() override { ASSERT_TRUE(openHub()); }

    // Waits for the end of the download by turning the event loop, which also lets the local
    // server answer in the same thread of control. Tests that have to step in while a download
    // runs call `collect` themselves instead.
    RecognizerOutcome makeRecognizer(const QString& name, platform::WhisperRecognizerOptions options = {})
    {
        RecognizerOutcome outcome;
        collect(runtime->makeRecognizer(name, options), outcome);
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));
        return outcome;
    }

    QStringList repositoryEntries() const
    {
        // Hidden entries are included because staging folders start with a dot; without them a
        // leftover would go unnoticed. A repository folder that does not exist gives an empty
        // list.
        return QDir(runtime->repositoryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QByteArray readModelFile(const QString& relativePath) const
    {
        QFile file(runtime->modelFolder(modelName) + QLatin1Char('/') + relativePath);
        // The marker keeps a missing file apart from one that arrived empty, and it shows up in
        // the message of a failed comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(ModelHubRuntimeTest, DownloadsTheListingThenEachFileIntoAFolderNamedAfterTheModel)
{
    testing_support::LogCapture log;
    const auto files = FakeModelHub::smallModel();
    hub.serveModel(modelName, files);

    // With `verbose` set, the download writes the log lines counted at the end of this test.
    const RecognizerOutcome outcome = makeRecognizer(modelName, {.downloadAllowed = true, .verbose = true});

    ASSERT_EQ(outcome.error, std::nullopt);
    ASSERT_TRUE(outcome.recognizer);
    EXPECT_EQ(outcome.recognizer->modelName(), modelName);
    EXPECT_EQ(runtime->repositoryFolder(), root.path() + "/test/whisper");
    EXPECT_EQ(repositoryEntries(), QStringList {modelName}) << "no staging folder is left behind";
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(runtime->modelFolder(modelName)));
    // The paths are compared as an ordered list: the listing comes first, then each file once, in
    // the order of the listing. A repeated or additional request fails the test as well.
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
    // An empty folder of this name is enough. Completeness is judged by the presence of this one
    // component and not by its content, which is why an unfinished download must never leave it in
    // the model's final place.
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/MelSpectrogram.mlmodelc"));

    EXPECT_TRUE(makeRecognizer(modelName, {.downloadAllowed = false}).recognizer);
    // The default options allow a download, so here it is the folder on disk that keeps the hub
    // from being asked.
    EXPECT_TRUE(makeRecognizer(modelName).recognizer);
    EXPECT_TRUE(server.requests().empty());

    // With downloads forbidden, a missing model is an error at once; not even its listing is
    // requested.
    const RecognizerOutcome missing = makeRecognizer("openai_whisper-tiny", {.downloadAllowed = false});
    EXPECT_EQ(missing.error, "The Whisper model openai_whisper-tiny is not downloaded.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelHubRuntimeTest, AFolderWithoutThePresenceComponentIsReplacedByAWholeDownload)
{
    // The encoder alone does not make the folder count as complete, so the model is downloaded
    // although its folder exists.
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/AudioEncoder.mlmodelc"));
    QFile leftover(runtime->modelFolder(modelName) + "/stale.bin");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    hub.serveModel(modelName, FakeModelHub::smallModel());

    ASSERT_TRUE(makeRecognizer(modelName).recognizer);
    EXPECT_TRUE(platform::WhisperRuntime::isCompleteModelFolder(runtime->modelFolder(modelName)));
    // The small model has no such file. That it is gone shows that the old folder was replaced as
    // a whole and not merely filled up, which could mix files of two downloads.
    EXPECT_FALSE(QFile::exists(runtime->modelFolder(modelName) + "/stale.bin"));
}

TEST_F(ModelHubRuntimeTest, ABrokenDownloadLeavesNoFolderThatLooksComplete)
{
    struct Case {
        const char* why;
        // Replaces one answer of a hub that otherwise serves the whole model correctly. It has to
        // run after `serveModel`, which would overwrite the broken answer with a good one.
        std::function<void(FakeModelHub&, testing_support::LocalHttpServer&)> breakIt;
        QString errorStart;
    };
    const QString encoder = FakeModelHub::filePath(modelName, "AudioEncoder.mlmodelc/weights/weight.bin");
    const QString decoder = FakeModelHub::filePath(modelName, "TextDecoder.mlmodelc/weights/weight.bin");
    const QString config = FakeModelHub::filePath(modelName, "config.json");
    // Taken from the last file of the small model, which has to remain config.json for the cases
    // below to use the right size.
    const qsizetype configSize = FakeModelHub::smallModel().back().content.size();
    const Case cases[] = {
        {"connection closed in the middle of a file",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                // The last field ends the response after 150,000 of its 300,000 bytes. The status
                // is still 200, so the failure shows only while the body is being read.
                http.serve(encoder, {200, FakeModelHub::patterned(300'000), {}, 150'000});
            },
            "The download of openai_whisper-base stopped before every file arrived"},
        {"a file shorter than the listing says",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                // This response is complete in itself. Only the comparison with the listed 120,000
                // bytes shows that the file is too short.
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
        {"weights of the listed size whose bytes differ from the listed SHA-256",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                QByteArray damaged = FakeModelHub::patterned(120'000);
                // One flipped bit leaves the size at 120,000 bytes, so the size check passes and
                // the digest alone can tell.
                damaged[60'000] = static_cast<char>(damaged[60'000] ^ 1);
                http.serve(decoder, {200, damaged, {}, std::nullopt});
            },
            "The download of openai_whisper-base arrived damaged: "
            "openai_whisper-base/TextDecoder.mlmodelc/weights/weight.bin does not match the model hub's checksum."},
        {"a small file of the listed size that is not the one listed",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                // As long as the listed file but with other bytes, so small files need their
                // digest checked just as the weights do.
                http.serve(config, {200, QByteArray(configSize, 'x'), {}, std::nullopt});
            },
            "The download of openai_whisper-base arrived damaged: openai_whisper-base/config.json does not match "
            "the model hub's checksum."},
        {"a body that never ends",
            [&](FakeModelHub&, testing_support::LocalHttpServer& http) {
                testing_support::LocalHttpServer::Response endless;
                // Without an end to the body, a check made after the transfer would never be
                // reached. The listed size has to serve as a limit while the bytes arrive.
                endless.stream = testing_support::LocalHttpServer::Stream {QByteArray(64 * 1024, 'z')};
                http.serve(config, endless);
            },
            QStringLiteral("The model hub sent more than the %1 bytes it listed for the file "
                           "\"openai_whisper-base/config.json\"; the download of openai_whisper-base was stopped.")
                .arg(configSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case has its own server, hub, root and runtime. Nothing that one case left on disk
        // or in the count of streamed bytes can reach the next.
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
        // Only the start is compared, because some messages go on with details that a case leaves
        // open, such as how many bytes came through before the connection closed.
        EXPECT_TRUE(outcome.error->startsWith(c.errorStart)) << outcome.error->toStdString();
        // A body past its listed size is cut off as it arrives, not once the disk is full.
        EXPECT_LT(http.streamedBytes(), 4'000'000);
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
        QString errorStart;
    };
    // This file lies inside the presence component, so a listing that names it cannot be refused
    // for lacking that component, and the flaw under test gets its turn.
    const QByteArray weights = "openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin";
    // Forty hex digits are a well-formed digest, so the listings that use it are refused for their
    // sizes and not for a missing checksum.
    const QByteArray oid = R"(, "oid": ")" + QByteArray(40, '0') + R"(")";
    // The listing without end consists of spaces, which JSON allows before a value, so only a size
    // limit can stop it. Two files of 2^53 bytes each pass the limit for one file but not the one
    // for the sum. A single such file passes both and fails on disk space: 9007199254740992 bytes
    // are 9007199254.7 MB. That message is compared only up to the free space, which differs
    // between machines.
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
        {"a file without a size", {200, R"([{"type": "file", "path": ")" + weights + R"("}])", {}, std::nullopt},
            "The model hub's list of files for openai_whisper-base gives no valid size for "
            "\"openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin\"; nothing was downloaded."},
        {"a size past any integer",
            {200, R"([{"type": "file", "path": ")" + weights + R"(", "size": 1e30}])", {}, std::nullopt},
            "The model hub's list of files for openai_whisper-base gives no valid size for "
            "\"openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin\"; nothing was downloaded."},
        {"a file without a checksum",
            {200, R"([{"type": "file", "path": ")" + weights + R"(", "size": 3}])", {}, std::nullopt},
            "The model hub's list of files for openai_whisper-base gives no valid checksum for "
            "\"openai_whisper-base/MelSpectrogram.mlmodelc/weights/weight.bin\"; nothing was downloaded."},
        {"a listing without end", {.stream = testing_support::LocalHttpServer::Stream {QByteArray(64 * 1024, ' ')}},
            "The model hub's list of files for openai_whisper-base is larger than any model's list; nothing was "
            "downloaded."},
        {"sizes that add up past any model",
            {200,
                R"([{"type": "file", "path": ")" + weights + R"(", "size": 9007199254740992)" + oid + R"(},
                    {"type": "file", "path": "openai_whisper-base/b.bin", "size": 9007199254740992)"
                    + oid + R"(}])",
                {}, std::nullopt},
            "The model hub's list of files for openai_whisper-base adds up to more bytes than any model has; "
            "nothing was downloaded."},
        {"more than the disk has free",
            {200, R"([{"type": "file", "path": ")" + weights + R"(", "size": 9007199254740992)" + oid + R"(}])", {},
                std::nullopt},
            "There is not enough free space on the disk for the model openai_whisper-base: it needs 9007199254.7 MB, "
            "and "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The cases share the fixture's server, so each one replaces the listing of the case
        // before it.
        server.serve(FakeModelHub::listingPath(modelName), c.listing);
        // The server's record grows from case to case, so the requests of one case are counted
        // from here.
        const auto requestsBefore = server.requests().size();

        const RecognizerOutcome outcome = makeRecognizer(modelName);

        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->startsWith(c.errorStart)) << outcome.error->toStdString();
        EXPECT_EQ(server.requests().size(), requestsBefore + 1) << "only the listing was asked for";
        EXPECT_FALSE(QFileInfo::exists(runtime->modelFolder(modelName)));
    }
    // From `test/whisper` below the root, the path `openai_whisper-base/../../../.bashrc` leads
    // through `whisper` and `test` up to the root itself. Had the file been written, this is where
    // it would lie.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/.bashrc"));
}

TEST_F(ModelHubRuntimeTest, RefusesModelNamesThatAreNotOneFolderName)
{
    // The name becomes part of a path on disk. Joined to the repository folder, an empty name
    // would mean that folder itself and `..` its parent, so both are refused along with names that
    // contain a slash.
    for (const QString& name : {QString(""), QString(".."), QString("../openai_whisper-base"), QString("a/b")}) {
        EXPECT_EQ(makeRecognizer(name).error, QString("\"%1\" is not the name of a Whisper model.").arg(name));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelHubRuntimeTest, FollowsTheListingAcrossPages)
{
    auto files = FakeModelHub::smallModel();
    hub.serveModel(modelName, files);
    // The model is split after its second file, so neither page is enough on its own.
    const std::vector<FakeModelHub::File> firstPage(files.begin(), files.begin() + 2);
    const std::vector<FakeModelHub::File> secondPage(files.begin() + 2, files.end());
    const QString nextPage = FakeModelHub::listingPath(modelName) + "?recursive=true&cursor=2";
    // Set after `serveModel` to replace the full listing with the first page. The link holds only
    // a path and is resolved against the page it came with. If it were ignored, the files of the
    // second page would read as missing.
    server.serve(FakeModelHub::listingPath(modelName),
        {200, FakeModelHub::listingJson(modelName, firstPage), {{"Link", "<" + nextPage.toUtf8() + ">; rel=\"next\""}},
            std::nullopt});
    server.serve(nextPage, {200, FakeModelHub::listingJson(modelName, secondPage), {}, std::nullopt});

    ASSERT_TRUE(makeRecognizer(modelName).recognizer);
    for (const auto& file : files) {
        EXPECT_EQ(readModelFile(file.relativePath), file.content) << file.relativePath.toStdString();
    }
}

TEST_F(ModelHubRuntimeTest, TheListingGoesOnOnlyAtNewPagesOfItsOwnHubAndNotForever)
{
    // Opening a named pipe can be noticed, unlike reading an ordinary file. It shows whether a
    // `file:` link was followed, even if the error text came out right.
    testing_support::WatchedFifo fifo;
    ASSERT_TRUE(fifo.isMade());
    const auto files = FakeModelHub::smallModel();
    const QString listing = FakeModelHub::listingPath(modelName);
    const QByteArray firstPage = FakeModelHub::listingJson(modelName, files);
    const auto linkTo = [](const QString& url) {
        return QList<std::pair<QByteArray, QByteArray>> {{"Link", "<" + url.toUtf8() + ">; rel=\"next\""}};
    };
    // Another name for this computer with the same port and path. The page could be reached, so it
    // is the comparison of hosts that has to refuse it.
    QUrl otherHost = server.baseUrl();
    otherHost.setHost("localhost");
    otherHost.setPath(listing);
    // Here host, port and path stay the same and only the scheme differs.
    QUrl otherScheme = server.baseUrl();
    otherScheme.setScheme("https");
    otherScheme.setPath(listing);
    struct Case {
        const char* why;
        QString next;
        // The error, or none when the listing ends there and the model arrives.
        std::optional<QString> error;
    };
    const QString notOnHub
        = "The model hub's list of files for openai_whisper-base goes on at %1, which is not on the model hub; nothing "
          "was downloaded.";
    // The first three links lead away from the hub and fail the download. The last one names the
    // page just read: this ends the listing without an error, and since that page already holds
    // the whole model, the download completes.
    const Case cases[] = {
        {"a file on this computer", QUrl::fromLocalFile(fifo.path()).toString(),
            notOnHub.arg(QUrl::fromLocalFile(fifo.path()).toDisplayString())},
        {"another host", otherHost.toString(), notOnHub.arg(otherHost.toDisplayString())},
        {"another scheme", otherScheme.toString(), notOnHub.arg(otherScheme.toDisplayString())},
        {"the page itself", listing + "?recursive=true", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh root for each case, as a model that one case completed would otherwise be used
        // by the next without asking the hub.
        QTemporaryDir caseRoot;
        platform::ModelHubWhisperRuntime caseRuntime(
            {server.baseUrl(), FakeModelHub::repository, FakeModelHub::revision}, caseRoot.path());
        hub.serveModel(modelName, files);
        server.serve(listing, {200, firstPage, linkTo(c.next), std::nullopt});
        const auto requestsBefore = server.requests().size();

        RecognizerOutcome outcome;
        collect(caseRuntime.makeRecognizer(modelName, {}), outcome);
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }));

        EXPECT_EQ(outcome.error, c.error);
        // The recorded paths carry no query, so a second request for the page with
        // `?recursive=true` would be counted here as well. Requests of earlier cases are cut off
        // first.
        EXPECT_EQ(server.requestedPaths().mid(static_cast<qsizetype>(requestsBefore)).count(listing), 1)
            << "the listing is asked for once";
        EXPECT_EQ(platform::WhisperRuntime::isCompleteModelFolder(caseRuntime.modelFolder(modelName)), !c.error);
    }
    EXPECT_FALSE(fifo.wasOpened());

    // A listing that names one more page after another is given up.
    for (int page = 0; page <= platform::ModelFolderDownload::maximumListingPages; ++page) {
        // Each page links to one with a new cursor, so the check for repeated pages cannot end the
        // chain. With a limit of 100, cursors 0 to 100 and the listing itself make 102 pages, and
        // the last of them still links on.
        server.serve(listing + QString("?cursor=%1").arg(page),
            {200, page == 0 ? firstPage : "[]", linkTo(listing + QString("?cursor=%1").arg(page + 1)), std::nullopt});
    }
    // The entry to the chain, itself without files. The whole model is listed under cursor 0, so
    // the download is given up for the number of pages and not for lack of files.
    server.serve(listing, {200, "[]", linkTo(listing + "?cursor=0"), std::nullopt});
    EXPECT_EQ(makeRecognizer(modelName).error,
        "The model hub's list of files for openai_whisper-base runs over more than 100 pages; nothing was "
        "downloaded.");
    EXPECT_FALSE(QFileInfo::exists(runtime->modelFolder(modelName)));
}

TEST_F(ModelHubRuntimeTest, ADownloadThatBarelyMovesIsGivenUp)
{
    platform::FakeClock clock;
    // Works on the same root as the fixture's runtime, so `repositoryEntries` looks into the
    // folder this one writes to. The clock is declared first and therefore outlives the runtime
    // that points to it.
    platform::ModelHubWhisperRuntime slowRuntime({server.baseUrl(), FakeModelHub::repository, FakeModelHub::revision},
        root.path(), {.minimumBytesPerSecond = 1000, .window = std::chrono::seconds(60), .clock = &clock});
    hub.serveModel(modelName, FakeModelHub::smallModel());
    const QString trickle = FakeModelHub::filePath(modelName, "AudioEncoder.mlmodelc/weights/weight.bin");
    testing_support::LocalHttpServer::Response slow;
    // One byte every 50 ms is about 20 bytes a second, far below the 1000 asked for. The
    // connection never falls silent, so a mere check for silence would not end this download.
    slow.stream = testing_support::LocalHttpServer::Stream {"x", 300'000, std::chrono::milliseconds(50)};
    server.serve(trickle, slow);

    RecognizerOutcome outcome;
    collect(slowRuntime.makeRecognizer(modelName, {}), outcome);
    // The clock may move only once the slow file has been requested; otherwise the minute could
    // pass before there is a transfer to measure.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.requestedPaths().contains(trickle); }));
    // One second short of the window nothing may be given up yet; the next second completes the
    // 60.
    clock.advance(std::chrono::seconds(59));
    EXPECT_FALSE(outcome.finished);
    clock.advance(std::chrono::seconds(1));
    // Moving the clock only triggers the end. The coroutine still needs turns of the event loop to
    // clean up and report its error.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }, std::chrono::seconds(10)));

    EXPECT_EQ(outcome.error,
        "The download of openai_whisper-base was given up: the model hub sent less than 1000 bytes a second for 60 "
        "seconds.");
    EXPECT_EQ(repositoryEntries(), QStringList {}) << "nothing stays";
    // The speed check must not leave a timer waiting on the clock once the download is over.
    EXPECT_EQ(clock.pendingWorkCount(), 0);
}

TEST_F(ModelHubRuntimeTest, ARunningDownloadStopsWhenCancelledAndLeavesNothing)
{
    hub.serveModel(modelName, FakeModelHub::smallModel());
    const QString held = FakeModelHub::filePath(modelName, "TextDecoder.mlmodelc/weights/weight.bin");
    // Keeps this request unanswered, which stops the download at a known point after it has
    // started and before it can finish.
    server.hold(held);
    EXPECT_FALSE(platform::RunningModelDownload::cancel(runtime->modelFolder(modelName))) << "nothing runs yet";

    RecognizerOutcome outcome;
    collect(runtime->makeRecognizer(modelName, {}), outcome);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    // Cancelling goes by model folder: asking for another model finds nothing to stop and leaves
    // this download running.
    EXPECT_FALSE(platform::RunningModelDownload::cancel(runtime->modelFolder("openai_whisper-tiny")));
    EXPECT_TRUE(platform::RunningModelDownload::cancel(runtime->modelFolder(modelName)));
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }, std::chrono::seconds(10)));

    // A cancelled download ends with the error for cancelling, not with the one for a broken
    // connection, although the transfer was cut off in the middle.
    EXPECT_EQ(outcome.error, platform::CancelledError().localizedDescription());
    EXPECT_FALSE(outcome.recognizer);
    EXPECT_EQ(repositoryEntries(), QStringList {}) << "the files that had arrived are gone";
    server.release(held);
}

// Before a download, an earlier one of the same model that died with its program goes; one
// that another copy of the program (another machine on the same network home) still runs
// keeps its folder, and so does another model's.
TEST_F(ModelHubRuntimeTest, RemovesTheStagingFolderOfADownloadThatDiedWithTheProgramAndNoOther)
{
    const QString folder = runtime->repositoryFolder();
    const QString abandoned = stagingFolder(folder, modelName);
    const QString otherCopys = stagingFolder(folder, modelName, "Xy34Zw");
    // This name begins with the name of the model being downloaded, so a search by prefix alone
    // would remove it too.
    const QString otherModel = stagingFolder(folder, "openai_whisper-base.en");
    ASSERT_TRUE(QDir().mkpath(abandoned + "/openai_whisper-base/MelSpectrogram.mlmodelc"));
    ASSERT_TRUE(QDir().mkpath(otherModel));
    ASSERT_TRUE(testing_support::ageTree(abandoned, abandonedAge));
    ASSERT_TRUE(testing_support::ageTree(otherModel, abandonedAge));
    // The other copy's folder was made long ago; the file it writes now is what is new.
    ASSERT_TRUE(QDir().mkpath(otherCopys + "/openai_whisper-base/AudioEncoder.mlmodelc"));
    ASSERT_TRUE(testing_support::ageTree(otherCopys, abandonedAge));
    QFile arriving(otherCopys + "/openai_whisper-base/AudioEncoder.mlmodelc/weight.bin");
    // An empty file is enough. It is made after the rest was aged, so the tree is no longer old
    // throughout.
    ASSERT_TRUE(arriving.open(QIODevice::WriteOnly));
    arriving.close();
    hub.serveModel(modelName, FakeModelHub::smallModel());

    // No separate call starts the sweep: asking for the model does, as part of its download.
    ASSERT_TRUE(makeRecognizer(modelName).recognizer);

    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(arriving.fileName())) << "a download under way in another copy is not touched";
    EXPECT_TRUE(QFileInfo::exists(otherModel)) << "another model's download is not touched";
}

// The program quitting (the termination signal of a logout, or the menu's Quit) ends the
// event loop with a download in the middle: its staging folder goes with it, and only it.
TEST_F(ModelHubRuntimeTest, AQuitInTheMiddleOfADownloadTakesItsStagingFolderAlong)
{
    hub.serveModel(modelName, FakeModelHub::smallModel());
    const QString held = FakeModelHub::filePath(modelName, "TextDecoder.mlmodelc/weights/weight.bin");
    server.hold(held);
    // A finished model beside the download, to show that quitting removes the staging folder and
    // not the repository around it.
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder("openai_whisper-tiny") + "/MelSpectrogram.mlmodelc"));
    RecognizerOutcome outcome;
    collect(runtime->makeRecognizer(modelName, {.downloadAllowed = true}), outcome);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return server.heldRequestCount() == 1; }));
    const QStringList whileDownloading = repositoryEntries();
    // The finished model and one staging folder; the model being downloaded must not appear under
    // its own name yet. The staging folder sorts first because of its dot.
    ASSERT_EQ(whileDownloading.size(), 2) << whileDownloading.join(' ').toStdString();
    EXPECT_TRUE(whileDownloading.first().startsWith(".openai_whisper-base.quillorna-download-"));
    // A sweep for what earlier runs left behind keeps the folder of a download under way,
    // even one that has not written for long.
    ASSERT_TRUE(testing_support::ageTree(runtime->repositoryFolder() + '/' + whileDownloading.first(), abandonedAge));
    platform::ModelFolderDownload::removeAbandonedDownloads({runtime->repositoryFolder()});
    // The sweep runs in the background, so the entries are compared only after that work has
    // ended. An earlier look would pass even if the folder were about to be removed.
    ASSERT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));
    EXPECT_EQ(repositoryEntries(), whileDownloading);

    // Queued so that it runs inside `exec`: a quit before the event loop has started would have no
    // effect, and `exec` would not return.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // Checked before the event loop turns again, so the folder must be gone by the time `exec`
    // returns. A cleanup waiting for later events would not run in a program that is ending.
    EXPECT_EQ(repositoryEntries(), QStringList {"openai_whisper-tiny"});
    // The quit took away the folder but did not end the coroutine, so the download is still
    // registered and can be cancelled. It has to finish before this function returns, because it
    // writes to `outcome`.
    EXPECT_TRUE(platform::RunningModelDownload::cancel(runtime->modelFolder(modelName)));
    server.release(held);
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return outcome.finished; }, std::chrono::seconds(10)));
    // Looked at once more, since the coroutine's own winding up must not bring the folder back.
    EXPECT_EQ(repositoryEntries(), QStringList {"openai_whisper-tiny"});
}

// At start, what downloads of earlier runs left behind goes, whatever model they were for,
// in every folder given; nothing else does: not a folder a person named much like one, not
// one another copy of the program is still writing to, not what a link of that name points to.
TEST_F(ModelHubRuntimeTest, TheStagingFoldersEarlierRunsLeftBehindAreRemovedAndNothingElse)
{
    // A second temporary folder outside the root, to be the target of the link below. Its content
    // must survive the sweep.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString otherRepository = root.path() + "/test/parakeet";
    const QString folder = runtime->repositoryFolder();
    // Two models in one repository and a third in another, with different random parts: the sweep
    // goes by the form of the name, not by a known model.
    const QStringList abandoned {stagingFolder(folder, "openai_whisper-base"),
        stagingFolder(folder, "family_variant", "xYz987"), stagingFolder(otherRepository, "parakeet-tdt-0.6b-v3")};
    // All of these are old enough to go, so only their names protect them. They lack the marker,
    // the model name, the leading dot or a random part of exactly six characters; one is a
    // finished model.
    const QStringList keptAlthoughOld {folder + "/.download-my-backup", folder + "/.download-old-models",
        folder + "/.download-2024-notes1", folder + "/.download-openai_whisper-base-Ab12Cd",
        stagingFolder(folder, "openai_whisper-base", "Ab12Cd7"), stagingFolder(folder, "openai_whisper-base", "Ab12C"),
        folder + "/.quillorna-download-Ab12Cd", folder + "/openai_whisper-base.quillorna-download-Ab12Cd",
        folder + "/openai_whisper-base/MelSpectrogram.mlmodelc", otherRepository + "/download-parakeet-Ab12Cd"};
    // The opposite of the list above: the name fits in every part, and only the recent time keeps
    // the folder. That is why it is left out of the aging below.
    const QString underWay = stagingFolder(folder, "openai_whisper-small", "Qq11Ww");
    for (const QString& path : abandoned + keptAlthoughOld) {
        ASSERT_TRUE(QDir().mkpath(path + "/model/weights")) << path.toStdString();
        ASSERT_TRUE(testing_support::ageTree(path, abandonedAge)) << path.toStdString();
    }
    ASSERT_TRUE(QDir().mkpath(underWay + "/model/weights"));
    // Name and age fit here, but it is a plain file, and only folders are swept.
    QFile plainFile(stagingFolder(folder, "openai_whisper-tiny"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    ASSERT_TRUE(QDir().mkpath(elsewhere.path() + "/the user's own folder"));
    const QString link = stagingFolder(folder, "openai_whisper-large", "Zz99Zz");
    // The link has a fitting name too. A removal that went through it would empty the folder it
    // points to.
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    // Both the link and its target are made old, so neither can be kept merely for being new.
    for (const QString& path : {plainFile.fileName(), link, elsewhere.path()}) {
        ASSERT_TRUE(testing_support::ageTree(path, abandonedAge)) << path.toStdString();
    }

    // The last folder does not exist; this must not keep the others from being swept.
    platform::ModelFolderDownload::removeAbandonedDownloads({folder, otherRepository, root.path() + "/missing"});
    ASSERT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));

    for (const QString& path : abandoned) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    for (const QString& path : keptAlthoughOld + QStringList {underWay}) {
        EXPECT_TRUE(QFileInfo::exists(path + "/model/weights")) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(plainFile.fileName()));
    // `isSymLink` looks at the link itself, while `exists` would follow it and answer for its
    // target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + "/the user's own folder"));
}

TEST_F(ModelHubRuntimeTest, ItsRecognizerSaysThatTranscriptionDoesNotRunInThisBuild)
{
    ASSERT_TRUE(QDir().mkpath(runtime->modelFolder(modelName) + "/MelSpectrogram.mlmodelc"));
    const auto recognizer = makeRecognizer(modelName).recognizer;
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->transcriptionUnavailableReason());

    std::optional<QString> error;
    // The lambda captures nothing, because it is gone at the end of this statement while a
    // coroutine may still be suspended. Parameters are kept in the coroutine's own frame, and
    // taking the recognizer by value keeps it alive there.
    [](std::shared_ptr<platform::WhisperRecognizer> r, std::optional<QString>& out) -> QCoro::Task<> {
        try {
            co_await r->transcribe(std::vector<float>(32'000, 0.0f), {});
        } catch (const platform::LocalizedError& e) {
            out = e.localizedDescription();
        }
    }(recognizer, error);

    // The event loop is not turned between the call and this check, so `transcribe` has to fail
    // right away, without waiting for anything.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, *recognizer->transcriptionUnavailableReason());
    EXPECT_TRUE(error->startsWith("Whisper transcription does not run on Linux in this build")) << error->toStdString();
    // The runtime gives the same reason as its recognizer, so a caller can learn it without first
    // fetching a model.
    EXPECT_EQ(runtime->transcriptionUnavailableReason(), *error) << "the runtime says so before any download";
}

}  // namespace
