#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// A folder whose own entries cannot be removed or renamed while this lives, also for root:
// made immutable when the tests run as root (who ignores permissions), else read-only.
// What lies in its subfolders stays removable. Restored when this goes, wherever the folder
// was moved meanwhile.
class UndeletableFolder
{
public:
    explicit UndeletableFolder(const QString& folder)
        : m_descriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        struct stat status {
        };
        if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0) {
            return;
        }
        m_mode = status.st_mode & 07777;
        m_isSet = m_isRoot ? setImmutable(true) : ::fchmod(m_descriptor, 0555) == 0;
    }
    ~UndeletableFolder()
    {
        if (m_isSet) {
            if (m_isRoot) {
                setImmutable(false);
            } else {
                ::fchmod(m_descriptor, m_mode);
            }
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;

    bool isSet() const { return m_isSet; }

private:
    bool setImmutable(bool immutable) const
    {
        int flags = 0;
        if (::ioctl(m_descriptor, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }

    const bool m_isRoot = ::geteuid() == 0;
    int m_descriptor;
    mode_t m_mode = 0;
    bool m_isSet = false;
};

}  // namespace testing_support
