/*
 * Shows a profile's preset as a menu with an instruction box below it, and opens a sheet to create
 * or edit custom presets. A choice in the menu goes to PresetPickerModel, which writes the profile
 * or raises a flag; the model's signals then open or close the sheet through showEditor. The
 * widget keeps no choice of its own: refresh rebuilds the menu and the box from the stored profile
 * and presets after a choice, when the sheet closes and when the custom presets change.
 */
#include "ui/ai-profiles/PresetPicker.h"

#include "settings/AppSettings.h"
#include "ui/ai-profiles/CustomPresetEditor.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PresetPickerModel.h"
#include "ui/settings/ControlCaption.h"
#include "ui/settings/ReadingStop.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// Holds a row's PresetSelection. Headers and the separator carry none, which is how refresh and
// chooseRow tell them from real choices.
constexpr int selectionRole = Qt::UserRole + 1;
// The menu is as wide as this many characters; a longer name is cut in the closed menu and
// shown whole in its list.
constexpr int menuCharacters = 28;
constexpr int instructionLines = 6;

// The instruction box's text area: as tall as its wrapped text, up to a few lines, beyond
// which it scrolls.
class InstructionArea : public QScrollArea
{
public:
    InstructionArea(QLabel* label, QWidget* parent)
        : QScrollArea(parent)
        , m_label(label)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(label);
        viewport()->setAutoFillBackground(false);
        // setWidget turns this on for the label, so it is turned off after that call; the box's
        // tint then shows through.
        label->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Sets the height from the label's wrapped height at the present width, but at least one line
    // and at most six. With a line spacing of 14, three lines give 42, ten lines (140) stop at 84
    // and scroll, and an empty text still gets 14. resizeEvent calls this too, as a new width
    // wraps the text differently.
    void fit()
    {
        const int cap = m_label->fontMetrics().lineSpacing() * instructionLines;
        const int needed = m_label->heightForWidth(qMax(1, viewport()->width()));
        setFixedHeight(qMin(cap, qMax(needed, m_label->fontMetrics().lineSpacing())));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        fit();
    }

private:
    QLabel* m_label;
};

QStandardItem* headerItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::NoItemFlags);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    return item;
}

}  // namespace

PresetPicker::PresetPicker(const ProfileBinding& binding, QWidget* parent)
    : QWidget(parent)
    , m_model(new PresetPickerModel(binding, this))
    , m_menu(new QComboBox(this))
    , m_box(new QFrame(this))
    , m_instruction(new QLabel(m_box))
    , m_edit(new QToolButton(m_box))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    captionControl(QStringLiteral("Enhancement Preset"), *m_menu);
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_menu->setMinimumContentsLength(menuCharacters);
    letPickerNarrow(*m_menu);
    layout->addWidget(m_menu, 0, Qt::AlignLeft);

    m_box->setObjectName(QStringLiteral("presetInstructionBox"));
    m_box->setStyleSheet(
        QStringLiteral("#presetInstructionBox { background: rgba(127, 127, 127, 0.12); border-radius: 6px; }"));
    auto* boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    m_instruction->setWordWrap(true);
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setFont(settingsFont(11));
    m_instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSecondaryForeground(m_instruction);
    m_instructionArea = new InstructionArea(m_instruction, m_box);
    // A long instruction scrolls: the keyboard reaches it to read and scroll it.
    m_instructionArea->setAccessibleName(QStringLiteral("Preset instruction"));
    makeReadingStop(*m_instructionArea);
    boxLayout->addWidget(m_instructionArea, 1, Qt::AlignTop);
    setSymbolIcon(m_edit, u"pencil", 14, QPalette::ButtonText);
    m_edit->setToolTip(QStringLiteral("Edit this custom preset (changes apply to every profile using it)"));
    boxLayout->addWidget(m_edit, 0, Qt::AlignTop);
    layout->addWidget(m_box);

    // `activated` comes from the user's choice only, also of the row already shown; setting the
    // index in refresh does not raise it.
    connect(m_menu, &QComboBox::activated, this, &PresetPicker::chooseRow);
    connect(m_edit, &QToolButton::clicked, this, [this] {
        if (const auto preset = m_model->editablePreset()) {
            m_model->editPreset(*preset);
        }
    });
    connect(m_model, &PresetPickerModel::creatingNewChanged, this, &PresetPicker::showEditor);
    connect(m_model, &PresetPickerModel::editingPresetChanged, this, &PresetPicker::showEditor);
    // Told before the list is stored: look once it is.
    m_presetsSubscription = binding.settings().observeCustomPresets([this](const QList<CustomPreset>&) {
        QMetaObject::invokeMethod(this, &PresetPicker::refresh, Qt::QueuedConnection);
    });
    refresh();
}

// The sheet's parent is the window, not this picker, so it would outlive the picker if it were not
// deleted here. With no sheet open the pointer is null and nothing happens.
PresetPicker::~PresetPicker()
{
    delete m_editor;
}

