#pragma once

#include "platform/OverlayPanel.h"
#include "platform/linux/OverlayCardLayout.h"
#include "platform/linux/OverlayCardPainting.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include <optional>

namespace platform {

// The floating dictation card: a transparent 480 x 120 tool window that never takes the
// keyboard, with the card drawn centred in it; taller for a card that needs more. The spinner and the waveform animate
// only while they are on screen.
class OverlayPanelWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 480;
    static constexpr int panelHeight = 120;
    // The waveform and the spinner move at 30 frames a second.
    static constexpr std::chrono::milliseconds frameInterval {34};

    explicit OverlayPanelWidget(QWidget* parent = nullptr);
    ~OverlayPanelWidget() override;

    void setContent(const OverlayContent& content);
    const OverlayContent& content() const { return m_content; }
    // Top centre of the main screen's available area, 20 pixels below its top edge; the
    // origin without a screen.
    void placeOnMainScreen();
    // Where the card and its stop button are, in widget coordinates.
    QRectF cardRect() const;
    QRectF stopButtonRect() const;
    // The lines of the transcript (or error) the card shows.
    QStringList transcriptLines() const;
    // Every text the card draws, where and in which colour.
    const QList<OverlayTextRun>& drawnTexts() const { return layout().texts; }
    // What a frame of the waveform or the spinner draws anew: the icon, nothing else.
    QRect iconRepaintRect() const;
    bool isAnimating() const;
    // How many times the card's shadow, shape and stop button were drawn: once per size and
    // colours, neither per frame of the icon nor per new word.
    int cardDrawings() const { return m_cardDrawings; }

    std::function<void()> onStop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Measured once per content and font: the icon is drawn thirty times a second while
    // the waveform or the spinner moves.
    const OverlayCardLayout& layout() const;
    // The panel is as tall as its card needs, at least its usual height.
    void fitToCard();
    // The state (the header) and the other texts, for screen readers.
    void describeForAccessibility();
    void updateAnimation();
    // The card in two layers that frames and new words copy from: its shadow, shape and stop
    // button (Qt spreads the filling of such antialiased areas over several threads), and
    // on top of them its texts. The icon is drawn over them.
    void drawCardShape();
    // Without a compositing manager the translucent corners would show black: the window
    // is then cut to the card's outline.
    void shapeToCard();

    OverlayContent m_content;
    bool m_compositorRuns = true;
    QRectF m_shapedCard;
    mutable std::optional<OverlayCardLayout> m_layout;
    struct CardShape {
        QRectF rect;
        QRgb shadow = 0;
        QRgb background = 0;
        QRgb border = 0;
        QRgb stopButton = 0;
        QRectF stop;
        qreal ratio = 0;
        bool operator==(const CardShape&) const = default;
    };
    QImage m_cardShape;
    CardShape m_cardShapeDrawn;
    QImage m_card;
    int m_cardDrawings = 0;
    QTimer m_frameTimer;
    QElapsedTimer m_animationClock;
    // Drawn anew each time the waveform comes on screen.
    OverlayWaveform m_waveform;
    QPoint m_grip;  // where on the card a drag holds it
    bool m_dragging = false;
};

// OverlayPanel on top of the widget.
class WidgetOverlayPanel : public OverlayPanel
{
public:
    WidgetOverlayPanel();
    ~WidgetOverlayPanel() override;

    void setContent(const OverlayContent& content) override;
    void present() override;
    void dismiss() override;
    void setOnStop(std::function<void()> onStop) override;

    OverlayPanelWidget& widget() { return *m_widget; }

private:
    OverlayPanelWidget* m_widget;
};

}  // namespace platform
