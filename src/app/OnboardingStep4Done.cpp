/*
 * Shows the last page of the setup with one of three outcomes: a warning, a wait for the keyring,
 * or the message that dictation is ready. The constructor decides once whether a stored key
 * matters and sets m_storedKey only then; null means there is no key question to answer. refresh()
 * ranks the outcomes: an engine warning hides a key warning, and either hides the wait. It runs
 * again whenever the key model changes, so an open page can go from waiting to ready or to a
 * warning.
 */
#include "app/OnboardingStep4Done.h"

#include "app/OnboardingButtons.h"
#include "app/OnboardingViewModel.h"
#include "engines/EngineAvailability.h"
#include "pipeline/EngineChoice.h"
#include "platform/KeyStore.h"
#include "settings/AppSettings.h"
#include "settings/Palette.h"
#include "ui/settings/KeyEntryModel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutText.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

OnboardingStep4Done::OnboardingStep4Done(
    OnboardingViewModel& vm, const AppSettings& settings, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_settings(settings)
{
    const STTEngineType engine = vm.selectedEngine.value();
    // A typed key is stored by the finish; without one, what the keyring holds decides.
    if (OnboardingViewModel::requiresKey(engine) && platform::trimmedKey(vm.enteredKey.value()).isEmpty()) {
        m_storedKey = vm.storedKey();
        // Asked anew: a key may have been stored in the settings window meanwhile.
        m_storedKey->reload();
        // refresh() uses the labels created further down, so it must not run yet. A change that
        // reload() reports at once is not lost, since the constructor ends with a refresh() of its
        // own.
        connect(m_storedKey.get(), &KeyEntryModel::changed, this, &OnboardingStep4Done::refresh);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);

    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    // Keeps the icon's height while the keyring is read and the label is empty, so the text below
    // does not jump when the answer comes.
    m_icon->setMinimumHeight(48);
    column->addWidget(m_icon);
    m_title = new QLabel;
    m_title->setFont(settingsFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_message = settingsLabel(QString(), settingsFont(13), nullptr, true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFixedWidth(400);
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_openSettings = new QPushButton(QStringLiteral("Open Settings"));
    m_openSettings->setAutoDefault(false);
    giveTextRoom(m_openSettings);
    buttons->addWidget(m_openSettings);
    m_done = new QPushButton(QStringLiteral("Done"));
    makeProminent(*m_done);
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // Each button holds its own copy of onFinish. It must not be empty, because calling an empty
    // std::function throws.
    connect(m_openSettings, &QPushButton::clicked, this, [onFinish] { onFinish(); });
    connect(m_done, &QPushButton::clicked, this, [onFinish] { onFinish(); });
    refresh();
}

void OnboardingStep4Done::refresh()
{
    std::optional<QString> warning = engineWarning(m_vm.selectedEngine.value());
    if (!warning) {
        warning = keyWarning();
    }
    // Looked at only when there is no warning, so an engine that cannot run is reported at once,
    // without waiting for the keyring.
    const bool reading = !warning && isReadingKey();
    // Drawn: the desktop's themes have a bare check mark, not one in a filled circle.
    if (warning) {
        m_icon->setPixmap(
            drawnSymbolPixmap(u"exclamationmark.triangle.fill", 48, standardColors::orange(), devicePixelRatioF()));
    } else if (reading) {
        m_icon->clear();
    } else {
        m_icon->setPixmap(
            drawnSymbolPixmap(u"checkmark.circle.fill", 48, Palette::statusSuccess(), devicePixelRatioF()));
    }
    // While the key is still being read the title claims no more than a finished setup, because
    // the answer may turn out to be a warning.
    m_title->setText(warning || reading ? QStringLiteral("Setup is finished") : QStringLiteral("Quillorna is ready"));
    m_message->setText(warning ? *warning
            : reading          ? QStringLiteral("Reading the keyring\u2026")
                               : readyMessage(m_settings));
    // The messages differ in length, so the height is worked out again from the text just set, at
    // the same 400 as the label's fixed width. The two numbers have to change together.
    m_message->setMinimumHeight(m_message->heightForWidth(400));
}

bool OnboardingStep4Done::isReadingKey() const
{
    // A silent or unreachable keyring ends the wait, otherwise the page would go on saying it is
    // reading. A key state that is already known still counts as being read while a newer answer
    // is due, as after a reload().
    return m_storedKey && !m_storedKey->keyringSilent() && !m_storedKey->keyringUnreachable()
        && (!m_storedKey->isKnown() || m_storedKey->awaitsAnswer());
}

std::optional<QString> OnboardingStep4Done::keyWarning() const
{
    if (!m_storedKey) {
        return std::nullopt;
    }
    const QString engine = displayName(m_vm.selectedEngine.value());
    const QString service = m_vm.keyServiceName();
    const QString where = QStringLiteral("Settings \u2192 Connections");
    // The keyring's own troubles are checked first: without an answer from it, the last message,
    // that no key is stored, would be a guess.
    if (m_storedKey->keyringSilent()) {
        return QStringLiteral("%1 needs an API key from %2, and the keyring does not answer, so whether one is stored "
                              "is not known. Unlock or restart your keyring; a missing key can be added in %3.")
            .arg(engine, service, where);
    }
    if (m_storedKey->keyringUnreachable()) {
        return QStringLiteral("%1 needs an API key from %2, and no keyring is running to keep one. Start a keyring "
                              "such as GNOME Keyring or KeePassXC, then add the key in %3.")
            .arg(engine, service, where);
    }
    // No warning yet while the answer is open; the change signal brings refresh() back here once
    // it arrives.
    if (isReadingKey() || m_storedKey->hasUsableKey()) {
        return std::nullopt;
    }
    return QStringLiteral("%1 needs an API key from %2, and none is stored. Go back to add it now, or add it "
                          "later in %3.")
        .arg(engine, service, where);
}

QString OnboardingStep4Done::readyMessage(const AppSettings& settings)
{
    // Linux keyboards have no Globe key: the Right Control key stands in for it.
    const QString key = settings.useGlobeKey() ? QStringLiteral("Right Control")
                                               : shortcutText(settings.hotkeyKeyCode(), settings.hotkeyModifiers());
    return QStringLiteral("Press ") + key + QStringLiteral(" to start dictating. You can change any setting later.");
}

std::optional<QString> OnboardingStep4Done::engineWarning(STTEngineType engine)
{
    const std::optional<QString> reason = transcriptionUnavailableReason(engine);
    if (!reason) {
        return std::nullopt;
    }
    // The advice is joined on after a space, so the reason has to be a whole sentence with its own
    // full stop.
    return *reason + QStringLiteral(" Use Back to do it now, or later in Settings \u2192 Dictation.");
}

}  // namespace quillorna
