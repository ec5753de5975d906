/*
 * Checks how profiles, rules, custom presets and glossary entries are turned into JSON and back.
 * Reading has two levels of strictness: a profile's optional fields fall back to defaults, while
 * its id, name and rules must be right or the whole profile is refused with a path to the defect.
 * Lists likewise come in a strict form, where one bad element fails everything, and a lossy form
 * for profiles, which skips just that element. The helpers at the top build small JSON objects, so
 * that each row shows only what differs from a readable profile.
 */
#include "settings/CustomPreset.h"
#include "settings/GlossaryEntry.h"
#include "settings/JsonList.h"
#include "settings/LossyProfile.h"
#include "settings/Profile.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace quillorna;

namespace {

// Kept in upper case because the writing test compares it with the output character by character.
const QString profileId = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString ruleId = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// Reports broken test data by EXPECT and not ASSERT, as a function that returns a value cannot use
// the latter. After such a failure the caller goes on with an empty object.
QJsonObject parseObject(const char* text)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// A minimal readable profile with extra members merged in (null removes a member).
QJsonObject profileWith(const char* extraMembers)
{
    QJsonObject object {{"id", profileId}, {"name", "Mail"}};
    const QJsonObject extra = parseObject(extraMembers);
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        // A leading minus sign marks a member to remove, so {"-name": 0} deletes "name" and the 0
        // is ignored. A null is inserted as a JSON null, which lets the rows tell a missing member
        // from a null one.
        if (it.key().startsWith(u'-')) {
            object.remove(it.key().mid(1));
        } else {
            object.insert(it.key(), it.value());
        }
    }
    return object;
}

// Members to merge into the minimal profile, and a check on the result; the profile must be
// readable in each of these rows.
struct TolerantCase {
    const char* name;
    const char* members;
    std::function<void(const Profile&)> check;
};

