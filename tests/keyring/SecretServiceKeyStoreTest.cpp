// The key store against a real Secret Service: gnome-keyring-daemon on a private bus,
// started by the tests. Each test runs in a process of its own under ctest, since the
// process keeps its first bus connection.

#include "KeyringFixture.h"

#include "pipeline/LLMService.h"
#include "platform/linux/LibsecretKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"
#include "support/ServiceReplies.h"
#include "support/TaskOutcome.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

const QString olderService = "com.murmelink.openai-api-key";

class SecretServiceKeyStoreTest : public keyring_test::KeyringTest
{
protected:
    int itemCount(const QString& itemService, const QString& account)
    {
        // secret-tool prints a "label = " line for each item. Those after a line break are
        // counted, and one at the very start of the output adds 1 through the bool. A failed
        // search gives -1, which no expected count can match.
        const auto listing = secretTool({"search", "--all", "service", itemService, "account", account});
        return listing ? int(listing->count("\nlabel = ") + listing->startsWith("label = ")) : -1;
    }
};

TEST_F(SecretServiceKeyStoreTest, StoresReadsReplacesAndRemovesAKey)
{
    // An account without an item reads as no value.
    EXPECT_EQ(keys.read(programKeyringService, "deepgram"), std::nullopt);

    // Blanks and line breaks at the ends are trimmed, so the next two reads find the bare key.
    EXPECT_TRUE(keys.save(programKeyringService, "deepgram", "  dg-first\n").saved);
    EXPECT_EQ(keys.read(programKeyringService, "deepgram"), "dg-first");
    EXPECT_EQ(lookUp(programKeyringService, "deepgram"), "dg-first") << "other programs find it by service and account";

    EXPECT_TRUE(keys.save(programKeyringService, "deepgram", "dg-second").saved);
    EXPECT_EQ(keys.read(programKeyringService, "deepgram"), "dg-second");
    // Reading alone could not tell a replaced item from a second one stored beside it.
    EXPECT_EQ(itemCount(programKeyringService, "deepgram"), 1);
    EXPECT_EQ(keys.read(programKeyringService, "elevenlabs"), std::nullopt) << "accounts are kept apart";

    keys.remove(programKeyringService, "deepgram");
    EXPECT_EQ(keys.read(programKeyringService, "deepgram"), std::nullopt);
    // Removing a key that is already gone has to pass quietly; there is no result to check.
    keys.remove(programKeyringService, "deepgram");
}

TEST_F(SecretServiceKeyStoreTest, AKeyWithALineBreakInsideIsRefusedAndTheOldOneStays)
{
    ASSERT_TRUE(keys.save(programKeyringService, "deepl-api-key", "dl-old:fx").saved);

    // The line break stands inside the key, where trimming does not reach it, so the save is
    // refused before the stored item is touched.
    const auto result = keys.save(programKeyringService, "deepl-api-key", "dl-new\r\nX-Injected: 1");

    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.failureMessage.isEmpty());
    EXPECT_EQ(keys.read(programKeyringService, "deepl-api-key"), "dl-old:fx");
}

TEST_F(SecretServiceKeyStoreTest, ALanguageModelKeyOfAnOlderVersionIsReadAndReplaced)
{
    // Stored the way an older version did: another service, the bare provider as account.
    ASSERT_TRUE(secretTool({"store", "--label=old key", "service", olderService, "account", "openai"}, "sk-older"));
    platform::InMemoryUserDefaults defaults;
    QNetworkAccessManager network;
    quillorna::LLMService llm(defaults, keys, network, localEndpoints(QUrl("http://127.0.0.1:9")));

    // There is no item under the current service yet, so the key comes from the older one.
    EXPECT_EQ(testing_support::awaited(llm.requestKey(quillorna::LLMProvider::openAI)), "sk-older");

    // Saving writes the current item and removes the older one; the two lookups below check both
    // halves in the keyring itself.
    ASSERT_TRUE(testing_support::awaited(llm.setAPIKey("sk-current", quillorna::LLMProvider::openAI)).saved);
    EXPECT_EQ(testing_support::awaited(llm.requestKey(quillorna::LLMProvider::openAI)), "sk-current");
    EXPECT_EQ(lookUp(programKeyringService, "llm-openai"), "sk-current");
    EXPECT_EQ(lookUp(olderService, "openai"), std::nullopt);

    // Planted again, so that the removal below meets a current and an older item together.
    ASSERT_TRUE(secretTool({"store", "--label=old key", "service", olderService, "account", "openai"}, "sk-older"));
    testing_support::awaited(llm.setAPIKey("", quillorna::LLMProvider::openAI));
    // An older item left behind would be returned here as sk-older, and the key the user removed
    // would be back.
    EXPECT_EQ(testing_support::awaited(llm.requestKey(quillorna::LLMProvider::openAI)), "");
    EXPECT_EQ(lookUp(olderService, "openai"), std::nullopt);
}

