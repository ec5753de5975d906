/*
 * Checks what the settings do with stored lists that can be read only in part or not at all.
 * damagedLists() holds the glossary, the custom presets and the profiles as data, with functions
 * that count and extend each one, so one test body serves them all. Lists with a bad element run
 * on the in-memory store; wholly unreadable ones are crossed with wholeListDefects() on a real
 * settings file, where bytes and copies can be compared. Tests that count reports set the trouble
 * handler before load(), since loading is what raises the first ones.
 */
#include "SettingsFixture.h"

#include "platform/linux/JsonFileUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <tuple>
#include <vector>

using namespace quillorna;
using settings_test::profileJson;

namespace {

// One stored list with an element in the middle that cannot be read.
struct DamagedList {
    // Serves as the storage key, as the start of the expected report and as part of the test's
    // name, so it must hold only letters, digits or underscores.
    const char* key;
    QJsonArray stored;
    // How many elements the settings show.
    std::function<qsizetype(const AppSettings&)> shown;
    // The edit a person makes in the window: one element added to what is shown.
    std::function<void(AppSettings&)> addOne;
};

// GoogleTest finds this overload by argument lookup and prints the key for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const DamagedList& list, std::ostream* out)
{
    *out << list.key;
}

QJsonObject entry(const QString& canonical)
{
    return GlossaryEntry {.canonical = canonical, .aliases = {canonical.toLower()}}.toJson();
}

QJsonObject preset(const QString& name)
{
    return CustomPreset {.name = name, .promptText = QStringLiteral("Be brief.")}.toJson();
}

// Each middle element fails in its own way: aliases given as text, a preset without its prompt
// text, a profile whose id is not a UUID. The list is built on the first call and shared
// afterwards, so callers may keep the reference.
const std::vector<DamagedList>& damagedLists()
{
    static const std::vector<DamagedList> lists {
        {"glossary",
            QJsonArray {entry("PostgreSQL"),
                QJsonObject {
                    {"id", "7C9E6679-7425-40DE-944B-E07FC1F90AE7"}, {"canonical", "Postgres"}, {"aliases", "postgres"}},
                entry("Qt")},
            [](const AppSettings& settings) { return settings.glossary().size(); },
            [](AppSettings& settings) {
                // A blank entry is enough here: it is stored like the others and counts as
                // readable at the next load.
                settings.setGlossary(settings.glossary() + QList<GlossaryEntry> {GlossaryEntry {}});
            }},
        {"customPresets",
            QJsonArray {preset("Mail"), QJsonObject {{"id", "7C9E6679-7425-40DE-944B-E07FC1F90AE8"}, {"name", "Chat"}},
                preset("Notes")},
            [](const AppSettings& settings) { return settings.customPresets().size(); },
            [](AppSettings& settings) {
                settings.setCustomPresets(settings.customPresets() + QList<CustomPreset> {CustomPreset {}});
            }},
        {"profiles",
            QJsonArray {profileJson("Mail"), QJsonObject {{"id", "nope"}, {"name", "Chat"}}, profileJson("Notes")},
            [](const AppSettings& settings) { return settings.profiles().size(); },
            [](AppSettings& settings) {
                Profile added;
                added.name = QStringLiteral("Added");
                settings.setProfiles(settings.profiles() + QList<Profile> {added});
            }},
    };
    return lists;
}

class ListWithAnUnreadableElement : public settings_test::SettingsFixture,
                                    public ::testing::WithParamInterface<DamagedList>
{
protected:
    // Goes to the store itself and not through the settings, so it also sees the elements they do
    // not show. A missing key or text that does not parse gives an empty array.
    QJsonArray storedArray(const QString& key) const
    {
        return QJsonDocument::fromJson(defaults.data(key).value_or(QByteArray())).array();
    }
};

// One vocabulary entry whose aliases were a text instead of a list used to empty the whole
// vocabulary, and the next click on Add stored the new entry alone: the good ones were gone.
TEST_P(ListWithAnUnreadableElement, ShowsTheRestKeepsItStoredAndSaysSoOnce)
{
    const DamagedList& list = GetParam();
    const QString key = QString::fromLatin1(list.key);
    storeJson(key, list.stored);
    std::vector<platform::StorageTrouble> troubles;
    // Set before load(), because the report is made while the settings are being read.
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    auto settings = load();

    EXPECT_EQ(list.shown(*settings), 2) << "the readable elements are shown";
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::entriesUnreadable);
    // The report names the element by its index in the stored array, for example "glossary[1]",
    // and not by its place among the shown ones.
    EXPECT_TRUE(troubles[0].reason.startsWith(key + "[1]")) << troubles[0].reason.toStdString();
    EXPECT_GE(log.lines().size(), 2) << "a line besides the loaded line names the defect";
    EXPECT_EQ(defaults.writeCount, 0) << "reading repairs nothing behind the user's back";

