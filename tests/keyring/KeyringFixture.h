#pragma once

// A real Secret Service for the tests of this folder: gnome-keyring-daemon on a private
// bus, started once per test program. Each test runs in a process of its own under
// ctest, since the process keeps its first bus connection.

#include "platform/linux/LibsecretKeyStore.h"
#include "support/PrivateSecretService.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace keyring_test {

class KeyringTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { service = std::make_unique<testing_support::PrivateSecretService>(); }
    static void TearDownTestSuite() { service.reset(); }

    void SetUp() override
    {
        if (!started) {
            ASSERT_TRUE(service->start()) << service->errorText().toStdString();
            started = true;
        }
        if (!testing_support::useSessionBusForThisProcess(service->busAddress())) {
            GTEST_SKIP() << "this process already talks to another bus; run the test on its own";
        }
    }

    // secret-tool, as another program on the same desktop would use the keyring.
    std::optional<QString> secretTool(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess tool;
        tool.setProcessEnvironment(service->environment());
        tool.start("secret-tool", arguments);
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    std::optional<QString> lookUp(const QString& itemService, const QString& account)
    {
        return secretTool({"lookup", "service", itemService, "account", account});
    }

    static inline std::unique_ptr<testing_support::PrivateSecretService> service;
    static inline bool started = false;
    platform::LibsecretKeyStore keys;
};

}  // namespace keyring_test
