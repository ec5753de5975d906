/*
 * Shows the active default engine in a banner and lets the user pick another by radio button. Both
 * cards build their widgets once and are refreshed from outside, through showEngine and
 * showActive. A click only writes the setting; nothing here updates the banner in response. Button
 * ids are positions in allCases, and both the click handler and showActive depend on that.
 */
#include "ui/settings/DefaultEngineSections.h"

#include "engines/EngineAvailability.h"
#include "settings/AppSettings.h"
#include "settings/RawValueEnum.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

ActiveEngineBanner::ActiveEngineBanner(QWidget* parent)
    : SettingsCard(nullptr, parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_seal = new QLabel(this);
    row->addWidget(m_seal, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(caption(QStringLiteral("Active default engine"), this));
    m_engine = settingsLabel(QString(), settingsFont(13, QFont::DemiBold), this);
    texts->addWidget(m_engine);
    // Stays hidden until showEngine is given a problem.
    m_problem = caption(QString(), this);
    m_problem->setVisible(false);
    texts->addWidget(m_problem);
    row->addLayout(texts, 1);
    contentLayout()->addLayout(row);
}

void ActiveEngineBanner::showEngine(const QString& engine, const std::optional<QString>& problem)
{
    m_engine->setText(engine);
    // The symbol is drawn for the pixel ratio at the time of this call; another ratio needs
    // another call.
    m_seal->setPixmap(problem
            ? symbolPixmap(u"exclamationmark.triangle.fill", 20, standardColors::orange(), devicePixelRatioF())
            : symbolPixmap(u"checkmark.seal.fill", 20, standardColors::green(), devicePixelRatioF()));
    m_problem->setText(problem.value_or(QString()));
    // Visibility follows whether there is a problem, not its text: an empty sentence would still
    // show the label and the triangle.
    m_problem->setVisible(problem.has_value());
}

DefaultEngineChoice::DefaultEngineChoice(AppSettings& settings, QWidget* parent)
    : SettingsCard(nullptr, parent)
{
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(6);
    layout->addWidget(sectionTitle(QStringLiteral("Default speech-to-text engine"), this));
    m_group = new QButtonGroup(this);
    int id = 0;
    for (const STTEngineType engine : allCases<STTEngineType>()) {
        auto* radio = new QRadioButton(offeredEngineName(engine), this);
        // Ids count from 0 in allCases order, so the third button has id 2 and a click on it
        // stores element 2. Skipping an engine here without changing the two lookups would shift
        // the choices after it.
        m_group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    // idClicked comes from the user's clicks and not from setChecked, so showActive does not write
    // the setting back. The settings are held by reference and must outlive this card.
    connect(m_group, &QButtonGroup::idClicked, this,
        [&settings](int index) { settings.setSelectedEngine(allCases<STTEngineType>()[std::size_t(index)]); });
    layout->addWidget(footer(QStringLiteral("This is the global default. Individual profiles can override it under "
                                            "Settings → Profiles. The configuration sections below let you set up "
                                            "every engine in advance so any profile can use any of them."),
        this));
}

void DefaultEngineChoice::showActive(const EngineSettingsModel& model)
{
    const auto engines = allCases<STTEngineType>();
    for (std::size_t index = 0; index < engines.size(); ++index) {
        // In an exclusive group the checked button ignores setChecked(false); it is cleared when
        // the active engine's button is checked. Were no engine active, the old choice would stay
        // marked.
        m_group->button(int(index))->setChecked(model.isActive(engines[index]));
    }
}

}  // namespace quillorna
