#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>
#include <vector>

namespace platform {

// Where model folders are fetched from. The hub offers, per repository and revision, a
// JSON listing of a folder's files and one plain GET per file:
//   GET <base>/api/models/<repository>/tree/<revision>/<folder>?recursive=true
//       -> [{"type": "file", "path": "<folder>/a/b.bin", "size": 123, "oid": "<git blob SHA-1>",
//            "lfs": {"oid": "<SHA-256 of the bytes>", "size": 123}}, {"type": "directory", ...}]
//          ("lfs" only for files kept in large-file storage, whose "oid" is that of a pointer)
//          (a long listing continues at the URL of its Link header with rel="next")
//   GET <base>/<repository>/resolve/<revision>/<path>  -> the file's bytes
struct ModelHubLocation {
    QUrl baseUrl;
    // "owner/name" of the hub repository that holds one folder per model.
    QString repository;
    QString revision = QStringLiteral("main");

    // The hub repository of the running program's Whisper models, and of its Parakeet models.
    static QString whisperRepository();
    static QString parakeetRepository();

    // `repository` on the hub of the running program; QUILLORNA_MODEL_HUB_URL replaces its
    // base URL (a mirror serving the same layout).
    static ModelHubLocation standard(const QString& repository = whisperRepository());

    QUrl listingUrl(const QString& folder) const;
    QUrl fileUrl(const QString& path) const;
    // Whether `url` lies on this hub: the same scheme, host and port as baseUrl. A listing
    // goes on only at pages of its own hub.
    bool isOnHub(const QUrl& url) const;
};

// The hub's digest of a file's bytes: the SHA-256 of the bytes, or the SHA-1 of the git
// blob that holds them ("blob <size>\0" followed by the bytes); lower-case hex.
struct ModelHubDigest {
    enum class Kind { sha256, gitBlobSha1 };
    Kind kind;
    QByteArray hex;
};

// One file of a model folder as the hub lists it; `path` starts with the folder's name.
struct ModelHubFile {
    QString path;
    qint64 size = 0;
    std::optional<ModelHubDigest> digest;
};

// The largest size a listing may give for a file, or for all of them together: every
// whole number up to it is exact in the JSON number the hub sends.
inline constexpr qint64 maximumModelHubBytes = qint64(1) << 53;

// Reads one page of a folder listing. Every file must lie inside `folder`: a path that
// leaves it (absolute, "..", empty parts, backslashes) makes the whole listing an error,
// so nothing the hub says can write outside the model's folder. Every file must have a
// size, a whole number from 0 to maximumModelHubBytes, so that a download can be checked
// as it arrives, and a digest, so that what arrived is checked whole. Returns the error
// text when the listing cannot be used.
std::variant<std::vector<ModelHubFile>, QString> parseModelHubListing(const QByteArray& json, const QString& folder);

// The URL of the next page named by a Link header (rel="next"), relative to `current`.
std::optional<QUrl> nextPageUrl(const QByteArray& linkHeader, const QUrl& current);

// Whether `name` can be a model folder's name: one path part, nothing that walks up.
bool isSafeModelName(const QString& name);

}  // namespace platform
