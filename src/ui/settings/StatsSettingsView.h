#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillorna {

class DictationStats;
class SettingsCard;

// One counter of the statistics panel: icon, figure and caption in a card.
class StatCard : public QWidget
{
    Q_OBJECT

public:
    StatCard(const QString& icon, const QColor& iconColor, const QString& value, const QString& label,
        QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QString label() const;

private:
    QLabel* m_value;
    QLabel* m_label;
};

// One figure of the averages row: value over caption.
class AverageStat : public QWidget
{
    Q_OBJECT

public:
    AverageStat(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;

private:
    QLabel* m_value;
    QString m_caption;
};

// What the dictation statistics have counted since their last reset, redrawn whenever they
// change.
class StatsSettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit StatsSettingsView(DictationStats& stats, QWidget* parent = nullptr);

    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* timeSavedCard() const { return m_timeSavedCard; }
    QLabel* timeSavedLabel() const { return m_timeSaved; }
    QList<StatCard*> statCards() const { return m_cards; }
    QWidget* averagesCard() const { return m_averagesCard; }
    QList<AverageStat*> averages() const { return m_averages; }
    QPushButton* resetButton() const { return m_reset; }

    void refresh();

private:
    DictationStats& m_stats;
    QLabel* m_subtitle;
    QWidget* m_timeSavedCard;
    QLabel* m_timeSaved;
    QList<StatCard*> m_cards;
    QWidget* m_averagesCard;
    QList<AverageStat*> m_averages;
    QPushButton* m_reset;
};

}  // namespace quillorna
