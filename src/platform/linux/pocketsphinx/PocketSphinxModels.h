#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace platform::pocketsphinx {

// The files of one language's model as the Debian packages lay them out:
// <root>/<language>-<region>/ with the acoustic model folder, a language model and a
// pronunciation dictionary.
struct PocketSphinxModel {
    QString folderName;
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // Whether every file is still in place.
    bool isComplete() const;
};

// Finds the installed model for a language.
class PocketSphinxModels
{
public:
    explicit PocketSphinxModels(QString root);

    // The model of the locale's language and region, else of its language; nothing when no
    // model for that language is installed.
    std::optional<PocketSphinxModel> modelFor(const QLocale& locale) const;

    static QString defaultRoot();

private:
    std::optional<PocketSphinxModel> modelInFolder(const QString& folderName) const;

    QString m_root;
};

}  // namespace platform::pocketsphinx
