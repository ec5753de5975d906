#pragma once

#include "platform/linux/FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <memory>

namespace testing_support {

// A disk that fills up and gets space back while a settings store writes to it: while it is
// full, every write of a file replacement is refused as the system refuses it.
class SwitchableDisk
{
public:
    void setFull(bool full) { m_full->store(full); }

    platform::FileWriteCalls calls() const
    {
        platform::FileWriteCalls calls = platform::FileWriteCalls::system();
        calls.write = [full = m_full, system = calls.write](int descriptor, const char* bytes, size_t count) {
            if (full->load()) {
                errno = ENOSPC;
                return ssize_t(-1);
            }
            return system(descriptor, bytes, count);
        };
        return calls;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_full = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace testing_support