    list.addOne(*settings);

    const QJsonArray stored = storedArray(key);
    // Two readable elements, the unreadable one and the added one. Writing back only what is shown
    // would give 3.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[1], list.stored[1]) << "the unreadable element stays as it stood, in its place";
    troubles.clear();
    // A fresh settings object on the same store shows the two old elements and the new one.
    EXPECT_EQ(list.shown(*load()), 3);
    EXPECT_EQ(troubles.size(), 1u) << "and is told again at the next start, until it is mended";
}

INSTANTIATE_TEST_SUITE_P(EveryStoredList, ListWithAnUnreadableElement, ::testing::ValuesIn(damagedLists()),
    [](const ::testing::TestParamInfo<DamagedList>& info) { return std::string(info.param.key); });

// Plain TEST_F on the parameterized fixture: it runs once and walks through the lists itself, as
// GetParam() has no value here.
TEST_F(ListWithAnUnreadableElement, DefectsInSeveralListsAreToldInOneNotice)
{
    for (const DamagedList& list : damagedLists()) {
        storeJson(QString::fromLatin1(list.key), list.stored);
    }
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    load();

    ASSERT_EQ(troubles.size(), 1u);
    for (const DamagedList& list : damagedLists()) {
        EXPECT_TRUE(troubles[0].reason.contains(QString::fromLatin1(list.key) + "[1]"))
            << troubles[0].reason.toStdString();
    }
}

TEST_F(ListWithAnUnreadableElement, ElementsRemovedOrAddedLeaveTheUnreadableOnesInTheirPlaces)
{
    const QJsonObject unreadable {{"id", "7C9E6679-7425-40DE-944B-E07FC1F90AE7"}, {"canonical", "X"}};
    // Unreadable elements stand at 0 and 3, so the shown list is A, B, C while their stored places
    // are 1, 2 and 4.
    storeJson("glossary", QJsonArray {unreadable, entry("A"), entry("B"), unreadable, entry("C")});
    auto settings = load();
    ASSERT_EQ(settings->glossary().size(), 3);

    QList<GlossaryEntry> edited = settings->glossary();
    // The higher index goes first; after removeAt(1) only two elements would be left and index 2
    // would be out of range.
    edited.removeAt(2);
    edited.removeAt(1);
    settings->setGlossary(edited);
    // With B and C gone, A still stands between the two unreadable elements that surrounded it.
    EXPECT_EQ(storedArray("glossary"), (QJsonArray {unreadable, edited[0].toJson(), unreadable}));

    // Clearing the list removes only what the settings showed.
    settings->setGlossary({});
    EXPECT_EQ(storedArray("glossary"), (QJsonArray {unreadable, unreadable}));
}

// A stored list whose value cannot be read at all: the text of an earlier build's form with
// a slip in it, or an object or a string where the array belongs.
struct WholeListDefect {
    // Joined to the list's key in the test name, so it too must be free of spaces and punctuation.
    const char* name;
    QJsonValue stored;
};

void PrintTo(const WholeListDefect& defect, std::ostream* out)
{
    *out << defect.name;
}

const std::vector<WholeListDefect>& wholeListDefects()
{
    // In the first defect the outer object is valid JSON, but the text under "data" has a comma
    // before the closing brace and does not parse. The other two are valid JSON of the wrong type.
    static const std::vector<WholeListDefect> defects {
        {"EarlierFormWithASlip",
            QJsonObject {{"data", R"([{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "name": "Mail",}])"}}},
        {"Object", QJsonObject {{"Mail", QJsonObject {{"name", "Mail"}}}, {"Notes", QJsonObject {{"name", "Notes"}}}}},
        {"String", QStringLiteral("Mail, Notes")},
    };
    return defects;
}

// Runs three lists against three defects, nine cases in all, each with its own temporary folder
// that is deleted with the fixture.
class ListThatCannotBeReadAsAWhole : public settings_test::SettingsFixture,
                                     public ::testing::WithParamInterface<std::tuple<DamagedList, WholeListDefect>>
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("settings.json")); }
    QByteArray fileContents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The end of a copy's name is left open by the wildcard, so the tests depend only on the key
    // and the "-unreadable-" part.
    QStringList copies(const QString& key) const
    {
        return QDir(folder.path()).entryList({QStringLiteral("settings.json.%1-unreadable-*").arg(key)}, QDir::Files);
    }

    QTemporaryDir folder;
};

