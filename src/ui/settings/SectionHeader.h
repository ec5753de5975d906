#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillorna {

// The header of a settings card: a title, an optional subtitle that wraps onto as many
// lines as it needs, and an optional widget at the trailing end.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    SectionHeader(const QString& title, const std::optional<QString>& subtitle, QWidget* trailing = nullptr,
        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Nothing when the header has no subtitle.
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* trailing() const { return m_trailing; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_trailing = nullptr;
};

}  // namespace quillorna