// One odd optional field should not cost the user a whole profile, so the field alone is given up.
TEST(ProfileJsonTest, OptionalFieldsFallBackToTheirDefaultsAndTheProfileStillLoads)
{
    // Kinds are not converted: the string "true" and the number 1 both leave a flag false. The
    // older keys appBundleIdentifier and contactFilter are looked at only when detectionRules is
    // missing or null, so an empty array really means no rules.
    const std::vector<TolerantCase> cases {
        {"defaults when absent", "{}",
            [](const Profile& p) {
                EXPECT_TRUE(p.detectionRules.isEmpty());
                EXPECT_EQ(p.inputLanguageCode, "auto");
                EXPECT_EQ(p.outputLanguageCode, "en");
                EXPECT_FALSE(p.translateNatively);
                EXPECT_EQ(p.tonePrompt, "");
                EXPECT_FALSE(p.aiPostProcessing);
                EXPECT_FALSE(p.engineOverride || p.aiPreset || p.customPresetID);
            }},
        {"wrong kinds fall back", R"({"inputLanguageCode": 4, "outputLanguageCode": null, "tonePrompt": [],
                                       "translateNatively": "true", "aiPostProcessing": 1})",
            [](const Profile& p) {
                EXPECT_EQ(p.inputLanguageCode, "auto");
                EXPECT_EQ(p.outputLanguageCode, "en");
                EXPECT_EQ(p.tonePrompt, "");
                EXPECT_FALSE(p.translateNatively);
                EXPECT_FALSE(p.aiPostProcessing);
            }},
        {"present empty string stays empty", R"({"inputLanguageCode": "", "outputLanguageCode": ""})",
            [](const Profile& p) {
                // Only a missing or wrong value brings the default back; an empty string is a
                // stored value and is kept.
                EXPECT_EQ(p.inputLanguageCode, "");
                EXPECT_EQ(p.outputLanguageCode, "");
            }},
        {"capitalised engine", R"({"engineOverride": "Whisper"})",
            [](const Profile& p) { EXPECT_EQ(p.engineOverride, std::nullopt); }},
        {"model name as engine", R"({"engineOverride": "large"})",
            [](const Profile& p) { EXPECT_EQ(p.engineOverride, std::nullopt); }},
        {"engine raw value", R"({"engineOverride": "whisper"})",
            [](const Profile& p) { EXPECT_EQ(p.engineOverride, STTEngineType::whisper); }},
        {"preset raw value", R"({"aiPreset": "clean_correct"})",
            [](const Profile& p) { EXPECT_EQ(p.aiPreset, AIPreset::cleanCorrect); }},
        {"preset case name", R"({"aiPreset": "cleanCorrect"})",
            [](const Profile& p) { EXPECT_EQ(p.aiPreset, std::nullopt); }},
        {"malformed preset id", R"({"customPresetID": "abc"})",
            [](const Profile& p) { EXPECT_EQ(p.customPresetID, std::nullopt); }},
        {"preset id with braces", R"({"customPresetID": "{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"})",
            [](const Profile& p) { EXPECT_EQ(p.customPresetID, std::nullopt); }},
        {"lower-case preset id", R"({"customPresetID": "7c9e6679-7425-40de-944b-e07fc1f90ae7"})",
            [](const Profile& p) { EXPECT_EQ(p.customPresetID, QUuid::fromString(ruleId)); }},
        {"empty rules win over legacy keys", R"({"detectionRules": [], "appBundleIdentifier": "com.mail"})",
            [](const Profile& p) { EXPECT_TRUE(p.detectionRules.isEmpty()); }},
        {"legacy bundle only", R"({"appBundleIdentifier": "com.mail"})",
            [](const Profile& p) {
                ASSERT_EQ(p.detectionRules.size(), 1);
                EXPECT_EQ(p.detectionRules[0].appBundleIdentifier, "com.mail");
                EXPECT_EQ(p.detectionRules[0].contactFilter, "");
                // The older keys carry no rule id, so reading has to make one.
                EXPECT_FALSE(p.detectionRules[0].id.isNull());
            }},
        {"legacy contact only", R"({"appBundleIdentifier": "", "contactFilter": "Anna"})",
            [](const Profile& p) {
                ASSERT_EQ(p.detectionRules.size(), 1);
                EXPECT_EQ(p.detectionRules[0].appBundleIdentifier, "");
                EXPECT_EQ(p.detectionRules[0].contactFilter, "Anna");
            }},
        {"null rules read the legacy keys", R"({"detectionRules": null, "appBundleIdentifier": "com.chat"})",
            [](const Profile& p) {
                // Null counts as absent here, which is what separates this row from the one with
                // the empty array.
                ASSERT_EQ(p.detectionRules.size(), 1);
                EXPECT_EQ(p.detectionRules[0].appBundleIdentifier, "com.chat");
            }},
        {"empty legacy keys give no rule", R"({"appBundleIdentifier": "", "contactFilter": null})",
            [](const Profile& p) { EXPECT_TRUE(p.detectionRules.isEmpty()); }},
        {"unknown keys are ignored", R"({"colour": "red"})", [](const Profile& p) { EXPECT_EQ(p.name, "Mail"); }},
    };
    for (const auto& [name, members, check] : cases) {
        SCOPED_TRACE(name);
        const auto profile = Profile::fromJson(profileWith(members));
        // The error is read only when the assertion fails, which is when there is one.
        ASSERT_TRUE(profile) << profile.error().description().toStdString();
        // Also shows that none of the odd members disturbs the identity of the profile.
        EXPECT_EQ(profile->id, QUuid::fromString(profileId));
        check(*profile);
    }
}

// JSON that must be refused, with the place that the error has to point to. An empty path stands
// for the value itself.
struct FailingCase {
    const char* name;
    QJsonValue json;
    const char* expectedPath;
};

