/*
 * Turns the bytes of an update feed into items and picks the one to offer. Parsing streams through
 * the XML once and gives either the items in feed order or one text saying why the feed was
 * refused. Selection then compares each item with the running program, using the same version
 * order for program versions and system versions. The functions share no changing state, so
 * parsing can run away from the main thread.
 */
#include "platform/updates/Appcast.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace platform {
namespace {

// A version in comparable form: "v3.2.0-beta.1+abc" becomes the numbers 3, 2 and the pre-release
// parts "beta", "1".
struct SplitVersion {
    QList<qulonglong> numbers;
    QStringList preRelease;
};

SplitVersion splitVersion(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'v') || trimmed.startsWith(u'V')) {
        trimmed.remove(0, 1);
    }
    // Build metadata ("+abc") never orders.
    trimmed = trimmed.section(u'+', 0, 0);
    SplitVersion split;
    // The first dash splits, so "3.2-rc-1" has the single pre-release part "rc-1". Build metadata
    // is already gone, so a dash inside it cannot make a release look like a pre-release.
    const qsizetype dash = trimmed.indexOf(u'-');
    const QString core = dash < 0 ? trimmed : trimmed.left(dash);
    if (dash >= 0) {
        split.preRelease = trimmed.mid(dash + 1).split(u'.');
    }
    for (const QString& part : core.split(u'.')) {
        // "3.2a" counts as 3.2: the leading digits of each part.
        static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
        const auto match = leadingDigits.match(part);
        split.numbers.append(match.hasMatch() ? match.captured().toULongLong() : 0);
    }
    // Trailing zeros go, so "3.2.0" and "3.2" give the same list; the inner zero of "3.0.1" stays,
    // and "0.0" leaves an empty list.
    while (!split.numbers.isEmpty() && split.numbers.last() == 0) {
        split.numbers.removeLast();
    }
    return split;
}

// Two numbers compare by value, which puts "beta.2" before "beta.10" where text order would
// reverse them. Two words compare as text, with case counting.
int comparePreReleasePart(const QString& left, const QString& right)
{
    bool leftIsNumber = false;
    bool rightIsNumber = false;
    const qulonglong leftNumber = left.toULongLong(&leftIsNumber);
    const qulonglong rightNumber = right.toULongLong(&rightIsNumber);
    if (leftIsNumber && rightIsNumber) {
        return leftNumber < rightNumber ? -1 : (leftNumber > rightNumber ? 1 : 0);
    }
    if (leftIsNumber != rightIsNumber) {
        // Numbers sort before words ("beta.2" < "beta.rc").
        return leftIsNumber ? -1 : 1;
    }
    return left.compare(right);
}

QString elementText(QXmlStreamReader& reader)
{
    // Child elements are skipped with their text instead of raising a reader error. The reader is
    // left on the element's end tag, where the caller's loop expects it.
    return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString cutShort(const QString& text, qsizetype length)
{
    // The ellipsis counts towards the limit: at 256, a text of 300 characters becomes 255
    // characters and the ellipsis.
    return text.size() <= length ? text : text.left(length - 1) + QChar(0x2026);
}

QUrl boundedLink(const QString& text)
{
    // A link past the limit becomes an empty address rather than a shortened one, which would
    // point somewhere else.
    return text.size() <= AppcastLimits::linkLength ? QUrl(text) : QUrl();
}

// The item, or nothing when one of the texts it is chosen by is past its limit.
std::optional<AppcastItem> readItem(QXmlStreamReader& reader)
{
    AppcastItem item;
    // Reading goes on after this turns false, so that the reader still reaches the end of the item
    // and the next item is read from the right place.
    bool usable = true;
    // A version-like text past the limit is no version the program could compare.
    const auto versionText = [&] {
        QString text = elementText(reader);
        if (text.size() > AppcastLimits::versionLength) {
            // The empty text alone would not do: a channel that is too long would then count as no
            // channel, and the item would be offered to every user.
            usable = false;
            return QString();
        }
        return text;
    };
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        // Matched by namespace address, so the feed may use a prefix other than "q". A plain
        // "version" element without the namespace is skipped.
        if (reader.namespaceUri() == appcastNamespace) {
            if (name == u"version") {
                item.version = versionText();
            } else if (name == u"minimumSystemVersion") {
                item.minimumSystemVersion = nonEmpty(versionText());
            } else if (name == u"releaseNotesLink") {
                item.releaseNotesLink = boundedLink(elementText(reader));
            } else if (name == u"channel") {
                // An empty channel element counts as none, which puts the item on the default
                // channel.
                item.channel = nonEmpty(versionText());
            } else {
                reader.skipCurrentElement();
            }
        } else if (reader.namespaceUri().isEmpty() && name == u"title") {
            item.title = cutShort(elementText(reader), AppcastLimits::titleLength);
        } else if (reader.namespaceUri().isEmpty() && name == u"link") {
            item.downloadLink = boundedLink(elementText(reader));
        } else if (reader.namespaceUri().isEmpty() && name == u"description") {
            item.description = cutShort(elementText(reader), AppcastLimits::descriptionLength);
        } else {
            reader.skipCurrentElement();
        }
    }
    if (!usable) {
        return std::nullopt;
    }
    return item;
}

}  // namespace

