// Color map files: the four fields and their records, the limits every number is held to,
// files that stop early, refused files leaving the map in force as it was, the shipped
// default files, and COLORFILE.
#include "files/clrfile.h"

#include <cstdint>
#include <string>

#include "files/filekind.h"
#include "model/clrmap.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

using test::TempDir;

// A color file around the fields after the version record (each field with its comma).
std::string color_file(const std::string& fields) {
    return "KudraColorFile ::= {\r\nversion { major 1, minor 3 }" + fields + "\r\n}\r\n";
}

constexpr const char* kTwoColors =
    ", max-rgb 255, colors { { num 1, rgb { 10, 20, 30 } }, { num 2, rgb { 200, 210, 220 } } }";

class ClrFileTest : public test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        platform::set_profile_override(dir.file("KUDRA.INI"));
        clr_reset();
    }
    void TearDown() override {
        platform::set_profile_override("");
        clr_reset();
        CoreTest::TearDown();
    }
    int load(const std::string& text, const std::string& name = "t.clr") {
        std::string path = dir.file(name);
        test::write_file(path, text);
        return READKUDRAFILE(path.c_str(), 0);
    }
    std::string profile_value(const char* key) {
        return platform::read_profile_value(platform::kProfileName, "KUDRA", key)
            .value_or("<none>");
    }
    static std::uint32_t color(int slot) {
        const ColorSlot& c = clr_map().colors[slot];
        return c.used ? (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue
                      : 0xFF000000u;
    }
    TempDir dir;
};

TEST_F(ClrFileTest, ExampleOfTheFormatReadsWhole) {
    ASSERT_EQ(
        load(color_file(",\r\nmax-rgb 255,\r\n"
                        "colors { { num 1, rgb { 0, 0, 0 } }, { num 2, rgb { 64, 64, 64 } },\r\n"
                        "         { num 5, rgb { 255, 255, 255 } } },\r\n"
                        "text-colors { { num 1, style normal, fore 2, back 5 },\r\n"
                        "              { num 2, style bold, fore 5, back 1 } },\r\n"
                        "color-map { { pct 10, clr 2 } }")),
        1);
    EXPECT_EQ(color(0), 0x000000u);
    EXPECT_EQ(color(1), 0x404040u);
    EXPECT_EQ(color(4), 0xFFFFFFu);
    const TextAttribute& two = clr_map().attributes[1];
    EXPECT_EQ(two.style, 1);
    EXPECT_EQ(two.fore, 4);
    EXPECT_EQ(two.back, 0);
    EXPECT_EQ(clr_map().count, 1);
    EXPECT_EQ(CLR_MAPVALUE(9, 0, 100), 1);
    EXPECT_EQ(CLR_MAPVALUE(10, 0, 100), 2);
    // Slots the file does not name keep the built-in map's (slot 2 dark gray, 3 gray).
    EXPECT_EQ(color(2), 0x404040u);
    EXPECT_EQ(color(3), 0x808080u);
    EXPECT_TRUE(clr_map().attributes[3].used);
    EXPECT_EQ(profile_value("COLORFILE"), dir.file("t.clr"));
}

TEST_F(ClrFileTest, ComponentsAreScaledAndLimitedWithoutOverflow) {
    struct Case {
        const char* max_rgb;
        const char* rgb;
        std::uint32_t want;
    } cases[] = {
        {"100", "50, 150, -3", 0x7FFF00u},  // 50 -> 127, 150 -> 255, negative -> 0
        {"255", "1, 254, 255", 0x01FEFFu},
        {"1", "1, 0, 7", 0xFF00FFu},
        // Every 32-bit value: no product overflows.
        {"2147483647", "2147483647, 1073741824, -2147483648", 0xFF7F00u},
        {"99999999999", "99999999999, 0, 0", 0xFF0000u},  // clamped to 32 bits, then scaled
    };
    for (const Case& c : cases) {
        clr_reset();
        ASSERT_EQ(load(color_file(std::string(", max-rgb ") + c.max_rgb +
                                  ", colors { { num 3, rgb { " + c.rgb + " } } }")),
                  1)
            << c.max_rgb << " " << c.rgb;
        EXPECT_EQ(color(2), c.want) << c.max_rgb << " " << c.rgb;
    }
}