// Without an id or name a profile cannot be identified, and dropping a bad rule would quietly
// change where the profile applies. Such defects therefore refuse the whole profile.
TEST(ProfileJsonTest, DefectsInIdentityOrRulesMakeTheProfileUnreadable)
{
    // Paths lead down to the innermost member: a first rule lacking its filter gives
    // detectionRules[0].contactFilter. The older keys may be null or empty, as the tolerant rows
    // show, but a number or a bool in them is an error.
    const std::vector<FailingCase> cases {
        {"not an object", QJsonValue(QJsonArray {}), ""},
        {"no name", profileWith(R"({"-name": 0})"), "name"},
        {"null name", profileWith(R"({"name": null})"), "name"},
        {"number as name", profileWith(R"({"name": 7})"), "name"},
        {"no id", profileWith(R"({"-id": 0})"), "id"},
        {"malformed id", profileWith(R"({"id": "0F8FAD5B"})"), "id"},
        {"rules not an array", profileWith(R"({"detectionRules": {}})"), "detectionRules"},
        {"rule without contact filter",
            profileWith(R"({"detectionRules": [{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7",
                                             "appBundleIdentifier": "com.mail"}]})"),
            "detectionRules[0].contactFilter"},
        {"rule with bad id",
            profileWith(R"({"detectionRules": [{"id": "x", "appBundleIdentifier": "a", "contactFilter": ""}]})"),
            "detectionRules[0].id"},
        {"legacy bundle of the wrong kind", profileWith(R"({"appBundleIdentifier": 3})"), "appBundleIdentifier"},
        {"legacy contact of the wrong kind", profileWith(R"({"contactFilter": false})"), "contactFilter"},
    };
    for (const auto& [name, json, expectedPath] : cases) {
        SCOPED_TRACE(name);
        const auto profile = Profile::fromJson(json);
        ASSERT_FALSE(profile);
        EXPECT_EQ(profile.error().path, QString::fromUtf8(expectedPath));
        EXPECT_FALSE(profile.error().problem.isEmpty());
    }
}

// The id made up for an older rule lasts only as long as the object in memory. Writing the profile
// once stores the rule under detectionRules with its id, and from then on reads agree.
TEST(ProfileJsonTest, ALegacyRuleGetsANewIdentifierAtEveryReadUntilWrittenOnce)
{
    const QJsonObject legacy = profileWith(R"({"appBundleIdentifier": "com.mail"})");
    const auto first = Profile::fromJson(legacy);
    const auto second = Profile::fromJson(legacy);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->detectionRules[0].id, second->detectionRules[0].id);

    const QJsonObject written = first->toJson();
    // If the older keys were written too, the same rule would be stored twice and the copies could
    // drift apart.
    EXPECT_FALSE(written.contains("appBundleIdentifier"));
    EXPECT_FALSE(written.contains("contactFilter"));
    const auto reread = Profile::fromJson(written);
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, *first);
}

// Gives every field a value other than its default, so that a field forgotten in reading, writing
// or comparing shows up. Ids are new on each call, so two calls never give equal profiles; keep
// one result when comparing.
Profile fullProfile()
{
    return Profile {
        .id = QUuid::createUuid(),
        .name = "Übersetzer \"quoted\"",
        .detectionRules = {DetectionRule {.appBundleIdentifier = "com.chat", .contactFilter = "Anna"},
            DetectionRule {.appBundleIdentifier = "com.mail", .contactFilter = ""}},
        .inputLanguageCode = "de",
        .outputLanguageCode = "fr",
        .translateNatively = true,
        .tonePrompt = "  Be brief.\n",
        .aiPostProcessing = true,
        .engineOverride = STTEngineType::parakeetRealtime,
        .aiPreset = AIPreset::custom,
        .customPresetID = QUuid::createUuid(),
    };
}

TEST(ProfileJsonTest, WritingThenReadingGivesAnEqualProfile)
{
    // An empty name is allowed; only a missing one or one of another kind is refused.
    Profile bare {.id = QUuid::createUuid(), .name = ""};
    for (const Profile& original : {bare, fullProfile()}) {
        // Goes through JSON text and not just the object, so the quotes, the umlaut and the line
        // break in the full profile must survive escaping.
        const auto document = QJsonDocument(original.toJson()).toJson();
        const auto reread = Profile::fromJson(QJsonDocument::fromJson(document).object());
        ASSERT_TRUE(reread) << reread.error().description().toStdString();
        EXPECT_EQ(*reread, original);
    }
    const QJsonObject bareJson = bare.toJson();
    // Unset optionals are left out and not written as null.
    for (const char* key : {"engineOverride", "aiPreset", "customPresetID"}) {
        EXPECT_FALSE(bareJson.contains(key)) << key;
    }
    // The other members are written even when they hold their defaults, so a later change of a
    // default does not alter stored profiles.
    for (const char* key : {"id", "name", "detectionRules", "inputLanguageCode", "outputLanguageCode",
             "translateNatively", "tonePrompt", "aiPostProcessing"}) {
        EXPECT_TRUE(bareJson.contains(key)) << key;
    }
    const QJsonObject fullJson = fullProfile().toJson();
    EXPECT_EQ(fullJson.value("engineOverride"), QJsonValue("parakeet_realtime"));
    EXPECT_EQ(fullJson.value("aiPreset"), QJsonValue("custom"));
}

