#pragma once

#include "settings/RawValueEnum.h"
#include "ui/settings/EngineSettingsModel.h"

#include <QComboBox>

#include <functional>

namespace quillorna {

// A picker of every case of a model enumeration, labelled by modelChoice(); only a user's
// choice reaches `choose`, never a refresh.
template <typename Model> QComboBox* modelPicker(Model current, std::function<void(Model)> choose, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const Model model : allCases<Model>()) {
        picker->addItem(modelChoice(model).label, rawValue(model));
    }
    picker->setCurrentIndex(picker->findData(rawValue(current)));
    QObject::connect(picker, &QComboBox::activated, parent, [picker, choose](int row) {
        if (const auto model = fromRawValue<Model>(picker->itemData(row).toString())) {
            choose(*model);
        }
    });
    return picker;
}

}  // namespace quillorna
