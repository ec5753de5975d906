/*
 * Checks how an update feed is read and how the release to offer is picked from it. parseAppcast
 * turns the XML bytes into either a list of items or a sentence saying why the document is no
 * feed, and newestApplicableItem then filters such a list by running version, system version and
 * allowed channels. Both the filter and the order rest on compareVersions, so its table comes
 * first. The functions are called directly with data built in memory, without network or event
 * loop.
 */
#include "platform/updates/Appcast.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Wraps the items in a complete feed that binds the prefix q to the appcast namespace. Items
// passed in can therefore write q:version without declaring the prefix themselves.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:q=\"https://quillorna.app/xmlns/appcast\"><channel><title>Quillorna</title>"
        + items + "</channel></rss>";
}

TEST(AppcastTest, VersionsOrderByNumbersThenPreReleases)
{
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Number parts compare as numbers, so beta.2 comes before beta.10, where a text comparison
    // would turn them round. A number ranks below a word in the same place (beta.2 before
    // beta.rc), and a pre-release ranks below its release. Missing parts count as zero, which
    // makes 3.2 equal to 3.2.0, and a leading v or a +build suffix has no weight.
    const Case cases[] = {
        {"3.2.0-beta.1", "3.2.0", -1},
        {"3.2.0-beta.1", "3.2.0-beta.2", -1},
        {"3.2.0-beta.2", "3.2.0-beta.10", -1},
        {"3.2.0-beta", "3.2.0-beta.1", -1},
        {"3.2.0-alpha.5", "3.2.0-beta.1", -1},
        {"3.2.0-beta.9", "3.2.0-rc.1", -1},
        {"3.2.0-beta.2", "3.2.0-beta.rc", -1},
        {"3.2", "3.2.0", 0},
        {"v3.2.0", "3.2.0", 0},
        {"3.2.0+build.7", "3.2.0", 0},
        {"3.10.0", "3.9.9", 1},
        {"3.14.3", "3.14", 1},
        {"4", "3.99.99", 1},
        {"3.2.1-beta.1", "3.2.0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.left), QString::fromUtf8(c.right)), c.order);
        // The swapped call must give the opposite sign, so an order that depends on which side a
        // version stands on is caught too.
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.right), QString::fromUtf8(c.left)), -c.order);
    }
}

TEST(AppcastTest, ReadsEveryFieldOfAnItem)
{
    const auto parsed = parseAppcast(feed(R"(<item>
        <title>Quillorna 3.2.0</title>
        <link>https://example.test/download/3.2.0</link>
        <description><![CDATA[<ul><li>Faster start</li></ul>]]></description>
        <q:version>3.2.0</q:version>
        <q:minimumSystemVersion>5.10</q:minimumSystemVersion>
        <q:releaseNotesLink>https://example.test/notes/3.2.0</q:releaseNotesLink>
        <q:channel>beta</q:channel>
        <unknown><nested>ignored</nested></unknown>
      </item>)"));
    // The result holds either the items or the reason as a QString. On failure get_if gives null
    // and the assertion prints that reason; the std::get in the message is evaluated only then,
    // since it would throw on a list of items.
    const auto* items = std::get_if<std::vector<AppcastItem>>(&parsed);
    ASSERT_NE(items, nullptr) << std::get<QString>(parsed).toStdString();
    ASSERT_EQ(items->size(), 1u);
    const AppcastItem& item = items->front();
    EXPECT_EQ(item.title, "Quillorna 3.2.0");
    EXPECT_EQ(item.version, "3.2.0");
    EXPECT_EQ(item.minimumSystemVersion, QString("5.10"));
    EXPECT_EQ(item.releaseNotesLink, QUrl("https://example.test/notes/3.2.0"));
    EXPECT_EQ(item.downloadLink, QUrl("https://example.test/download/3.2.0"));
    EXPECT_EQ(item.channel, QString("beta"));
    // The CDATA section hands the markup over as plain text, so the list tags arrive unchanged
    // instead of being read as XML elements.
    EXPECT_EQ(item.description, "<ul><li>Faster start</li></ul>");
}

TEST(AppcastTest, ElementsOfAnotherNamespaceAndItemsWithoutVersionAreLeftOut)
{
    // The first item has a version element, but in a foreign namespace, so it counts as having
    // none and goes the same way as the second. Without a version an item cannot be compared, and
    // just the third remains.
    const auto parsed = parseAppcast(feed(R"(
        <item xmlns:other="https://other.test/ns"><other:version>9.9</other:version></item>
        <item><title>No version</title></item>
        <item><q:version>1.0</q:version></item>)"));
    const auto* items = std::get_if<std::vector<AppcastItem>>(&parsed);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().version, "1.0");
    // A missing channel element stays an empty optional, which is what marks a release as stable
    // for the choice of the newest item.
    EXPECT_FALSE(items->front().channel.has_value());
}

TEST(AppcastTest, ADocumentThatIsNoFeedGivesItsReason)
{
    // Blank space alone counts as empty, and well-formed XML with another root is told apart from
    // broken XML. The reasons are compared as prefixes because the last one goes on with the XML
    // reader's own detail after the bracket.
    const std::pair<QByteArray, QString> cases[] = {
        {" \n", "The update feed is empty."},
        {"<html><body>Not found</body></html>", "The update feed is not an RSS feed."},
        {"<rss version=\"2.0\"></rss>", "The update feed has no channel."},
        {"<rss version=\"2.0\"><channel><item><q:version>1.0", "The update feed is not valid XML ("},
    };
    for (const auto& [document, reason] : cases) {
        SCOPED_TRACE(document.toStdString());
        const auto parsed = parseAppcast(document);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).startsWith(reason)) << std::get<QString>(parsed).toStdString();
    }
}