// Both spellings parse to the same QUuid. Writing in one fixed case keeps stored ids comparable as
// text.
TEST(ProfileJsonTest, UuidsAreWrittenUpperCaseAndReadInEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    const Profile profile {.id = id, .name = "A", .customPresetID = id};
    const QJsonObject json = profile.toJson();
    EXPECT_EQ(json.value("id"), QJsonValue(profileId));
    EXPECT_EQ(json.value("customPresetID"), QJsonValue(profileId));

    const auto lower = Profile::fromJson(profileWith(R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e"})"));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->id, id);
}

TEST(ProfileJsonTest, EqualityAndHashCoverEveryFieldIncludingTheId)
{
    const Profile original = fullProfile();
    // Each entry alters one field of a copy. The rules have two entries, one for the content of a
    // rule and one for the number of rules. A new profile field needs an entry here, or nothing
    // checks that equality covers it.
    std::vector<std::function<void(Profile&)>> changes {
        [](Profile& p) { p.id = QUuid::createUuid(); },
        [](Profile& p) { p.name += "!"; },
        [](Profile& p) { p.detectionRules[1].contactFilter = "Bob"; },
        [](Profile& p) { p.detectionRules.removeLast(); },
        [](Profile& p) { p.inputLanguageCode = "en"; },
        [](Profile& p) { p.outputLanguageCode = "auto"; },
        [](Profile& p) { p.translateNatively = false; },
        [](Profile& p) { p.tonePrompt = "Be brief."; },
        [](Profile& p) { p.aiPostProcessing = false; },
        [](Profile& p) { p.engineOverride.reset(); },
        [](Profile& p) { p.aiPreset = AIPreset::professional; },
        [](Profile& p) { p.customPresetID.reset(); },
    };
    QSet<Profile> distinct {original};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starts from the original each time, so changes do not add up and each inequality is due
        // to one field.
        Profile changed = original;
        changes[i](changed);
        EXPECT_NE(changed, original) << "change " << i;
        distinct.insert(changed);
    }
    // Twelve changes and the original make 13 entries. A smaller set would mean that two
    // differently changed profiles compare as equal.
    EXPECT_EQ(distinct.size(), static_cast<qsizetype>(changes.size() + 1));
    const Profile copy = original;
    EXPECT_EQ(copy, original);
    // QSet and QHash rely on this: equal values with different hashes could be stored twice or not
    // be found.
    EXPECT_EQ(qHash(copy), qHash(original));
}

// A JSON object and whether it may be read; these types have no fallback for a missing member.
struct StrictCase {
    const char* name;
    const char* json;
    bool readable;
};

