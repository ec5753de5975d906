/*
 * Guards one vector with a mutex so that a reader can take all samples, use some without the lock
 * and return the rest, while another thread keeps appending.
 */
#include "engines/SampleBuffer.h"

namespace quillorna {

void SampleBuffer::append(std::span<const float> samples)
{
    const std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

std::vector<float> SampleBuffer::copy() const
{
    const std::lock_guard lock(m_mutex);
    return m_samples;
}

std::vector<float> SampleBuffer::takeAll()
{
    std::vector<float> taken;
    const std::lock_guard lock(m_mutex);
    taken.reserve(m_samples.capacity());
    // The swap hands the samples over and leaves the buffer its old capacity.
    taken.swap(m_samples);
    return taken;
}

void SampleBuffer::putBackInFront(std::span<const float> samples)
{
    // Nothing to return, so the lock is not taken.
    if (samples.empty()) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    // Order is kept: with 5, 6 appended since, putting back 3, 4 gives 3, 4, 5, 6.
    m_samples.insert(m_samples.begin(), samples.begin(), samples.end());
}

void SampleBuffer::clear()
{
    const std::lock_guard lock(m_mutex);
    m_samples.clear();
}

std::size_t SampleBuffer::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_samples.size();
}

}  // namespace quillorna
