#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quillorna {

// A status text with a coloured dot in a tinted capsule; the status picks only the colour,
// the text is always the caller's. Where the row is too narrow the text wraps, so it is
// always shown whole.
class StatusBadge : public QWidget
{
    Q_OBJECT

public:
    enum class Status { configured, unknown, error, missing };

    StatusBadge(Status status, const QString& label, QWidget* parent = nullptr);

    Status status() const { return m_status; }
    QString label() const { return m_label; }
    void setStatus(Status status);
    void setLabel(const QString& label);

    static const QColor& color(Status status);
    // The colour the label is drawn in: the status colour, in the shade that reads on the
    // badge's tint on this scheme.
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static int textAreaWidth(int badgeWidth);

    Status m_status;
    QString m_label;
};

}  // namespace quillorna
