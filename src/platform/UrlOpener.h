#pragma once

#include <QList>
#include <QUrl>

namespace platform {

// Opens a web or mail address in the user's default application.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop took the address; nobody is told when it did not.
    virtual bool open(const QUrl& url) = 0;

    // The desktop's opener (xdg-open where no desktop environment is detected).
    static UrlOpener& shared();
};

// Keeps the addresses instead of opening them.
class RecordingUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};

}  // namespace platform
