#pragma once

#include "platform/OverlayPanel.h"

#include <QRectF>

#include <array>

class QPainter;

namespace platform {

struct OverlayCardLayout;

// The eight bars of the listening card's waveform. Each swings between its resting height
// and its own peak at its own pace; both are drawn anew each time the waveform restarts.
class OverlayWaveform
{
public:
    void restart();
    void paint(QPainter& painter, const QRectF& frame, const QColor& accent, double elapsedMilliseconds) const;

private:
    std::array<double, 8> m_peaks {};
    std::array<double, 8> m_periods {};
};

// The card's shadow, its rounded shape with the border, and the stop button.
void paintCardShape(QPainter& painter, const OverlayContent& content, const OverlayCardLayout& layout);
// The header, the profile row and the transcript.
void paintCardTexts(QPainter& painter, const OverlayCardLayout& layout);
// The phase icon in `frame`; the spinner and the waveform are drawn as they stand after
// `elapsedMilliseconds` of animation.
void paintCardIcon(QPainter& painter, const OverlayContent& content, const QRectF& frame,
    const OverlayWaveform& waveform, double elapsedMilliseconds);

}  // namespace platform
