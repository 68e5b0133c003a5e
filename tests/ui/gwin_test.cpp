// The schematic window: geometry and the bar plan as pure functions, then the window
// offscreen: bars thick and thin read back from the backing image, the rubber rectangle
// and its ribbon in both windows, zoom, the name drag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "files/filekind.h"
#include "files/workspace.h"
#include "model/clrmap.h"
#include "model/scr.h"
#include "model/seq.h"
#include "resources/ids.h"
#include "tests/ui/views_fixture.h"
#include "ui/cwin.h"
#include "ui/gwin.h"
#include "ui/mwin.h"
#include "ui/startup.h"

namespace kudra::test {
namespace {

using namespace platform;

TEST(GwinGeometryTest, DrawingWidthIsAtLeastOnePixel) {
    EXPECT_EQ(gwin_drawing_width(600, 1.0, 8), 584);
    EXPECT_EQ(gwin_drawing_width(600, 1.2, 8), 704);
    EXPECT_EQ(gwin_drawing_width(601, 1.2, 8), 706);  // ceil(721.2) - 16
    // A pane narrower than the two margins, or not yet sized.
    EXPECT_EQ(gwin_drawing_width(10, 1.0, 8), 1);
    EXPECT_EQ(gwin_drawing_width(0, 1.0, 8), 1);
    EXPECT_EQ(gwin_drawing_width(-5, 0.2, 8), 1);
    // Zoomed far in, the drawing stops at a width the scroll positions can carry.
    EXPECT_EQ(gwin_drawing_width(2000, 100.0, 8), 32767 - 16);
    EXPECT_EQ(gwin_hmax(2000, 100.0), 32767 - 2000);
    EXPECT_EQ(gwin_hmax(600, 1.0), 0);
    EXPECT_EQ(gwin_hmax(600, 1.2), 120);
    EXPECT_EQ(gwin_vmax(32, 6, 100), 124);
    EXPECT_EQ(gwin_vmax(32, 0, 100), 0);
}

TEST(GwinGeometryTest, ColumnBoundariesUseWideProducts) {
    EXPECT_EQ(gwin_column_x(584, 0, 154), 0);
    EXPECT_EQ(gwin_column_x(584, 154, 154), 584);
    EXPECT_EQ(gwin_column_x(584, 77, 154), 292);
    // 32767 x 8191 does not fit 16 (or 32-bit signed intermediate of wider zooms) bits.
    EXPECT_EQ(gwin_column_x(32751, 8191, 8191), 32751);
    EXPECT_EQ(gwin_column_x(32751, 4095, 8191), static_cast<int>((32751LL * 4095) / 8191));
    EXPECT_EQ(gwin_column_x(100, 5, 0), 0);
}

TEST(GwinGeometryTest, RepaintRows) {
    EXPECT_EQ(gwin_paint_rows(32, 0, 100), (RowSpan{1, 4}));
    EXPECT_EQ(gwin_paint_rows(32, 320, 400), (RowSpan{9, 13}));
    EXPECT_EQ(gwin_paint_rows(32, 900, 2000), (RowSpan{27, 30}));
}

TEST(GwinGeometryTest, RulerStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        int columns, width, cw, major, minor;
    };
    const Case cases[] = {
        {111, 1000, 8, 5, 0},      // 7.1 columns in eight characters
        {0, 1000, 8, 5, 0},        // no columns: counts as 111
        {154, 584, 8, 10, 1},      // 16.9
        {8191, 1000, 8, 500, 50},  // 524
        {8191, 1, 8, 500000, 50000},
        {10, 30000, 8, 2, 0},   // 0.02: twice a negative power of ten, taken up to 1
        {1, 60000, 8, 1, 0},    // 0.001
        {400, 1000, 8, 20, 2},  // 25.6
    };
    for (const Case& c : cases)
        EXPECT_EQ(gwin_ruler_steps(c.columns, c.width, c.cw), (RulerSteps{c.major, c.minor}))
            << c.columns << " columns in " << c.width;
    // A drawing width of 0 does not divide by zero.
    RulerSteps st = gwin_ruler_steps(100, 0, 8);
    EXPECT_GT(st.major, 0);
}

TEST(GwinGeometryTest, RulerMarksCountColumnsFromZero) {
    std::vector<ScaleMark> marks = gwin_ruler_marks(154, 584, 8);
    // Labels every 10 columns from 0 to 150, minor ticks every column.
    int labels = 0, ticks = 0;
    for (const ScaleMark& m : marks) {
        if (m.label) {
            EXPECT_EQ(m.s % 10, 0);
            EXPECT_EQ(m.x, (m.s * 584) / 154);
            ++labels;
        } else {
            ++ticks;
        }
    }
    EXPECT_EQ(labels, 16);
    EXPECT_EQ(ticks, 155);
}

// The characters of a row (lower case unlinked, upper case linked, '-' gaps) and all
// attributes 1 unless given.
std::vector<SchematicPiece> plan(const std::string& chars, std::vector<int> attributes = {}) {
    if (attributes.empty()) attributes.assign(chars.size(), 1);
    return gwin_plan_row(chars.data(), attributes.data(), static_cast<int>(chars.size()), '-');
}

using K = SchematicPiece::Kind;

TEST(GwinPlanTest, ALinkedResidueBetweenUnlinkedOnesGivesThinThickThin) {
    std::vector<SchematicPiece> p = plan("abCde");
    EXPECT_EQ(p, (std::vector<SchematicPiece>{{K::fill, 0, 2, false, 1},
                                              {K::frame, 0, 2, false, 0},
                                              {K::fill, 2, 3, true, 1},
                                              {K::frame, 2, 3, true, 0},
                                              {K::fill, 3, 5, false, 1},
                                              {K::frame, 3, 5, false, 0}}));
}

TEST(GwinPlanTest, GapsLeaveSpaceAndShadingSplitsOnlyTheFill) {
    std::vector<SchematicPiece> p = plan("--ab--CDE-", {1, 1, 2, 3, 1, 1, 2, 2, 4, 1});
    EXPECT_EQ(p, (std::vector<SchematicPiece>{{K::fill, 2, 3, false, 2},
                                              {K::fill, 3, 4, false, 3},
                                              {K::frame, 2, 4, false, 0},
                                              {K::fill, 6, 8, true, 2},
                                              {K::fill, 8, 9, true, 4},
                                              {K::frame, 6, 9, true, 0}}));
    EXPECT_TRUE(plan("").empty());
    EXPECT_TRUE(plan("----").empty());
    EXPECT_EQ(plan("A").size(), 2u);
}

// The pixel plan against the column plan, on random rows: the same bars, and each fill
// piece's pixels in the color its attribute leaves.  Attribute 0 sets no color, so the fill
// in force carries on (across gaps too); columns narrower than a pixel cover none.
TEST(GwinPlanTest, PixelPlanPaintsEachPieceOfTheColumnPlanInItsFill) {
    std::mt19937 random(12);
    const char gap = '-';
    for (int trial = 0; trial < 300; ++trial) {
        const int n = static_cast<int>(random() % 60);
        const int wd = 1 + static_cast<int>(random() % 150);
        std::string chars;
        std::vector<std::int8_t> values;
        std::vector<int> attributes;
        for (int k = 0; k < n; ++k) {
            const int kind = static_cast<int>(random() % 5);
            chars += kind == 0 ? gap : kind <= 2 ? 'a' + kind : 'A' + kind;
            values.push_back(static_cast<std::int8_t>(random() % 4));
            attributes.push_back(values.back());  // attribute of value v is v
        }
        std::vector<int> xs;
        for (int k = 0; k <= n; ++k) xs.push_back(gwin_column_x(wd, k, n));
        std::uint32_t value_fills[256];
        for (int v = 0; v < 256; ++v) value_fills[v] = v == 0 ? kSchematicFillIn : 0x100u * v;
        SchematicRowDrawing out;
        const std::uint32_t after =
            gwin_plan_row_pixels(chars.data(), values.data(), value_fills, n, gap, xs.data(), out);
        // The expectation from the column plan.
        std::vector<SchematicBar> bars;
        std::vector<std::uint32_t> colors;
        std::uint32_t fill = kSchematicFillIn;
        std::size_t first = 0;
        for (const SchematicPiece& piece : gwin_plan_row(chars.data(), attributes.data(), n, gap)) {
            if (piece.kind == SchematicPiece::Kind::frame) {
                bars.push_back({xs[piece.from], xs[piece.to], piece.linked, first});
                first = colors.size();
                continue;
            }
            if (piece.attribute != 0) fill = 0x100u * piece.attribute;
            colors.insert(colors.end(), xs[piece.to] - xs[piece.from], fill);
        }
        ASSERT_EQ(out.bars, bars) << chars;
        ASSERT_EQ(out.colors, colors) << chars;
        ASSERT_EQ(after, fill) << chars;
    }
}

TEST(GwinGeometryTest, RubberRectangleColumnsAndRows) {
    // Pitch 32, drawing 584 wide for 154 columns, margin 8.
    ColumnBox box = gwin_rubber_columns(32, 0, 0, 584, 154, 8, {108, 20}, {208, 80});
    EXPECT_EQ(box.c1, (100 * 154) / 584);
    EXPECT_EQ(box.c2, (200 * 154) / 584);
    EXPECT_EQ(box.r1, 1);
    EXPECT_EQ(box.r2, 3);  // row 3's band begins P/2 above its line
    // A click covers no column boundary.
    box = gwin_rubber_columns(32, 0, 0, 584, 154, 8, {108, 20}, {108, 20});
    EXPECT_EQ(box.c1, box.c2);
    // Scrolled, and left of the drawing.
    box = gwin_rubber_columns(32, 50, 64, 584, 154, 8, {0, 0}, {30, 40});
    EXPECT_EQ(box.c1, (42 * 154) / 584);
    EXPECT_EQ(box.r1, 2);
    EXPECT_EQ(box.r2, 3);
    EXPECT_EQ(gwin_rubber_columns(32, 0, 0, 584, 0, 8, {0, 0}, {30, 40}).c2, 0);
}

TEST(GwinGeometryTest, NameRowsAndZoomButtons) {
    EXPECT_EQ(gwin_name_row_at(32, 0, 16), 1);
    EXPECT_EQ(gwin_name_row_at(32, 0, 47), 1);
    EXPECT_EQ(gwin_name_row_at(32, 0, 48), 2);
    EXPECT_EQ(gwin_name_row_at(32, 32, 16), 2);
    GwinMetrics m = gwin_metrics(8, 16);
    EXPECT_EQ(m.N, 88);
    EXPECT_EQ(m.R, 32);
    EXPECT_EQ(m.P, 32);
    EXPECT_EQ(gwin_thick(16), 9);
    EXPECT_EQ(gwin_thin(16), 6);
    ZoomButtons z = gwin_zoom_buttons(m, 8, 32, 32);
    // t = 16 - 8 - 1, l = 44 - 16 - 8 - 1, l2 = l + 16 + 16.
    EXPECT_EQ(z.zoom_out, (Rect{19, 7, 37, 27}));
    EXPECT_EQ(z.zoom_in, (Rect{51, 7, 69, 27}));
}

// ---- the window, offscreen ----------------------------------------------------------------

const char* kFour =
    ">one\nACDEFGHIKLMNPQRSTVWYACDEFGHIKL\n>two\nACDEFGHIKLMNPQRSTVWY\n"
    ">three\nWYVTSRQPNMLKIHGFEDCA\n>four\nMNPQRSTVWY\n";

class SchematicViewTest : public ViewsTest {
  protected:
    static const GwinState& d() { return gwin_state(); }
    // The client point of the drawing pane on row r's line at column boundary k.
    static Point at(int row, int k) {
        return {XCHAR - d().hpos + gwin_column_x(d().wd, k, ALN_COLUMNS()),
                row * d().m.P - d().vpos};
    }
    // The bar's frame lines above and below row r's line at x, as [top, bottom].
    static std::pair<int, int> bar_extent(int row, int x) {
        const Rgb black = rgb(0, 0, 0);
        int y = row * d().m.P - d().vpos;
        int top = y, bottom = y;
        while (top > y - d().m.P / 2 && pixel(d().data, x, top) != black) --top;
        while (bottom < y + d().m.P / 2 && pixel(d().data, x, bottom) != black) ++bottom;
        return {top, bottom};
    }
};

TEST_F(SchematicViewTest, LinkedStretchesAreThickBarsAndUnlinkedOnesThin) {
    open(kFour);
    for (int row : {1, 2}) ALN_SETRANGE(row, 5, 10);
    ASSERT_EQ(ALN_LINK(), 1);
    CMD_DESELALLSEQ();
    DRAWINGCHANGED();
    settle();
    const int thick = gwin_thick(YCHAR), thin = gwin_thin(YCHAR);
    auto height = [&](int row, int k) {
        Point p = at(row, k);
        auto [top, bottom] = bar_extent(row, p.x + 1);
        return bottom - top + 1;
    };
    // Row 1: thin, thick over the five linked residues, thin again; row 3 thin throughout.
    EXPECT_EQ(height(1, 2), thin);
    EXPECT_EQ(height(1, 7), thick);
    EXPECT_EQ(height(1, 15), thin);
    EXPECT_EQ(height(2, 7), thick);
    EXPECT_EQ(height(3, 7), thin);
    // Row 4 is ten residues long: no bar past its end.
    Point past = at(4, 15);
    EXPECT_EQ(pixel(d().data, past.x, past.y), rgb(255, 255, 255));
    EXPECT_EQ(image(d().data), repainted(d().data));
}

TEST_F(SchematicViewTest, RubberRectangleSelectsInBothWindowsAndARibbonJoinsTheRows) {
    open(kFour);
    activate(d().window);
    Point from = at(1, 4), to = at(2, 9);
    from.y -= 3;
    to.y += 3;
    drag(d().data, from, to);
    int n = ALN_COLUMNS();
    ColumnBox box = gwin_rubber_columns(d().m.P, d().hpos, d().vpos, d().wd, n, XCHAR, from, to);
    EXPECT_EQ(range(1), (std::pair{ALN_POSFROMCOL(1, box.c1), ALN_POSFROMCOL(1, box.c2)}));
    EXPECT_EQ(range(2), (std::pair{ALN_POSFROMCOL(2, box.c1), ALN_POSFROMCOL(2, box.c2)}));
    EXPECT_EQ(range(3), (std::pair{0, 0}));
    EXPECT_GT(range(1).second, range(1).first);
    // The alignment window shows it at once.
    EXPECT_TRUE(swin_state().highlight);
    settle();
    EXPECT_EQ(image(swin_state().data), repainted(swin_state().data));
    // The ribbon covers the space between the two rows' lines.
    Point mid = at(1, (box.c1 + box.c2) / 2);
    mid.y += d().m.P / 2 + 1;
    EXPECT_NE(pixel(d().data, mid.x, mid.y), rgb(255, 255, 255));
    EXPECT_EQ(image(d().data), repainted(d().data));
    // A click clears the selection; Shift keeps it.
    mouse(d().data, WM_LBUTTONDOWN, mid, MK_LBUTTON | MK_SHIFT);
    mouse(d().data, WM_LBUTTONUP, mid, MK_SHIFT);
    EXPECT_GT(range(1).second, range(1).first);
    mouse(d().data, WM_LBUTTONDOWN, mid, MK_LBUTTON);
    mouse(d().data, WM_LBUTTONUP, mid);
    EXPECT_EQ(range(1), (std::pair{0, 0}));
    EXPECT_FALSE(d().highlight);
}

TEST_F(SchematicViewTest, ZoomButtonsWidenTheDrawingAndTheCornerElsewhereDoesNothing) {
    open(kFour);
    int wd = d().wd;
    Point elsewhere{d().zoom.zoom_in.right + 2, d().zoom.zoom_in.top + 1};
    mouse(d().window, WM_LBUTTONDOWN, elsewhere, MK_LBUTTON);
    EXPECT_DOUBLE_EQ(FSCALE, 1.0);
    Rect in = d().zoom.zoom_in;
    mouse(d().window, WM_LBUTTONDOWN, {in.left + 2, in.top + 2}, MK_LBUTTON);
    EXPECT_DOUBLE_EQ(FSCALE, 1.2);
    EXPECT_GT(d().wd, wd);
    EXPECT_EQ(d().hmax, gwin_hmax(d().pane_w, FSCALE));
    EXPECT_GT(d().hmax, 0);
    // The button flashed and is back as it was.
    settle();
    EXPECT_EQ(image(d().window), repainted(d().window));
    send_message(d().data, WM_HSCROLL, scroll_wparam(SB_PAGEDOWN, 0));
    EXPECT_EQ(d().hpos, std::min(8 * XCHAR, d().hmax));
    settle();
    EXPECT_EQ(image(d().data), repainted(d().data));
    EXPECT_EQ(image(d().ruler), repainted(d().ruler));
    Rect out = d().zoom.zoom_out;
    for (int i = 0; i < 6; ++i)
        mouse(d().window, WM_LBUTTONDOWN, {out.left + 2, out.top + 2}, MK_LBUTTON);
    EXPECT_NEAR(FSCALE, 0.2, 1e-9);
    EXPECT_LT(d().wd, d().pane_w);
    EXPECT_EQ(d().hpos, 0);
}

TEST_F(SchematicViewTest, DraggingANameMovesTheRow) {
    open(kFour);
    ObjId first = ALN_SEQID(1), second = ALN_SEQID(2);
    Point p{3 * XCHAR, d().m.P - d().vpos};
    drag(d().names, p, {p.x, p.y + d().m.P});
    EXPECT_EQ(ALN_SEQID(1), second);
    EXPECT_EQ(ALN_SEQID(2), first);
    EXPECT_EQ(ALN_GETSELECT(), 2);
    EXPECT_EQ(swin_state().marked_row, 2);
    std::string why;
    EXPECT_TRUE(aln_check_invariants(&why)) << why;
}

// A window narrower than its margins still draws and selects without dividing by zero.
TEST_F(SchematicViewTest, NarrowWindowKeepsADrawingWidthOfOne) {
    open(kFour);
    move_window(d().window, 0, 0, d().m.N + 3 * XCHAR, 10 * YCHAR);
    settle();
    EXPECT_GE(d().wd, 1);
    drag(d().data, {0, 5}, {3, d().m.P * 2});
    settle();
    std::string why;
    EXPECT_TRUE(aln_check_invariants(&why)) << why;
}

TEST_F(SchematicViewTest, PrintedRulerAndSchematicDrawOnAnyContext) {
    open(kFour);
    WindowContext dc(d().data);
    dc.set_origin({XCHAR, 0});
    EXPECT_EQ(GWIN_DRAWSCHEMATIC(dc, 1, 30, 200, d().m.P, YCHAR), 1);
    dc.set_origin({XCHAR, d().m.P * 6});
    GWIN_DRAWRULER(dc, 200, XCHAR, YCHAR, 6, 3, 2);
    GWIN_DRAWRULER(dc, 0, XCHAR, YCHAR, 6, 3, 2);  // nothing, no division
    // The base line runs under the labels.
    EXPECT_EQ(dc.pixel(50, 0), rgb(0, 0, 0));
}

// The drawing pane keeps its rows' drawings between paints.  Each kind of change they are
// made from must plan them again, so that the pane shows what a drawing made afresh shows
// and never the picture from before; a repaint without a change plans nothing.
TEST_F(SchematicViewTest, KeptDrawingsArePlannedAgainAfterEveryChangeTheyAreMadeFrom) {
    open(kFour);
    const std::string saved = dir.file("before.kdr");
    ASSERT_EQ(WRITEFILE(saved.c_str()), 1);
    // The matrix, alphabet, color map and bounds are the process's: put back at the end.
    struct Restore {
        std::int8_t scores[kMatrixRows][kMatrixCols];
        char symbols[kMaxSymbols + 1];
        ColorMap map = clr_map();
        std::int16_t lo = NCLRLO, hi = NCLRHI;
        Restore() {
            std::memcpy(scores, NSCRMATRIX, sizeof scores);
            std::memcpy(symbols, CSYMBOL, sizeof symbols);
        }
        ~Restore() {
            std::memcpy(NSCRMATRIX, scores, sizeof scores);
            std::memcpy(CSYMBOL, symbols, sizeof symbols);
            clr_install_map(map);
            NCLRLO = lo;
            NCLRHI = hi;
        }
    } restore;
    CWIN_SETCOLOROPT(ALN_SHADE_PAIR);
    ALN_SETSELECT(1);
    settle();

    std::uint64_t planned = gwin_rows_planned();
    repainted(d().data);
    EXPECT_EQ(gwin_rows_planned(), planned) << "nothing changed";
    ASSERT_EQ(ALN_SETRANGE(2, 3, 8), 1);
    repainted(d().data);
    EXPECT_EQ(gwin_rows_planned(), planned) << "a selected range is not drawn in the bars";

    auto expect_planned_again = [&](const char* what, auto&& change) {
        SCOPED_TRACE(what);
        const std::vector<Rgb> before = image(d().data);
        planned = gwin_rows_planned();
        change();
        const std::vector<Rgb> shown = repainted(d().data);
        EXPECT_GT(gwin_rows_planned(), planned);
        EXPECT_NE(shown, before) << "the change shows";
        planned = gwin_rows_planned();
        EXPECT_EQ(repainted(d().data), shown);
        EXPECT_EQ(gwin_rows_planned(), planned) << "kept again";
        gwin_forget_drawing();
        EXPECT_EQ(repainted(d().data), shown) << "the same as a drawing made afresh";
    };
    expect_planned_again("selected row", [] { ALN_SETSELECT(3); });
    expect_planned_again("score matrix", [] {
        for (auto& row : NSCRMATRIX)
            for (std::int8_t& score : row) score = static_cast<std::int8_t>(-score);
    });
    expect_planned_again("color map", [] {
        ColorMap m = clr_map();
        for (TextAttribute& a : m.attributes) std::swap(a.fore, a.back);
        clr_install_map(m);
    });
    expect_planned_again("shading bounds", [] { NCLRHI = static_cast<std::int16_t>(NCLRLO + 1); });
    expect_planned_again("link", [] {
        ALN_SETRANGE(2, 0, 0);
        ALN_SETRANGE(1, 5, 10);
        ALN_SETRANGE(4, 0, 5);
        ASSERT_EQ(ALN_LINK(), 1);
    });
    expect_planned_again("shading option", [] { CWIN_SETCOLOROPT(ALN_SHADE_LINKS); });
    expect_planned_again("alphabet", [] { CSYMBOL[0] = SWIN_GETGAPCHAR(); });
    expect_planned_again("unlink", [] { ASSERT_EQ(ALN_UNLINK(), 1); });
    expect_planned_again("compress", [] { ASSERT_EQ(ALN_COMPRESS(), 1); });
    expect_planned_again("move", [] { ASSERT_EQ(ALN_MOVE(1, 3), 1); });
    expect_planned_again("insert", [] {
        MemHandle text = STRHNDNEW("KLMNPQRSTVWYACDEFGHIKLMNPQRSTV", Report::warning);
        ASSERT_NE(text, 0);
        ObjId seq = SEQ_NEW(0, 0, text, 0);
        ASSERT_NE(seq, 0);
        ASSERT_EQ(ALN_INSERT(seq), 1);
    });
    expect_planned_again("delete", [] { ASSERT_EQ(ALN_DELETE(2), 1); });
    expect_planned_again("zoom", [] { CMD_ZOOMIN(); });
    expect_planned_again("workspace read", [&] { ASSERT_NE(READFILE(saved.c_str(), 0), 0); });
}

TEST_F(SchematicViewTest, EmptyAlignmentDrawsNothing) {
    ASSERT_EQ(start(), 1);
    settle();
    WindowContext dc(d().data);
    EXPECT_EQ(GWIN_DRAWSCHEMATIC(dc, 1, 30, 200, d().m.P, YCHAR), 0);
    EXPECT_FALSE(d().highlight);
    EXPECT_EQ(gwin_ruler_marks(0, d().wd, XCHAR).back().s <= 111, true);
}

}  // namespace
}  // namespace kudra::test
