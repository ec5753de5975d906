/*
 * Answers device questions from the connection's current snapshot and hands out engines that share
 * that connection. The server knows inputs by name while callers use integers, so a number table
 * sits between them: listing turns names into numbers, and later queries turn a number back into a
 * name and look it up in a fresh snapshot. Listing and asking for the default reconnect first when
 * needed; the queries by number work with what the snapshot holds.
 */
#include "platform/linux/pulse/PulseAudioHardware.h"

#include "platform/linux/pulse/PulseAudioEngine.h"
#include "platform/linux/pulse/PulseConnection.h"

namespace platform {

AudioHardware& AudioHardware::system()
{
    // Never deleted: a microphone listing off the main thread may still use it while the
    // program ends.
    static auto* const hardware = new pulse::PulseAudioHardware;
    return *hardware;
}

namespace pulse {

// Entries are not removed, so size() + 1 is unused: the first name gets 1, the second 2, and
// asking for the first again gives 1. The lock spans lookup and insertion, so two threads cannot
// give one name two numbers.
std::uint32_t PulseDeviceNumbers::numberFor(const QByteArray& sourceName)
{
    std::lock_guard lock(m_mutex);
    auto found = m_numbers.constFind(sourceName);
    if (found != m_numbers.cend()) {
        return *found;
    }
    // 0 stays free: it means "no device".
    const auto number = std::uint32_t(m_numbers.size() + 1);
    m_numbers.insert(sourceName, number);
    m_names.insert(number, sourceName);
    return number;
}

std::optional<QByteArray> PulseDeviceNumbers::sourceName(std::uint32_t number) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_names.constFind(number);
    if (found == m_names.cend()) {
        return std::nullopt;
    }
    return *found;
}

PulseAudioHardware::PulseAudioHardware()
    : m_connection(std::make_shared<PulseConnection>())
    , m_numbers(std::make_shared<PulseDeviceNumbers>())
{
}

PulseAudioHardware::~PulseAudioHardware() = default;

std::optional<QList<AudioHardware::Device>> PulseAudioHardware::devices() const
{
    if (!m_connection->ensureConnected()) {
        return std::nullopt;
    }
    QList<Device> devices;
    // Naming the member directly keeps the temporary snapshot alive for the whole loop.
    for (const PulseSource& source : m_connection->snapshot().sources) {
        devices.append(Device {m_numbers->numberFor(source.name), QString::fromUtf8(source.name), source.description,
            int(source.sampleSpec.channels)});
    }
    return devices;
}

std::optional<std::uint32_t> PulseAudioHardware::defaultInputDeviceID() const
{
    if (!m_connection->ensureConnected()) {
        return std::nullopt;
    }
    const PulseSnapshot snapshot = m_connection->snapshot();
    // The server's default can be the monitor of an output, which the snapshot leaves out; that
    // counts as no default input.
    if (!snapshot.source(snapshot.defaultSourceName)) {
        return std::nullopt;
    }
    return m_numbers->numberFor(snapshot.defaultSourceName);
}

std::optional<QString> PulseAudioHardware::deviceUID(std::uint32_t deviceID) const
{
    const auto name = m_numbers->sourceName(deviceID);
    if (!name || !m_connection->snapshot().source(*name)) {
        return std::nullopt;
    }
    return QString::fromUtf8(*name);
}

std::optional<QList<AudioHardware::SampleRateRange>> PulseAudioHardware::availableSampleRates(
    std::uint32_t deviceID) const
{
    const auto name = m_numbers->sourceName(deviceID);
    // Kept in a local because `source` points into it.
    const PulseSnapshot snapshot = m_connection->snapshot();
    const PulseSource* source = name ? snapshot.source(*name) : nullptr;
    if (!source) {
        return std::nullopt;
    }
    // The server converts any rate; the input's own rate is the one that costs nothing.
    const double rate = source->sampleSpec.rate;
    return QList<SampleRateRange> {{rate, rate}};
}

std::shared_ptr<AudioEngine> PulseAudioHardware::makeEngine()
{
    return std::make_shared<PulseAudioEngine>(m_connection, m_numbers);
}

}  // namespace pulse
}  // namespace platform
