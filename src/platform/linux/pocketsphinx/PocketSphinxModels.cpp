/*
 * Finds a language's model by scanning the folders under a root directory. modelFor() turns the
 * locale into a folder name, tries folders of that exact name and then those of the same language,
 * and leaves it to modelInFolder() to collect the files. A folder lacking one of the three parts
 * is passed over, so the search goes on to the next. The disk is read anew on each call.
 */
#include "platform/linux/pocketsphinx/PocketSphinxModels.h"

#include <QDir>
#include <QFileInfo>

namespace platform::pocketsphinx {
namespace {

// Takes the part before the first hyphen or underscore: "en-us", "en_US" and "en" all give "en".
QString languageOf(const QString& folderName)
{
    return folderName.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

}  // namespace

// The acoustic model is a folder, so its "mdef" file stands for it.
bool PocketSphinxModel::isComplete() const
{
    return QFileInfo(acousticModel + QStringLiteral("/mdef")).isFile() && QFileInfo(languageModel).isFile()
        && QFileInfo(dictionary).isFile();
}

PocketSphinxModels::PocketSphinxModels(QString root)
    : m_root(std::move(root))
{
}

QString PocketSphinxModels::defaultRoot()
{
    return QStringLiteral(POCKETSPHINX_MODEL_DIR);
}

std::optional<PocketSphinxModel> PocketSphinxModels::modelFor(const QLocale& locale) const
{
    // The program's own default locale "C" speaks English.
    const QLocale effective
        = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    const QString name = effective.name().toLower();  // "en_us"
    const QString language = languageOf(name);
    // Locale names use an underscore, the folders a hyphen. For en_GB with just "en-us" installed,
    // "en-gb" matches nothing in the first pass, and the second takes "en-us" because both begin
    // with "en".
    const QString exact = QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));

    const QStringList folders = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        if (folder.toLower() == exact) {
            if (auto model = modelInFolder(folder)) {
                return model;
            }
        }
    }
    for (const QString& folder : folders) {
        if (languageOf(folder) == language) {
            if (auto model = modelInFolder(folder)) {
                return model;
            }
        }
    }
    return std::nullopt;
}

std::optional<PocketSphinxModel> PocketSphinxModels::modelInFolder(const QString& folderName) const
{
    const QDir folder(QDir(m_root).filePath(folderName));
    PocketSphinxModel model {folderName, {}, {}, {}};
    for (const QString& sub : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(folder.filePath(sub) + QStringLiteral("/mdef")).isFile()) {
            model.acousticModel = folder.filePath(sub);
            break;
        }
    }
    // A word model, not the phone model that sits beside it.
    for (const QString& pattern :
        {QStringLiteral("*.lm.bin"), QStringLiteral("*.lm"), QStringLiteral("*.lm.dmp"), QStringLiteral("*.lm.DMP")}) {
        // The patterns are tried in order of preference, and names are sorted, so the choice is
        // the same on every run. Given "en-us-phone.lm.bin" and "en-us.lm.bin", the first is
        // skipped and the second taken. This break leaves just the inner loop; the check below
        // ends the outer one.
        for (const QString& file : folder.entryList({pattern}, QDir::Files, QDir::Name)) {
            if (!file.contains(QStringLiteral("phone"))) {
                model.languageModel = folder.filePath(file);
                break;
            }
        }
        if (!model.languageModel.isEmpty()) {
            break;
        }
    }
    const QStringList dictionaries
        = folder.entryList({QStringLiteral("*.dict"), QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    if (!dictionaries.isEmpty()) {
        model.dictionary = folder.filePath(dictionaries.first());
    }
    if (model.acousticModel.isEmpty() || model.languageModel.isEmpty() || model.dictionary.isEmpty()) {
        return std::nullopt;
    }
    return model;
}

}  // namespace platform::pocketsphinx
