#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillorna {

class ContactRowModel;
class TitlePickerPopover;
struct DetectionRule;

// Edits one rule's contact filter: the field, "Detect" with its title picker,
// the remove button while the application has several rules, and the caption of
// what the filter matches. Updates in place, so the field keeps its focus and
// cursor while typing.
class ContactRow : public QWidget
{
    Q_OBJECT

public:
    // Takes `model` over.
    ContactRow(ContactRowModel* model, std::function<void()> onDelete, QWidget* parent = nullptr);
    ~ContactRow() override;

    ContactRowModel& model() const { return *m_model; }
    void setCanDelete(bool canDelete);
    // Shows the rule as stored now.
    void refresh(const DetectionRule& rule);

    QLineEdit* filterField() const { return m_filter; }
    QPushButton* detectButton() const { return m_detect; }
    QToolButton* removeButton() const { return m_remove; }
    QLabel* captionLabel() const { return m_caption; }
    // While the titles are offered.
    TitlePickerPopover* titlePicker() const { return m_picker; }

private:
    void showTitlePicker(bool shown);

    ContactRowModel* m_model;
    QLineEdit* m_filter;
    QPushButton* m_detect;
    QToolButton* m_remove;
    QLabel* m_caption;
    TitlePickerPopover* m_picker = nullptr;
};

}  // namespace quillorna