CustomPresetEditor* PresetPicker::editor() const
{
    return m_editor;
}

void PresetPicker::fillMenu()
{
    const QSignalBlocker quiet(m_menu);
    auto* items = new QStandardItemModel(m_menu);
    const QColor iconColor = palette().color(QPalette::Text);
    const auto icon
        = [&](QStringView symbol) { return QIcon(symbolPixmap(symbol, 14, iconColor, devicePixelRatioF())); };
    items->appendRow(headerItem(QStringLiteral("Built-in")));
    for (const BuiltInPreset& row : builtInPresets()) {
        auto* item = new QStandardItem(icon(row.symbolName), row.displayName);
        item->setData(QVariant::fromValue(PresetSelection::builtIn(row.preset)), selectionRole);
        items->appendRow(item);
    }
    const QList<CustomPreset> custom = m_model->customPresets();
    if (!custom.isEmpty()) {
        items->appendRow(headerItem(QStringLiteral("Your Custom Presets")));
        for (const CustomPreset& preset : custom) {
            auto* item = new QStandardItem(icon(u"pencil"), preset.name);
            item->setData(QVariant::fromValue(PresetSelection::custom(preset.id)), selectionRole);
            items->appendRow(item);
        }
    }
    auto* newPreset = new QStandardItem(icon(u"plus"), QStringLiteral("+ New custom preset…"));
    newPreset->setData(QVariant::fromValue(PresetSelection::newCustom()), selectionRole);
    items->appendRow(newPreset);
    // The combo box deletes the model it replaces, since that one is its child too.
    m_menu->setModel(items);
    // Goes in just above the last row: with 8 rows it is inserted at 7, and the new-preset row
    // moves to 8.
    m_menu->insertSeparator(items->rowCount() - 1);
}

void PresetPicker::refresh()
{
    fillMenu();
    const PresetSelection current = m_model->currentSelection();
    // Stays -1, an empty closed menu, when no row matches, as for a profile with its own
    // instruction.
    int selected = -1;
    for (int row = 0; row < m_menu->count(); ++row) {
        const QVariant data = m_menu->itemData(row, selectionRole);
        if (data.isValid() && data.value<PresetSelection>() == current) {
            selected = row;
            break;
        }
    }
    {
        const QSignalBlocker quiet(m_menu);
        m_menu->setCurrentIndex(selected);
    }
    const QString instruction = m_model->instructionText();
    m_instruction->setText(breakableAnywhere(instruction));
    m_instructionArea->setAccessibleDescription(instruction);
    static_cast<InstructionArea*>(m_instructionArea)->fit();
    m_edit->setVisible(m_model->editablePreset().has_value());
    // A custom preset with an empty instruction keeps the box, as its edit button is in there.
    m_box->setVisible(!instruction.isEmpty() || m_model->editablePreset().has_value());
}

void PresetPicker::chooseRow(int row)
{
    const QVariant data = m_menu->itemData(row, selectionRole);
    if (data.isValid()) {
        m_model->applySelection(data.value<PresetSelection>());
    }
    // The menu shows the profile's choice, also while the new-preset sheet is open.
    refresh();
}

// Runs on both model signals and compares the model's state with the sheet: it closes one no
// longer wanted, keeps one already open, and otherwise creates it. Repeated signals do no harm.
// When a new preset is cancelled, the first signal still finds the sheet wanted and only the
// second closes it.
void PresetPicker::showEditor()
{
    const bool wanted = m_model->isCreatingNew() || m_model->editingPreset().has_value();
    if (!wanted) {
        if (m_editor) {
            m_editor->hide();
            // A callback of the sheet itself can be what led here, so it is deleted later, from
            // the event loop. Clearing the pointer at once lets the next sheet open before that.
            m_editor->deleteLater();
            m_editor = nullptr;
        }
        refresh();
        return;
    }
    if (m_editor) {
        return;
    }
    const bool creating = m_model->isCreatingNew();
    // A new preset gets its id here, so that saving can store it and point the profile at it by
    // the same id.
    CustomPreset preset
        = creating ? CustomPreset {QUuid::createUuid(), QString(), QString()} : *m_model->editingPreset();
    QPointer<PresetPickerModel> model(m_model);
    m_editor = new CustomPresetEditor(
        preset,
        [model, creating](const CustomPreset& saved) {
            if (model) {
                creating ? model->saveNewPreset(saved) : model->saveEditedPreset(saved);
            }
        },
        [model, creating](QUuid id) {
            // A preset still being created is not stored yet, so deleting it is only cancelling.
            if (model) {
                creating ? model->cancelEditing() : model->deletePreset(id);
            }
        },
        [model] {
            if (model) {
                model->cancelEditing();
            }
        },
        window());
    m_editor->setWindowTitle(creating ? QStringLiteral("New Custom Preset") : QStringLiteral("Edit Custom Preset"));
    m_editor->open();
}

}  // namespace quillorna
