// The color map's tables: mapping values through the thresholds, inserting thresholds,
// the color and attribute slots, the attribute a painter gets, and the shading option's
// bounds.
#include "model/clrmap.h"

#include <gtest/gtest.h>

namespace kudra {
namespace {

class ClrMapTest : public ::testing::Test {
  protected:
    void SetUp() override { clr_reset(); }
    void TearDown() override { clr_reset(); }
};

TEST_F(ClrMapTest, BuiltInMapTakesTheAttributeOfTheHighestThresholdAtOrBelow) {
    struct Case {
        int value, attribute;
    };
    // Bounds 0..100: the percentage is the value.
    for (Case c : {Case{9, 1}, Case{10, 2}, Case{29, 2}, Case{30, 3}, Case{74, 3}, Case{75, 4},
                   Case{150, 4}, Case{-5, 1}, Case{0, 1}, Case{100, 4}})
        EXPECT_EQ(CLR_MAPVALUE(c.value, 0, 100), c.attribute) << "value " << c.value;
}

TEST_F(ClrMapTest, PercentageTruncatesTowardZeroAndEqualBoundsMapToZero) {
    // A score matrix's range -8..12: 20 steps, so 5 % per step.
    EXPECT_EQ(CLR_MAPVALUE(-7, -8, 12), 1);  // 5 %
    EXPECT_EQ(CLR_MAPVALUE(-6, -8, 12), 2);  // 10 %
    EXPECT_EQ(CLR_MAPVALUE(-3, -8, 12), 2);  // 25 %
    EXPECT_EQ(CLR_MAPVALUE(-2, -8, 12), 3);  // 30 %
    EXPECT_EQ(CLR_MAPVALUE(7, -8, 12), 4);   // 75 %
    // -1/3 of a step below lo truncates to 0 %, not to -1 %: still attribute 1.
    ColorMap m = clr_builtin_map();
    m.insert_threshold(0, 7);
    EXPECT_EQ(m.map_value(-1, 0, 300), 7);  // -0.33 % -> 0 %
    EXPECT_EQ(m.map_value(-3, 0, 300), 1);  // -1 %
    // hi == lo: every value is 0 %.
    EXPECT_EQ(m.map_value(-100, 5, 5), 7);
    EXPECT_EQ(m.map_value(100, 5, 5), 7);
    // Links: bounds 0..4 sequences, value 1 + linked rows.
    EXPECT_EQ(CLR_MAPVALUE(0, 0, 4), 1);
    EXPECT_EQ(CLR_MAPVALUE(3, 0, 4), 4);  // 75 %
    EXPECT_EQ(CLR_MAPVALUE(31, 0, 4), 4);
}

TEST_F(ClrMapTest, ThresholdsStayInOrderAndTheSeventeenthIsRefused) {
    EXPECT_EQ(CLR_INSTHRESH(50, 9), 1);
    int pct[kThresholds + 1], attr[kThresholds + 1];
    ASSERT_EQ(CLR_GETMAP(pct, attr), 5);
    const int want_pct[] = {0, 10, 30, 50, 75}, want_attr[] = {1, 2, 3, 9, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pct[i], want_pct[i]) << i;
        EXPECT_EQ(attr[i], want_attr[i]) << i;
    }
    // A new threshold at a percentage already present goes before it: the old one decides.
    EXPECT_EQ(CLR_INSTHRESH(30, 11), 1);
    EXPECT_EQ(CLR_MAPVALUE(30, 0, 100), 3);
    // Fill to 16 and refuse the seventeenth, leaving the table as it was.
    while (clr_map().count < kThresholds) ASSERT_EQ(CLR_INSTHRESH(99, 5), 1);
    ColorMap before = clr_map();
    EXPECT_EQ(CLR_INSTHRESH(1, 6), 0);
    EXPECT_EQ(clr_map(), before);
    EXPECT_EQ(CLR_GETMAP(pct, attr), kThresholds + 1);
}

TEST_F(ClrMapTest, ColorAndAttributeSlots) {
    ColorMap m;  // empty
    EXPECT_EQ(m.set_color(-1, 1, 2, 3), 0);
    EXPECT_EQ(m.set_color(32, 1, 2, 3), 0);
    EXPECT_EQ(m, ColorMap{});
    EXPECT_EQ(m.make_color(300, -4, 7), 1);  // components limited to 0..255
    EXPECT_EQ(m.colors[0].red, 255);
    EXPECT_EQ(m.colors[0].green, 0);
    EXPECT_EQ(m.colors[0].blue, 7);
    for (int n = 2; n <= kColorSlots; ++n) EXPECT_EQ(m.make_color(n, n, n), n);
    EXPECT_EQ(m.make_color(1, 1, 1), 0);  // all 32 in use

    ColorMap t;
    t.set_color(3, 10, 20, 30);
    // A foreground naming a slot without a color is stored as 0; slots outside 0..31 too.
    EXPECT_EQ(t.set_text_color(0, 0, 5, 3), 1);
    EXPECT_EQ(t.attributes[0].fore, 0);
    EXPECT_EQ(t.attributes[0].back, 3);
    EXPECT_EQ(t.set_text_color(1, 1, 40, -2), 1);
    EXPECT_EQ(t.attributes[1].fore, 0);
    EXPECT_EQ(t.attributes[1].back, 0);
    EXPECT_EQ(t.set_text_color(16, 0, 0, 0), 0);
    EXPECT_EQ(t.set_text_color(-1, 0, 0, 0), 0);
    // Styles outside 0..3 are clamped, so no font row is indexed out of range.
    struct Case {
        int style, stored;
    };
    for (Case c : {Case{-7, 0}, Case{-1, 0}, Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{4, 3},
                   Case{1000000, 3}}) {
        t.set_text_color(5, c.style, 3, 3);
        EXPECT_EQ(t.attributes[5].style, c.stored) << "style " << c.style;
        EXPECT_EQ(t.look(6).style, c.stored);
    }
    // make_text_color takes color numbers from 1 and the first free slot.
    EXPECT_EQ(t.make_text_color(1, 4, 4), 3);
    EXPECT_EQ(t.attributes[2].fore, 3);
}

TEST_F(ClrMapTest, LookFallsBackToAttributeOneAndKeepsColorsWithoutABackground) {
    ColorMap m = clr_builtin_map();
    AttributeLook one = m.look(1);
    EXPECT_TRUE(one.has_colors);
    EXPECT_EQ(one.fore, 0x404040u);  // dark gray on white
    EXPECT_EQ(one.back, 0xFFFFFFu);
    AttributeLook four = m.look(4);
    EXPECT_EQ(four.style, 1);
    EXPECT_EQ(four.fore, 0xFFFFFFu);
    EXPECT_EQ(four.back, 0x000000u);
    // Numbers outside 1..16 and slots not in use paint as attribute 1.
    for (int k : {0, -3, 17, 5, 16}) EXPECT_EQ(m.look(k).slot, 0) << k;
    // A background slot without a color: the context keeps its colors.
    ColorMap bare;
    bare.set_text_color(0, 2, 0, 0);
    EXPECT_FALSE(bare.look(1).has_colors);
    EXPECT_EQ(bare.look(1).style, 2);
}

TEST_F(ClrMapTest, ShadingBoundsAreTakenOnlyWhenTheOptionChanges) {
    EXPECT_EQ(NCLROPT, 0);
    EXPECT_EQ(clr_cell_attribute(90), 1);  // no shading: attribute 1 whatever the value
    // By Links with 4 sequences; a fifth sequence later keeps the bound at 4.
    EXPECT_TRUE(clr_choose_option(3, -8, 12, 4));
    EXPECT_EQ(NCLRLO, 0);
    EXPECT_EQ(NCLRHI, 4);
    EXPECT_FALSE(clr_choose_option(3, -8, 12, 5));
    EXPECT_EQ(NCLRHI, 4);
    EXPECT_EQ(clr_cell_attribute(3), 4);
    // Another option, then links again: now 5.
    EXPECT_TRUE(clr_choose_option(1, -8, 12, 5));
    EXPECT_EQ(NCLRLO, -8);
    EXPECT_EQ(NCLRHI, 12);
    EXPECT_TRUE(clr_choose_option(3, -8, 12, 5));
    EXPECT_EQ(NCLRHI, 5);
    // None keeps the bounds; the option is clamped to 0..3.
    EXPECT_TRUE(clr_choose_option(-4, 0, 0, 0));
    EXPECT_EQ(NCLROPT, 0);
    EXPECT_EQ(NCLRHI, 5);
    EXPECT_TRUE(clr_choose_option(9, -4, 6, 2));
    EXPECT_EQ(NCLROPT, 3);
    EXPECT_EQ(NCLRHI, 2);
}

}  // namespace
}  // namespace kudra
