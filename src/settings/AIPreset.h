/*
 * Pairs each post-processing style with the text that stands for it, so code built on
 * RawValueCases can go from one to the other. A new enumerator needs its own row in the table.
 */
#pragma once

#include "settings/RawValueEnum.h"

namespace quillorna {

// The built-in post-processing styles, and `custom` for a user-written instruction.
enum class AIPreset {
    cleanCorrect,
    professional,
    conciseSummary,
    bulletPoints,
    paragraphStructure,
    keyTakeaways,
    qaFormat,
    actionItems,
    custom
};

// Enumerator and text are spelled apart, as cleanCorrect and "clean_correct" are, so renaming an
// enumerator leaves its text, and JSON that already holds it, as it was.
template <> struct RawValueCases<AIPreset> {
    static constexpr bool hasJsonForm = true;
    static constexpr std::array table {
        std::pair {AIPreset::cleanCorrect, std::string_view("clean_correct")},
        std::pair {AIPreset::professional, std::string_view("professional")},
        std::pair {AIPreset::conciseSummary, std::string_view("concise_summary")},
        std::pair {AIPreset::bulletPoints, std::string_view("bullet_points")},
        std::pair {AIPreset::paragraphStructure, std::string_view("paragraph_structure")},
        std::pair {AIPreset::keyTakeaways, std::string_view("key_takeaways")},
        std::pair {AIPreset::qaFormat, std::string_view("qa_format")},
        std::pair {AIPreset::actionItems, std::string_view("action_items")},
        std::pair {AIPreset::custom, std::string_view("custom")},
    };
};

}  // namespace quillorna