std::variant<std::vector<AppcastItem>, QString> parseAppcast(const QByteArray& document)
{
    if (document.trimmed().isEmpty()) {
        return QStringLiteral("The update feed is empty.");
    }
    QXmlStreamReader reader(document);
    std::vector<AppcastItem> items;
    bool sawChannel = false;
    // A document that breaks before its root element also lands here, so the reader's error is
    // asked for first to give the more exact reason.
    if (!reader.readNextStartElement() || reader.name() != u"rss") {
        if (reader.hasError()) {
            return QStringLiteral("The update feed is not valid XML (%1).").arg(reader.errorString());
        }
        return QStringLiteral("The update feed is not an RSS feed.");
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item") {
                std::optional<AppcastItem> item = readItem(reader);
                // An item without a version is dropped without failing the feed. A feed whose
                // items are all dropped gives an empty list, not an error.
                if (item && !item->version.isEmpty()) {
                    items.push_back(std::move(*item));
                }
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The loops above end the same way on an error as on a normal end. Without this check a feed
    // cut off halfway would pass as a shorter one; the items already read are discarded.
    if (reader.hasError()) {
        return QStringLiteral("The update feed is not valid XML (%1).").arg(reader.errorString());
    }
    if (!sawChannel) {
        return QStringLiteral("The update feed has no channel.");
    }
    return items;
}

int compareVersions(const QString& left, const QString& right)
{
    const SplitVersion a = splitVersion(left);
    const SplitVersion b = splitVersion(right);
    // The shorter list is filled up with zeros: "3.2" against "3.2.1" compares 3 with 3, 2 with 2,
    // then 0 with 1.
    const qsizetype parts = std::max(a.numbers.size(), b.numbers.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const qulonglong x = a.numbers.value(i, 0);
        const qulonglong y = b.numbers.value(i, 0);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // A pre-release comes before its release.
    if (a.preRelease.isEmpty() || b.preRelease.isEmpty()) {
        // Two releases are equal here; "3.2.0" against "3.2.0-beta.1" gives 1.
        return a.preRelease.isEmpty() == b.preRelease.isEmpty() ? 0 : (a.preRelease.isEmpty() ? 1 : -1);
    }
    const qsizetype shared = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        if (const int order = comparePreReleasePart(a.preRelease[i], b.preRelease[i]); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    // With all shared parts equal, the one with fewer parts comes first: "beta" before "beta.1".
    return a.preRelease.size() == b.preRelease.size() ? 0 : (a.preRelease.size() < b.preRelease.size() ? -1 : 1);
}

std::optional<AppcastItem> newestApplicableItem(const std::vector<AppcastItem>& items, const UpdateCriteria& criteria)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        // The running version itself is no update, so an equal version is passed over too.
        if (compareVersions(item.version, criteria.currentVersion) <= 0) {
            continue;
        }
        // A minimum equal to the running system is met; an item without a minimum fits every
        // system.
        if (item.minimumSystemVersion && compareVersions(*item.minimumSystemVersion, criteria.systemVersion) > 0) {
            continue;
        }
        if (item.channel && !criteria.allowedChannels.contains(*item.channel)) {
            continue;
        }
        // Of two items with equal versions, the one earlier in the feed stays.
        if (!newest || compareVersions(item.version, newest->version) > 0) {
            newest = item;
        }
    }
    return newest;
}

}  // namespace platform