// A desktop session without any keyring, or no session bus at all.
class WithoutSecretService : public ::testing::Test
{
protected:
    void expectNoKeyring()
    {
        // The capture starts before the store is made, so it also holds what the store logs while
        // starting. The caller must already have settled which bus the process uses.
        LogCapture log;
        platform::LibsecretKeyStore keys;
        EXPECT_EQ(keys.read(programKeyringService, "llm-openai"), std::nullopt);
        // read() gives no value both for a missing key and for a missing keyring; lookup() is what
        // tells the two apart.
        const platform::KeyLookup found = keys.lookup(programKeyringService, "llm-openai");
        EXPECT_EQ(found.key, std::nullopt);
        EXPECT_TRUE(found.keyringUnreachable) << "no keyring is not the same as no key";
        const auto result = keys.save(programKeyringService, "llm-openai", "sk-nowhere");
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.failureMessage, platform::KeyStore::keyringNeededMessage());
        // The refused key must not reach the log along with the failure.
        EXPECT_FALSE(log.lines().join('\n').contains("sk-nowhere"));
    }
};

TEST_F(WithoutSecretService, ABusWithoutKeyringFindsNoKeyAndSaysAKeyringIsNeeded)
{
    // The bus is a local of the test, so it is still running while expectNoKeyring() talks to it.
    PrivateSecretService bus(PrivateSecretService::Kind::busWithoutKeyring);
    ASSERT_TRUE(bus.start()) << bus.errorText().toStdString();
    if (!useSessionBusForThisProcess(bus.busAddress())) {
        GTEST_SKIP() << "this process already talks to another bus; run the test on its own";
    }
    expectNoKeyring();
}

TEST_F(WithoutSecretService, NoBusAtAllFindsNoKeyAndSaysAKeyringIsNeeded)
{
    QTemporaryDir folder;
    // The folder exists but has no such socket in it, so connecting to this address fails.
    if (!useSessionBusForThisProcess("unix:path=" + folder.filePath("no-bus-here").toUtf8())) {
        GTEST_SKIP() << "this process already talks to another bus; run the test on its own";
    }
    expectNoKeyring();
}

// An X11 session without a session bus: GLib would launch a bus of its own through
// dbus-launch, which outlives the program. A dbus-launch of the test's own records a call.
TEST_F(WithoutSecretService, NoBusIsLaunchedWhenTheSessionHasNone)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath("dbus-launch-was-run");
    QDir(folder.path()).mkdir("bin");
    QFile launcher(folder.filePath("bin/dbus-launch"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    // The script leaves the marker file and then fails, so a launch can be noticed afterwards
    // without a second bus being started.
    launcher.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexit 1\n");
    // Closing writes the script out; Linux also refuses to run a file that is still open for
    // writing.
    launcher.close();
    // Without the execute permission the search along PATH would pass over the script, and the
    // test would prove nothing.
    launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // GLib also looks for a socket named bus in this directory; the temporary folder has none.
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    // GLib tries dbus-launch only when a display is set, so without this line the case under test
    // would not arise.
    qputenv("DISPLAY", ":32761");
    // The test's folder comes first, so its dbus-launch is found before an installed one. The rest
    // of PATH stays, as the script needs touch.
    qputenv("PATH", folder.filePath("bin").toUtf8() + ':' + qgetenv("PATH"));

    expectNoKeyring();
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