TEST_F(ClrFileTest, NumbersAreHeldToTheirTables) {
    ASSERT_EQ(
        load(color_file(", max-rgb 255, colors { { num 0, rgb { 1, 1, 1 } }, "
                        "{ num 40, rgb { 2, 2, 2 } }, { num -2147483648, rgb { 3, 3, 3 } } }, "
                        "text-colors { { num 0, style 9, fore 40, back 0 }, "
                        "{ num 99, style -5, fore 30, back 1 }, "
                        "{ num 3, style italic, fore 2, back 1 }, "
                        "{ num 4, style bold-italic, fore 2, back 1 } }, "
                        "color-map { { pct 120, clr 0 }, { pct -9, clr 77 } }")),
        1);
    EXPECT_EQ(color(0), 0x030303u);   // num 0 and the smallest 32-bit number: slot 0
    EXPECT_EQ(color(31), 0x020202u);  // num 40: slot 31
    const auto& a = clr_map().attributes;
    EXPECT_EQ(a[0].style, 3);  // a style above 3 counts as 3
    EXPECT_EQ(a[0].fore, 31);
    EXPECT_EQ(a[15].style, 0);  // and one below 0 as 0: no font row out of range
    EXPECT_EQ(a[15].fore, 0);   // slot 29 has no color
    EXPECT_EQ(a[2].style, 2);
    EXPECT_EQ(a[3].style, 3);
    // pct 120 with clr 0 is 100 % with attribute 1; pct -9 with clr 77 is 0 % with 16.
    ASSERT_EQ(clr_map().count, 2);
    EXPECT_EQ(clr_map().thresholds[0].percent, 0);
    EXPECT_EQ(clr_map().thresholds[0].attribute, 16);
    EXPECT_EQ(clr_map().thresholds[1].percent, 100);
    EXPECT_EQ(clr_map().thresholds[1].attribute, 1);
}

TEST_F(ClrFileTest, ThresholdsAreSortedAndASeventeenthIsPassedOver) {
    ASSERT_EQ(
        load(color_file(", max-rgb 255, colors { { num 1, rgb { 0, 0, 0 } } }, "
                        "text-colors { { num 1, style normal, fore 1, back 1 } }, "
                        "color-map { { pct 75, clr 4 }, { pct 10, clr 2 }, { pct 30, clr 3 } }")),
        1);
    int pct[kThresholds + 1], attr[kThresholds + 1];
    ASSERT_EQ(CLR_GETMAP(pct, attr), 4);
    EXPECT_EQ(pct[1], 10);
    EXPECT_EQ(pct[2], 30);
    EXPECT_EQ(pct[3], 75);
    std::string many =
        ", max-rgb 255, colors { { num 1, rgb { 0, 0, 0 } } }, text-colors "
        "{ { num 1, style normal, fore 1, back 1 } }, color-map { ";
    for (int i = 0; i < 17; ++i)
        many += (i ? ", { pct " : "{ pct ") + std::to_string(i) + ", clr 2 }";
    ASSERT_EQ(load(color_file(many + " }")), 1);
    EXPECT_EQ(clr_map().count, kThresholds);
    EXPECT_EQ(clr_map().thresholds[15].percent, 15);
}

TEST_F(ClrFileTest, FilesThatStopEarlyRead) {
    const ColorMap builtin = clr_builtin_map();
    for (const char* fields :
         {"", ", max-rgb 100", ", max-rgb 255, colors { { num 9, rgb { 1, 2, 3 } } }"}) {
        clr_reset();
        ASSERT_EQ(load(color_file(fields)), 1) << fields;
    }
    EXPECT_EQ(color(8), 0x010203u);
    clr_reset();
    ASSERT_EQ(load(color_file(", max-rgb 7")), 1);
    EXPECT_EQ(clr_map(), builtin);
}

