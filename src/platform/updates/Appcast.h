#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

namespace platform {

// One release offered by the update feed: an RSS 2.0 item with elements of our namespace
// (appcastNamespace) beside the plain RSS ones:
//   <item>
//     <title>Quillorna 3.2.0</title>
//     <link>https://…/download</link>                      the download page
//     <description>What changed …</description>            optional release notes
//     <q:version>3.2.0</q:version>                         required
//     <q:minimumSystemVersion>6.1</q:minimumSystemVersion> optional, the Linux kernel's
//     <q:releaseNotesLink>https://…/notes</q:releaseNotesLink> optional
//     <q:channel>beta</q:channel>                          optional; none: every user
//   </item>
struct AppcastItem {
    QString title;
    QString version;
    std::optional<QString> minimumSystemVersion;
    QUrl releaseNotesLink;
    QUrl downloadLink;
    std::optional<QString> channel;
    QString description;
    // The address of the feed the item was read from; it decides which of the item's links
    // may be opened (isOpenableUpdateLink). Set by the updater, not by the feed.
    QUrl feedUrl;
};

inline const QString appcastNamespace = QStringLiteral("https://quillorna.app/xmlns/appcast");

// How long an item's texts may be. A version, minimum system version or channel longer than
// versionLength makes the item unusable; a longer link is dropped; a longer title or
// description is cut short. What the window shows and what is compared on the main thread
// thereby stays small, whatever the feed holds.
struct AppcastLimits {
    static constexpr qsizetype versionLength = 64;
    static constexpr qsizetype linkLength = 2048;
    static constexpr qsizetype titleLength = 256;
    static constexpr qsizetype descriptionLength = 20'000;
};

// The items of a feed in feed order; items without a usable version are left out (see
// AppcastLimits). Returns the reason when the document is not an RSS feed that can be read.
std::variant<std::vector<AppcastItem>, QString> parseAppcast(const QByteArray& document);

// Orders two version texts: dot-separated numbers, missing parts counting as 0, and an
// optional pre-release part after "-" that sorts before the release itself
// ("3.2.0-beta.1" < "3.2.0-beta.2" < "3.2.0" = "3.2"). Negative, zero or positive.
int compareVersions(const QString& left, const QString& right);

// What a check needs to know about the running program.
struct UpdateCriteria {
    QString currentVersion;
    QString systemVersion;
    QSet<QString> allowedChannels;
};

// The newest item that is newer than the running version, needs no newer system and is
// on the default channel or an allowed one.
std::optional<AppcastItem> newestApplicableItem(const std::vector<AppcastItem>& items, const UpdateCriteria& criteria);

}  // namespace platform
