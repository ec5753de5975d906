#pragma once

#include "platform/Published.h"
#include "settings/EngineChoices.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QScrollArea;

namespace quillorna {

class OnboardingViewModel;

// One engine to choose: a mark, the engine's name with a "Cloud" badge for a cloud
// engine, and its description cut after two lines. The whole row is the button.
class EngineOptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    EngineOptionRow(STTEngineType engine, bool isSelected, QWidget* parent = nullptr);

    STTEngineType engine() const { return m_engine; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // The description as the row shows it, cut after two lines of `width`.
    QStringList descriptionLines(int width) const;

    static QString description(STTEngineType engine);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Checked is selected, which only setSelected() changes.
    void nextCheckState() override;

private:
    int textWidth(int rowWidth) const;

    STTEngineType m_engine;
    bool m_isSelected;
};

// The first step: the seven engines, one of which the user picks. The choice stays in
// the view model until the setup finishes.
class OnboardingStep1Engine : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingStep1Engine(OnboardingViewModel& vm, QWidget* parent = nullptr);

    const std::vector<EngineOptionRow*>& rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    // A row that takes the focus is scrolled into view, also when Tab comes to it from
    // the window's buttons, outside the list. The arrow keys choose the row before or after.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row becomes the choice and takes the keyboard.
    void choose(EngineOptionRow& row);
    void refresh();
    void scrollToChoice();

    OnboardingViewModel& m_vm;
    QScrollArea* m_scroll = nullptr;
    std::vector<EngineOptionRow*> m_rows;
    platform::Subscription m_selection;
};

}  // namespace quillorna
