// The modem driver's settings block, its range rules, and what each connection status reports.
#include "settings_block.h"

#include <gtest/gtest.h>

#include "range_corrections.h"

#include <string>
#include <vector>

namespace {

using namespace lk::modem;

TEST(ModemSettingsBlock, LayoutIsLittleEndianAtFixedOffsets) {
    ModemSettings s;
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
    // 666 would become part of \xFF.
    s.number =
        "555-1234\xFF"
        "666";
    s.attempts = 0x0102;
    s.carrier_wait = 45;
    s.retry_after = 0x0A0B;
    s.tone_pulse = 1;
    s.extra_commands = "&K3";
    s.hide_commands = 1;
    s.callback = 0x0201;
    s.rings = 3;
    s.area_code = "(300)";
    s.country = "United Kingdom (44)";
    const auto block = s.ToBlock();
    ASSERT_EQ(block.size(), 428u);
    // The number starts at offset 0 and is read up to its NUL, so this also checks that the text
    // is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), s.number);
    // Low byte first: attempts 0x0102 puts 0x02 at 266 and 0x01 at 267.
    const std::pair<size_t, uint8_t> bytes[] = {
        {266, 0x02}, {267, 0x01}, {268, 45},   {270, 0x0B}, {271, 0x0A}, {272, 1},   {274, '&'},
        {354, 1},    {356, 0x01}, {357, 0x02}, {358, 3},    {360, '('},  {394, 'U'},
    };
    for (const auto& [offset, value] : bytes) EXPECT_EQ(block[offset], value) << offset;
    EXPECT_EQ(ModemSettings::FromBlock(block), s);
    // One byte short of the 428 is refused outright rather than read in part.
    EXPECT_EQ(ModemSettings::FromBlock(std::span(block).first(427)), std::nullopt);
}

// Each field gives its last byte to the NUL. The number has bytes 0 to 265, so 300 digits are cut
// to 265.
TEST(ModemSettingsBlock, TextsAlwaysEndInsideTheirFields) {
    ModemSettings s;
    s.number.assign(300, '7');
    s.extra_commands.assign(100, 'X');
    s.area_code.assign(40, '1');
    s.country.assign(40, '4');
    const auto block = s.ToBlock();
    EXPECT_EQ(block[265], 0);
    EXPECT_EQ(block[353], 0);
    EXPECT_EQ(block[393], 0);
    EXPECT_EQ(block[427], 0);
    // A block from outside whose fields are full to the last byte reads without overrun.
    ModemSettings::Block full;
    full.fill('9');
    const auto read = ModemSettings::FromBlock(full);
    ASSERT_TRUE(read);
    // The field has 266 bytes and no NUL among them, yet the last byte is not counted as text. The
    // other three lengths follow the same rule.
    EXPECT_EQ(read->number.size(), 265u);
    EXPECT_EQ(read->extra_commands.size(), 79u);
    EXPECT_EQ(read->area_code.size(), 33u);
    EXPECT_EQ(read->country.size(), 33u);
}

TEST(ModemSettingsBlock, RangeRules) {
    // The middle rows sit on the lower and upper limits and repeat their first four numbers. The
    // outer rows lie one step outside and end in 20, 60, 1 and 1, so a value out of range falls
    // back to a default and is not moved to the nearest limit: 1001 becomes 20, not 1000.
    const lktest::RangeCase cases[] = {
        {0, 14, 4, 0, 20, 60, 1, 1},
        {1, 15, 5, 1, 1, 15, 5, 1},
        {1000, 120, 120, 10, 1000, 120, 120, 10},
        {1001, 121, 121, 11, 20, 60, 1, 1},
    };
    lktest::ExpectRangeCorrections<ModemSettings>(cases);
    EXPECT_EQ(AtLeastOne(0), 1);
    EXPECT_EQ(AtLeastOne(1), 1);
    EXPECT_EQ(AtLeastOne(30), 30);
    // Only the low 16 bits count, so 0x10005 gives 5.
    EXPECT_EQ(AtLeastOne(0x10005), 5);
}

// Collects the codes in the order of the effects and skips other actions. With dsr false, the
// codes that depend on it are left out.
std::vector<uint32_t> Notifications(uint16_t status, const StatusContext& context, bool dsr) {
    std::vector<uint32_t> codes;
    for (const auto& e : EffectsOfStatus(status, context).effects) {
        if (e.action == StatusEffects::Action::Notify ||
            (dsr && e.action == StatusEffects::Action::NotifyIfDsr))
            codes.push_back(e.code);
    }
    return codes;
}

TEST(ModemStatusEffects, NotificationsByStatus) {
    struct Case {
        uint16_t status;
        StatusContext context;
        std::vector<uint32_t> codes;
    };
    // The codes are compared in order, so 30033 must come last for status 0. For status 2, a first
    // context value of 5 instead of 1 adds 30022.
    const Case cases[] = {
        {2, {1, false, false}, {30010, 30027, 30028, 30031, 30032}},
        {2, {0, false, true}, {30009, 30031, 30032}},
        {2, {5, false, false}, {30010, 30022, 30027, 30028, 30031, 30032}},
        {1, {0, false, false}, {30028, 30031, 30032}},
        {0, {2, true, false}, {30011, 30034, 30035, 30038, 30039, 30033}},
        {0, {1, false, false}, {30034, 30035, 30038, 30039, 30033}},
        {3, {}, {30034, 30035}},
        {7, {}, {30034, 30035}},
        {5, {}, {30026, 30035}},
        {6, {}, {30026, 30035}},
    };
    for (const auto& c : cases) EXPECT_EQ(Notifications(c.status, c.context, true), c.codes) << c.status;
    // Without DSR, 30032 drops out of the list that status 1 gives above.
    EXPECT_EQ(Notifications(1, {}, false), (std::vector<uint32_t>{30028, 30031}));
    // 4 lies between valid statuses, so a check against an upper limit alone would not be enough.
    for (const uint16_t bad : {4, 8, 100}) {
        const auto effects = EffectsOfStatus(bad, {});
        EXPECT_FALSE(effects.valid);
        EXPECT_TRUE(effects.effects.empty());
    }
    const auto connected = EffectsOfStatus(2, {}).effects;
    // The Connect setting is the last effect, after the notifications.
    EXPECT_EQ(connected.back().text, "Set Connect=1");
    EXPECT_EQ(EffectsOfStatus(0, {}).effects.back().text, "Set Connect=0");
}

}  // namespace