// One "Add profile" used to rewrite the stored profiles to the default and the new one: the
// user's own profiles, never shown, were gone without a word.
TEST_P(ListThatCannotBeReadAsAWhole, IsToldKeptUntilChangedThenCopiedBesideTheFile)
{
    const auto& [list, defect] = GetParam();
    const QString key = QString::fromLatin1(list.key);
    {
        // Written without the store, so that the defect lands in the file untouched. The block
        // closes the file, which flushes it, before it is read back. "selectedEngine" is a
        // neighbour that must survive the later rewrite.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject {{"selectedEngine", "deepgram"}, {key, defect.stored}}).toJson());
    }
    const QByteArray asWritten = fileContents();
    platform::JsonFileUserDefaults store(path());
    std::vector<platform::StorageTrouble> troubles;
    store.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    auto settings = load(store);

    // Profiles are not left empty: a default one takes the place of the unreadable list, hence 1
    // and not 0.
    EXPECT_EQ(list.shown(*settings), key == "profiles" ? 1 : 0) << "nothing of it can be shown";
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::entriesUnreadable);
    EXPECT_TRUE(troubles[0].reason.startsWith(key + " (the whole list): ")) << troubles[0].reason.toStdString();
    EXPECT_FALSE(log.linesStartingWith("[Quillorna][settings] WARNING: " + key + ": ").isEmpty())
        << "a log line names the list";
    // Waiting first means that a write started by the load would show up in the comparison.
    store.waitForWrites();
    EXPECT_EQ(fileContents(), asWritten) << "reading changes nothing in the file";
    EXPECT_TRUE(copies(key).isEmpty());

    list.addOne(*settings);
    store.waitForWrites();

    ASSERT_EQ(copies(key).size(), 1);
    QFile copy(folder.filePath(copies(key).first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(copy.readAll()).object(), (QJsonObject {{key, defect.stored}}))
        << "the copy holds the value exactly as it stood";
    const QJsonObject written = QJsonDocument::fromJson(fileContents()).object();
    // The glossary and the presets now hold 1 element, the profiles 2: the default and the added
    // one.
    EXPECT_EQ(written.value(key).toArray().size(), list.shown(*settings)) << "the change itself is stored";
    EXPECT_EQ(written.value("selectedEngine"), QJsonValue("deepgram"));

    // By now the stored value is a proper array, so this change has nothing to rescue.
    list.addOne(*settings);
    store.waitForWrites();
    EXPECT_EQ(copies(key).size(), 1) << "a list that reads is not copied again";
    troubles.clear();
    platform::JsonFileUserDefaults reopened(path());
    reopened.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    // Two additions on top of what was shown at first: 0 + 2 for the glossary and the presets, 1 +
    // 2 for the profiles.
    EXPECT_EQ(list.shown(*load(reopened)), key == "profiles" ? 3 : 2);
    EXPECT_TRUE(troubles.empty()) << "nothing is left to tell";
}

INSTANTIATE_TEST_SUITE_P(EveryStoredList, ListThatCannotBeReadAsAWhole,
    ::testing::Combine(::testing::ValuesIn(damagedLists()), ::testing::ValuesIn(wholeListDefects())),
    [](const ::testing::TestParamInfo<std::tuple<DamagedList, WholeListDefect>>& info) {
        // Gives names such as "glossaryObject", which stay unique because each pair of list and
        // defect occurs once.
        return std::string(std::get<0>(info.param).key) + std::get<1>(info.param).name;
    });

// Without a copy the stored value is the only place the user's list lives: it stays, and the
// change lasts only in memory, with the user told.
TEST_F(ListWithAnUnreadableElement, AListThatCannotBeCopiedStaysStoredAndTheUserIsTold)
{
    // The text breaks off after a comma, so the list cannot be parsed as a whole.
    const QByteArray slip(R"([{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "canonical": "Qt", )");
    defaults.setData("glossary", slip);
    defaults.copyFailure = QStringLiteral("No space left on device");
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    auto settings = load();
    // Drops the report made by the load, so that the one counted below comes from the change.
    troubles.clear();

    settings->setGlossary({GlossaryEntry {.canonical = QStringLiteral("Quillorna")}});

    // From here on the store and the settings differ on purpose: the old bytes remain stored while
    // the settings show the new entry.
    EXPECT_EQ(defaults.data("glossary"), slip);
    EXPECT_EQ(settings->glossary().size(), 1);
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::cannotWrite);
    EXPECT_TRUE(troubles[0].reason.contains("glossary")) << troubles[0].reason.toStdString();
}

}  // namespace
