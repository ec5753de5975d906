#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>

namespace quillorna {

// An input device as the microphone picker lists it. `uid` survives restarts and is what
// the settings keep; `id` identifies the record in lists.
struct AudioInputDevice {
    std::uint32_t id = 0;
    QString uid;
    QString name;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

inline size_t qHash(const AudioInputDevice& device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.uid, device.name);
}

}  // namespace quillorna
