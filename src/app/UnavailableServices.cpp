/*
 * Language-model requests fail with an exception, while translation requests log a line and yield
 * an empty optional, so a caller meets two kinds of refusal.
 */
#include "app/UnavailableServices.h"

#include "platform/LocalizedError.h"
#include "platform/Log.h"

namespace quillorna {

QCoro::Task<QString> UnavailableLanguageModel::process(QString, QString, QString, QString, bool, QList<GlossaryEntry>)
{
    throw platform::LocalizedError(QStringLiteral("Language-model post-processing is not available in this build."));
    // Never reached, but it makes this function a coroutine: the exception surfaces when the task
    // is awaited.
    co_return QString();
}

QCoro::Task<std::optional<QString>> UnavailableTranslator::translateWithDeepL(QString, QString, QString, QString)
{
    platform::logLine(QStringLiteral("[Quillorna] DeepL translation is not available in this build"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UnavailableTranslator::translateWithSystem(QString, QString, QString)
{
    platform::logLine(QStringLiteral("[Quillorna] System translation is not available in this build"));
    co_return std::nullopt;
}

}  // namespace quillorna
