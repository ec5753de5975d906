/*
 * Maps each settings tab to a function that makes its page, and runs that function on request.
 */
#include "ui/settings/SettingsPages.h"

#include <QWidget>

namespace quillorna {

void SettingsPages::setFactory(SettingsTab tab, SettingsPageFactory factory)
{
    // An empty function unregisters the tab, so build never calls one; a second factory replaces
    // the first.
    if (factory) {
        m_factories.insert(tab, std::move(factory));
    } else {
        m_factories.remove(tab);
    }
}

bool SettingsPages::hasFactory(SettingsTab tab) const
{
    return m_factories.contains(tab);
}

QWidget* SettingsPages::build(SettingsTab tab, AppSettings& settings) const
{
    const auto factory = m_factories.constFind(tab);
    return factory == m_factories.constEnd() ? nullptr : (*factory)(settings);
}

}  // namespace quillorna