// Empty is different from missing here too: an empty promptText or contactFilter is accepted, but
// leaving the member out is an error.
TEST(ProfileJsonTest, RulesPresetsAndGlossaryEntriesAreReadStrictly)
{
    const std::vector<StrictCase> presetCases {
        {"complete", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","name":"N","promptText":""})", true},
        {"no prompt", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","name":"N"})", false},
        {"null name", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","name":null,"promptText":""})", false},
        {"bad id", R"({"id":"7C9E6679","name":"N","promptText":""})", false},
    };
    for (const auto& [name, json, readable] : presetCases) {
        EXPECT_EQ(CustomPreset::fromJson(parseObject(json)).ok(), readable) << name;
    }
    // The complete entry has a lower-case id, so strictness about members does not extend to the
    // case of an id.
    const std::vector<StrictCase> entryCases {
        {"complete", R"({"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","canonical":"Qt","aliases":["cute","Q T"]})",
            true},
        {"no aliases", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","canonical":"Qt"})", false},
        {"alias not a string", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","canonical":"Qt","aliases":[1]})",
            false},
        {"aliases as a string", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","canonical":"Qt","aliases":"x"})",
            false},
    };
    for (const auto& [name, json, readable] : entryCases) {
        EXPECT_EQ(GlossaryEntry::fromJson(parseObject(json)).ok(), readable) << name;
    }
    // A stored rule without an id is refused and is not given a new one; ids are made up only for
    // the older profile keys.
    const std::vector<StrictCase> ruleCases {
        {"complete", R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","appBundleIdentifier":"a","contactFilter":""})",
            true},
        {"no id", R"({"appBundleIdentifier":"a","contactFilter":""})", false},
        {"filter of the wrong kind",
            R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","appBundleIdentifier":"a","contactFilter":0})", false},
    };
    for (const auto& [name, json, readable] : ruleCases) {
        EXPECT_EQ(DetectionRule::fromJson(parseObject(json)).ok(), readable) << name;
    }
}

TEST(ProfileJsonTest, OneDefectiveElementFailsAStrictListAndSaysWhere)
{
    const QList<GlossaryEntry> entries {GlossaryEntry {.canonical = "Quillorna", .aliases = {"quill orna"}},
        GlossaryEntry {.canonical = "Qt", .aliases = {}}};
    const QByteArray data = encodeJsonList(entries);
    const auto decoded = decodeJsonList<GlossaryEntry>(data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, entries);
    // Ids are written in the shared upper-case form within lists as well.
    EXPECT_TRUE(data.contains(json::uuidText(entries[0].id).toUtf8()));

    QJsonArray damaged = QJsonDocument::fromJson(data).array();
    QJsonObject second = damaged[1].toObject();
    second.insert("aliases", "not a list");
    // toObject() gave a copy, so the changed element has to be put back into the array.
    damaged[1] = second;
    const auto failed = decodeJsonList<GlossaryEntry>(QJsonDocument(damaged).toJson());
    ASSERT_FALSE(failed);
    // The path starts with the index because the list is the root, and it is zero-based: [1] is
    // the second entry.
    EXPECT_EQ(failed.error().path, "[1].aliases");

    // An object and cut-off text are errors, while an empty array is a valid list with no entries.
    // Callers can thus tell damage from emptiness.
    EXPECT_FALSE(decodeJsonList<CustomPreset>("{}"));
    EXPECT_FALSE(decodeJsonList<CustomPreset>("[{"));
    EXPECT_TRUE(decodeJsonList<CustomPreset>("[]"));
}

TEST(ProfileJsonTest, LossyProfileLogsAndSkipsOnlyTheUnreadableElement)
{
    testing_support::LogCapture log;
    QJsonArray array {profileWith("{}"), profileWith(R"({"-name": 0})"), profileWith(R"({"name": "Chat"})")};
    const auto elements = decodeLossyProfiles(QJsonDocument(array).toJson());
    ASSERT_TRUE(elements);
    // The unreadable element keeps its slot with no value in it, so the result lines up with the
    // stored array. That lets a caller relate a profile to the position it came from, and count
    // the failures.
    ASSERT_EQ(elements->size(), 3);
    EXPECT_TRUE((*elements)[0].value.has_value());
    EXPECT_FALSE((*elements)[1].value.has_value());
    EXPECT_EQ((*elements)[2].value->name, "Chat");
    EXPECT_EQ(
        log.lines(), QStringList {"[Quillorna][settings] Profile decode failed (skipped): name: the key is missing"});

    log.clear();
    // When the data is no array at all, the error is returned and nothing is logged here; settings
    // loading writes its own warning for that case.
    EXPECT_FALSE(decodeLossyProfiles(R"({"profiles": []})"));
    EXPECT_FALSE(decodeLossyProfiles("not json"));
    EXPECT_TRUE(log.lines().isEmpty());
}

}  // namespace