TEST(AppcastTest, TheNewestApplicableItemIsNewerRunsHereAndIsOnAnAllowedChannel)
{
    const auto item
        = [](QString version, std::optional<QString> minimumSystem = {}, std::optional<QString> channel = {}) {
              return AppcastItem {.version = version, .minimumSystemVersion = minimumSystem, .channel = channel};
          };
    // The versions are deliberately out of order: 3.2.5 stands after 3.4.0, so taking the first or
    // the last match would not pass.
    const std::vector<AppcastItem> items {
        item("3.1.0"),
        item("3.2.0"),
        item("3.3.0-beta.1", {}, "beta"),
        item("3.4.0", "7.0"),
        item("3.2.5", "6.1"),
        item("3.5.0", {}, "nightly"),
    };
    struct Case {
        const char* what;
        UpdateCriteria criteria;
        std::optional<QString> expected;
    };
    // In the first row 3.3.0-beta.1 and 3.5.0 fall out by channel and 3.4.0 by its system 7.0.
    // That leaves 3.2.5, whose 6.1 is met by 6.1.0. On system 5.15 that one goes as well and 3.2.0
    // is left. In the last row 3.3.0-beta.1 ranks below the running 3.3.0, and 3.4.0 still needs
    // 7.0.
    const Case cases[] = {
        {"stable only", {"3.0.0", "6.1.0", {}}, "3.2.5"},
        {"beta allowed", {"3.0.0", "6.1.0", {"beta"}}, "3.3.0-beta.1"},
        {"older system", {"3.0.0", "5.15", {}}, "3.2.0"},
        {"newer system", {"3.0.0", "7.2", {}}, "3.4.0"},
        {"already newest", {"3.4.0", "7.2", {"beta"}}, std::nullopt},
        {"the beta of the running release is older", {"3.3.0", "6.1", {"beta"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto newest = newestApplicableItem(items, c.criteria);
        EXPECT_EQ(newest ? std::optional(newest->version) : std::nullopt, c.expected);
    }
}

TEST(AppcastTest, TextsPastTheirLimitsMakeTheItemUnusableOrAreCutShort)
{
    // One text sits exactly on the limit and the next is a single character past it, so an error
    // of one in the comparison shows.
    const QString longest(AppcastLimits::versionLength, u'9');
    const QString tooLong = longest + u'9';
    const QString link = QStringLiteral("https://example.test/") + QString(AppcastLimits::linkLength, u'a');
    const auto item = [](const QString& version, const QString& extra = {}) {
        return QStringLiteral("<item><q:version>%1</q:version>%2</item>").arg(version, extra).toUtf8();
    };
    // The second, third and fourth items disappear: a shortened version, system version or channel
    // would be a different condition from the one the feed stated. Title and description are only
    // shown, so item 4.0 stays with those texts cut.
    const auto parsed = parseAppcast(feed(item(longest) + item(tooLong)
        + item("2.0", "<q:minimumSystemVersion>" + tooLong + "</q:minimumSystemVersion>")
        + item("3.0", "<q:channel>" + tooLong + "</q:channel>")
        + item("4.0",
            "<title>" + QString(100'000, u't') + "</title><description>" + QString(1'000'000, u'd')
                + "</description><link>" + link + "</link><q:releaseNotesLink>" + link + "</q:releaseNotesLink>")));
    const auto* items = std::get_if<std::vector<AppcastItem>>(&parsed);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(items->front().version, longest);
    const AppcastItem& cut = items->back();
    EXPECT_EQ(cut.version, "4.0");
    EXPECT_EQ(cut.title.size(), AppcastLimits::titleLength);
    EXPECT_EQ(cut.description.size(), AppcastLimits::descriptionLength);
    // The ellipsis is counted in the limit: the text has exactly descriptionLength characters,
    // this one included.
    EXPECT_TRUE(cut.description.endsWith(QChar(0x2026)));
    // A link past its limit is dropped, not cut, because a shortened address would lead somewhere
    // else.
    EXPECT_TRUE(cut.downloadLink.isEmpty());
    EXPECT_TRUE(cut.releaseNotesLink.isEmpty());
}

}  // namespace
