/*
 * Checks the translation between the key codes and modifier masks kept in the shortcut settings
 * and the keysyms and modifier bits of X11. The key table is exercised in both directions, first
 * with listed pairs, then by a round trip over the codes of one byte. Keys without a counterpart
 * give no value, while modifier bits without one are dropped from the result.
 */
#include "platform/KeyCodeTable.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xproto.h>

namespace {

using namespace platform::keycodes;

TEST(KeyCodeTableTest, StoredCodesOfTheShortcutSettingsMapToPcKeys)
{
    const std::pair<std::uint32_t, quint32> cases[] = {
        {0, XK_a},
        {2, XK_d},
        {9, XK_v},
        {18, XK_1},
        {29, XK_0},
        {40, XK_k},
        {36, XK_Return},
        {48, XK_Tab},
        {49, XK_space},
        {51, XK_BackSpace},
        {53, XK_Escape},
        {115, XK_Home},
        {116, XK_Page_Up},
        {117, XK_Delete},
        {119, XK_End},
        {121, XK_Page_Down},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
        {globeKeyCode, XK_Control_R},
    };
    // Both directions are checked for a pair, so the right Control key, for instance, must also
    // come back as globeKeyCode.
    for (const auto& [code, keysym] : cases) {
        EXPECT_EQ(keysymForKeyCode(code), keysym) << code;
        EXPECT_EQ(keyCodeForKeysym(keysym), code) << code;
    }
}

TEST(KeyCodeTableTest, FunctionKeysOneToTwentyFollowTheirStoredCodes)
{
    // The codes follow no sequence, but the keysyms do: index 0 pairs 122 with XK_F1 and index 19
    // pairs 90 with XK_F1 + 19, which is F20.
    const std::uint32_t codes[]
        = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    for (int index = 0; index < 20; ++index) {
        EXPECT_EQ(keysymForKeyCode(codes[index]), quint32(XK_F1 + index)) << "F" << index + 1;
        EXPECT_EQ(keyCodeForKeysym(XK_F1 + index), codes[index]) << "F" << index + 1;
    }
}

TEST(KeyCodeTableTest, EveryKnownCodeRoundTrips)
{
    // Two codes sharing one keysym would fail here, because the way back can return just one of
    // them. Codes the table does not know are passed over.
    for (std::uint32_t code = 0; code < 0x100; ++code) {
        if (const auto keysym = keysymForKeyCode(code)) {
            EXPECT_EQ(keyCodeForKeysym(*keysym), code) << code;
        }
    }
}

TEST(KeyCodeTableTest, UnknownCodesAndKeysymsHaveNoCounterpart)
{
    EXPECT_EQ(keysymForKeyCode(0x34), std::nullopt);
    EXPECT_EQ(keysymForKeyCode(0x10000), std::nullopt);
    EXPECT_EQ(keyCodeForKeysym(XK_Hyper_L), std::nullopt);
    // Keysym 0 means no symbol in X11. It must not be mixed up with key code 0, which is a real
    // key, the letter a.
    EXPECT_EQ(keyCodeForKeysym(0), std::nullopt);
}

TEST(KeyCodeTableTest, ShiftedLettersMapToTheirKey)
{
    // XK_D and XK_d are different keysyms of one key, so both give code 2. The way back from 2 is
    // the lower-case one.
    EXPECT_EQ(keyCodeForKeysym(XK_D), 2u);
    EXPECT_EQ(keyCodeForKeysym(XK_Q), 12u);
}

TEST(KeyCodeTableTest, ModifierMasksTranslateBothWays)
{
    EXPECT_EQ(x11ModifiersForMask(0x1200), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    // 0x1B00 is 0x1000 for Control, 0x0800 for Mod1, 0x0200 for Shift and 0x0100 for Mod4.
    EXPECT_EQ(x11ModifiersForMask(0x1B00), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    EXPECT_EQ(x11ModifiersForMask(0x0100), XCB_MOD_MASK_4);
    // A bit outside the four known ones adds no modifier, so this mask comes out empty.
    EXPECT_EQ(x11ModifiersForMask(0x0001), 0);
    EXPECT_EQ(maskForX11Modifiers(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0x1200u);
    // Caps Lock and Num Lock are no part of a shortcut.
    EXPECT_EQ(maskForX11Modifiers(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0x1000u);
}

}  // namespace
