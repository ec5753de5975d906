/*
 * Plays scripted key and mouse-button events into platform::PhysicalKeys and compares the
 * transitions it reports with an expected list of strings. Each table row is one sequence: the
 * test body feeds its events in order and calls endOfBatch() after an event that closes its batch.
 * The recording callback turns each transition into text with named(), so a failed comparison can
 * be read as a sequence. A separate test checks what clear() forgets, which the rows cannot
 * express.
 */
#include "platform/PhysicalKeys.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyTransition;

constexpr quint32 control = 105;
constexpr quint32 keyA = 38;

// One event as the X server sends it; `batchEnds` marks the last of the events that
// arrived together.
struct Event {
    char kind;  // 'd' press, 'u' release, 'b' mouse button
    quint32 key;
    // Compared between a release and the next press of the same key: 700 and 700 in one batch is
    // auto-repeat, 20 and 21 is a second press.
    quint32 time;
    bool batchEnds;
};

struct SortCase {
    const char* rule;
    std::vector<Event> events;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the rule's text for the row instead
// of a dump of its bytes.
void PrintTo(const SortCase& c, std::ostream* out)
{
    *out << c.rule;
}

QString named(quint32 key, KeyTransition transition)
{
    // Tells just two keys apart: whatever is not `control` reads as "a", so a row with a third key
    // needs a name here first.
    const QString name = key == control ? QStringLiteral("ctrl") : QStringLiteral("a");
    switch (transition) {
    case KeyTransition::pressed:
        return name + QStringLiteral(" down");
    case KeyTransition::chorded:
        return name + QStringLiteral(" chord");
    case KeyTransition::released:
        break;
    }
    return name + QStringLiteral(" up");
}

class PhysicalKeysTable : public ::testing::TestWithParam<SortCase>
{
};

TEST_P(PhysicalKeysTable, ReportsOnePressPerPhysicalPress)
{
    QStringList reported;
    platform::PhysicalKeys keys(
        [&](quint32 key, KeyTransition transition) { reported.append(named(key, transition)); });
    for (const Event& event : GetParam().events) {
        if (event.kind == 'd') {
            keys.press(event.key, event.time);
        } else if (event.kind == 'u') {
            keys.release(event.key, event.time);
        } else {
            keys.buttonPressed();
        }
        // Comes after the event itself, since a release that is last in its batch is reported at
        // this call and not before.
        if (event.batchEnds) {
            keys.endOfBatch();
        }
    }
    // Holds for these rows because the last event of each one closes its batch; a row ending in an
    // open batch with a release would fail here.
    EXPECT_FALSE(keys.holdsBackARelease());
    EXPECT_EQ(reported, GetParam().expected);
}

// The auto-repeat row, traced: the press at 10 gives "a down", the release at 700 waits, the press
// at 700 cancels it, the pair at 740 goes the same way, and the release at 900 closes its batch
// and gives "a up". In the held-back row the release at 20 closes its batch, so the press that
// follows counts as new despite its equal time stamp.
INSTANTIATE_TEST_SUITE_P(Sequences, PhysicalKeysTable,
    ::testing::Values(
        SortCase {"a tap is a press and a release", {{'d', keyA, 10, true}, {'u', keyA, 20, true}}, {"a down", "a up"}},
        SortCase {"auto-repeat as release and press pairs with one time stamp is dropped",
            {{'d', keyA, 10, true}, {'u', keyA, 700, false}, {'d', keyA, 700, true}, {'u', keyA, 740, false},
                {'d', keyA, 740, true}, {'u', keyA, 900, true}},
            {"a down", "a up"}},
        SortCase {"detectable auto-repeat (presses alone) is dropped",
            {{'d', keyA, 10, true}, {'d', keyA, 700, true}, {'d', keyA, 740, true}, {'u', keyA, 900, true}},
            {"a down", "a up"}},
        SortCase {"a quick second press with its own time stamp is a press of its own",
            {{'d', keyA, 10, true}, {'u', keyA, 20, false}, {'d', keyA, 21, true}, {'u', keyA, 30, true}},
            {"a down", "a up", "a down", "a up"}},
        SortCase {"a held-back release comes out once the batch has been seen",
            {{'d', keyA, 10, true}, {'u', keyA, 20, true}, {'d', keyA, 20, true}}, {"a down", "a up", "a down"}},
        SortCase {"a key pressed while another is held makes a chord, told once",
            {{'d', control, 10, true}, {'d', keyA, 20, true}, {'u', keyA, 30, true}, {'d', keyA, 40, true},
                {'u', keyA, 50, true}, {'u', control, 60, true}},
            {"ctrl down", "ctrl chord", "a down", "a up", "a down", "a up", "ctrl up"}},
        SortCase {"a key pressed after the release is no chord",
            {{'d', control, 10, true}, {'u', control, 20, false}, {'d', keyA, 30, true}, {'u', keyA, 40, true}},
            {"ctrl down", "ctrl up", "a down", "a up"}},
        SortCase {"a mouse button pressed while a key is held makes a chord",
            {{'d', control, 10, true}, {'b', 0, 20, true}, {'u', control, 30, true}},
            {"ctrl down", "ctrl chord", "ctrl up"}},
        SortCase {"a new press after a chord starts afresh",
            {{'d', control, 10, true}, {'d', keyA, 20, true}, {'u', keyA, 30, true}, {'u', control, 40, true},
                {'d', control, 50, true}, {'u', control, 60, true}},
            {"ctrl down", "ctrl chord", "a down", "a up", "ctrl up", "ctrl down", "ctrl up"}},
        SortCase {"a release of a key seen going down before we looked is dropped", {{'u', keyA, 10, true}}, {}}));

TEST(PhysicalKeysTest, ClearForgetsHeldKeysAndAHeldBackRelease)
{
    QStringList reported;
    platform::PhysicalKeys keys(
        [&](quint32 key, KeyTransition transition) { reported.append(named(key, transition)); });
    keys.press(control, 10);
    // No endOfBatch() follows, so this release is still held back when clear() is called.
    keys.release(control, 20);
    keys.clear();
    keys.endOfBatch();
    // The key no longer counts as held after clear(), so this release is dropped like one whose
    // press was never seen.
    keys.release(control, 30);
    keys.endOfBatch();

    EXPECT_EQ(reported, QStringList {QStringLiteral("ctrl down")});
}

}  // namespace