TEST_F(ClrFileTest, StrayDelimitersInColorAndAttributeRecordsArePassedOver) {
    // A stray brace before a comma, a stray comma before a closing brace; rgb directly
    // followed by its brace.
    ASSERT_EQ(load(color_file(", max-rgb 255, colors { { num 1 }, rgb{ 9, 8 } , 7 , } } }, "
                              "text-colors { { num 2 }, style bold, fore 1, back 1 , } }")),
              1);
    EXPECT_EQ(color(0), 0x090807u);
    EXPECT_EQ(clr_map().attributes[1].style, 1);
}

TEST_F(ClrFileTest, RefusedFilesLeaveTheMapInForceUnchanged) {
    ASSERT_EQ(load(color_file(kTwoColors), "good.clr"), 1);
    const ColorMap before = clr_map();
    const std::string recorded = profile_value("COLORFILE");
    const char* bad[] = {
        ", colors { { num 1, rgb { 1, 1, 1 } } }",  // no max-rgb first
        ", max-rgb 0, colors { { num 1, rgb { 1, 1, 1 } } }",
        ", max-rgb -255",
        ", max-rgb 255, text-colors { { num 1, style normal, fore 1, back 1 } }",  // out of order
        // A threshold record in the other order, after colors that did read.
        ", max-rgb 255, colors { { num 1, rgb { 99, 99, 99 } } }, text-colors { { num 1, "
        "style normal, fore 1, back 1 } }, color-map { { clr 2, pct 10 } }",
        // pct must be followed directly by its comma.
        ", max-rgb 255, colors { { num 1, rgb { 99, 99, 99 } } }, text-colors { { num 1, "
        "style normal, fore 1, back 1 } }, color-map { { pct 10 }, clr 2 } }",
        ", max-rgb 255, colors { { num 1, rgb { 99, 99 } } }",
        ", max-rgb 255, colors { { num 1, rgb { 99, 99, x } } }",   // reading error
        ", max-rgb 255, colors { { num 1, rgb { 99, 99, 99 } }, ",  // the file ends
        ", max-rgb 255, colors { }",
        ", scores { title \"x\" }",
    };
    for (const char* fields : bad) {
        EXPECT_EQ(load(color_file(fields), "bad.clr"), 0) << fields;
        EXPECT_EQ(clr_map(), before) << fields;
        EXPECT_EQ(profile_value("COLORFILE"), recorded) << fields;
    }
    EXPECT_EQ(CLR_WRITEASN1(), 0);
}

TEST_F(ClrFileTest, EveryShippedDefaultFileReads) {
    struct Case {
        const char* file;
        int colors, attributes, thresholds;
    } cases[] = {{"def2.clr", 2, 4, 3}, {"def16.clr", 5, 5, 4}, {"def256.clr", 7, 5, 4}};
    for (const Case& c : cases) {
        // Start from a map with nothing in it, so that only the file counts.
        clr_install_map(ColorMap{});
        std::string path = platform::find_data_file(c.file);
        ASSERT_FALSE(path.empty()) << c.file;
        ASSERT_EQ(READKUDRAFILE(path.c_str(), 0), 1) << c.file;
        ColorMapCounts n = clr_counts(clr_map());
        EXPECT_EQ(n.colors, c.colors) << c.file;
        EXPECT_EQ(n.attributes, c.attributes) << c.file;
        EXPECT_EQ(n.thresholds, c.thresholds) << c.file;
        // Every attribute has its colors; the lowest shading is the lightest background.
        for (int k = 1; k <= n.attributes; ++k) EXPECT_TRUE(clr_map().look(k).has_colors) << k;
        EXPECT_EQ(clr_map().look(1).back, 0xFFFFFFu) << c.file;
        EXPECT_EQ(profile_value("COLORFILE"), path);
    }
    // Two colors: every step black on white, told apart by the style alone (normal,
    // italic, bold, bold italic as the shading rises).
    clr_install_map(ColorMap{});
    ASSERT_EQ(READKUDRAFILE(platform::find_data_file("def2.clr").c_str(), 0), 1);
    const int styles[] = {0, 2, 1, 3};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(clr_map().look(k).fore, 0x000000u);
        EXPECT_EQ(clr_map().look(k).back, 0xFFFFFFu);
        EXPECT_EQ(clr_map().look(k).style, styles[k - 1]);
    }
}

}  // namespace
}  // namespace kudra
