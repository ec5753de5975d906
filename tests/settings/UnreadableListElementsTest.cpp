#include "SettingsFixture.h"

#include <functional>
#include <vector>

using namespace quillorna;
using settings_test::profileJson;

namespace {

// One stored list with an element in the middle that cannot be read.
struct DamagedList {
    const char* key;
    QJsonArray stored;
    // How many elements the settings show.
    std::function<qsizetype(const AppSettings&)> shown;
    // The edit a person makes in the window: one element added to what is shown.
    std::function<void(AppSettings&)> addOne;
};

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
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    auto settings = load();

    EXPECT_EQ(list.shown(*settings), 2) << "the readable elements are shown";
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::entriesUnreadable);
    EXPECT_TRUE(troubles[0].reason.startsWith(key + "[1]")) << troubles[0].reason.toStdString();
    EXPECT_GE(log.lines().size(), 2) << "a line besides the loaded line names the defect";
    EXPECT_EQ(defaults.writeCount, 0) << "reading repairs nothing behind the user's back";

    list.addOne(*settings);

    const QJsonArray stored = storedArray(key);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[1], list.stored[1]) << "the unreadable element stays as it stood, in its place";
    troubles.clear();
    EXPECT_EQ(list.shown(*load()), 3);
    EXPECT_EQ(troubles.size(), 1u) << "and is told again at the next start, until it is mended";
}

INSTANTIATE_TEST_SUITE_P(EveryStoredList, ListWithAnUnreadableElement, ::testing::ValuesIn(damagedLists()),
    [](const ::testing::TestParamInfo<DamagedList>& info) { return std::string(info.param.key); });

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
    storeJson("glossary", QJsonArray {unreadable, entry("A"), entry("B"), unreadable, entry("C")});
    auto settings = load();
    ASSERT_EQ(settings->glossary().size(), 3);

    QList<GlossaryEntry> edited = settings->glossary();
    edited.removeAt(2);
    edited.removeAt(1);
    settings->setGlossary(edited);
    EXPECT_EQ(storedArray("glossary"), (QJsonArray {unreadable, edited[0].toJson(), unreadable}));

    settings->setGlossary({});
    EXPECT_EQ(storedArray("glossary"), (QJsonArray {unreadable, unreadable}));
}

}  // namespace
