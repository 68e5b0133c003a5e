// The alignment window: its geometry and run planning as pure functions, then the window
// itself offscreen: painting under each shading option read back from the backing image,
// the rubber rectangle, Shift, the Ctrl-drag link, name dragging, scrolling and the margin
// cell, and the notifications reaching the schematic.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "resources/ids.h"
#include "tests/ui/views_fixture.h"
#include "ui/clr.h"
#include "ui/startup.h"
#include "ui/swin.h"

namespace kudra::test {
namespace {

using namespace platform;

// W 10, T 14, L 2, P 16, N 88 (XCHAR 8), R 24 (YCHAR 16).
SwinMetrics metrics() {
    return swin_metrics(10, 14, 8, 16);
}

TEST(SwinGeometryTest, Metrics) {
    SwinMetrics m = metrics();
    EXPECT_EQ(m.W, 10);
    EXPECT_EQ(m.T, 14);
    EXPECT_EQ(m.L, 2);
    EXPECT_EQ(m.P, 16);
    EXPECT_EQ(m.N, 88);
    EXPECT_EQ(m.R, 24);
}

TEST(SwinGeometryTest, PointsMapToTheCellTheyShowWithFloorDivision) {
    SwinMetrics m = metrics();
    struct Case {
        int hpos, x, column;
    };
    const Case columns[] = {
        {0, 10, 0}, {0, 19, 0}, {0, 20, 1}, {0, 9, -1},  // the empty margin at hpos 0
        {3, 0, 2},  {3, 9, 2},                           // the margin cell shows column hpos - 1
        {3, 10, 3}, {3, 25, 4},
    };
    for (const Case& c : columns)
        EXPECT_EQ(swin_col_at(m, c.hpos, c.x), c.column) << "hpos " << c.hpos << " x " << c.x;
    struct RowCase {
        int vpos, y, row;
    };
    const RowCase rows[] = {
        {0, 7, 1}, {0, 22, 1}, {0, 23, 2},
        {0, 6, 0}, {3, 0, 3},  // the strip above the first full row shows the bottom of row vpos
        {3, 7, 4}, {3, 38, 5}, {3, 39, 6},
    };
    for (const RowCase& c : rows)
        EXPECT_EQ(swin_row_at(m, c.vpos, c.y), c.row) << "vpos " << c.vpos << " y " << c.y;
    // The maps invert the cell positions.
    for (int hpos : {0, 1, 7})
        for (int column = hpos - 1; column < hpos + 20; ++column)
            EXPECT_EQ(swin_col_at(m, hpos, swin_col_left(m, hpos, column)), column);
    for (int vpos : {0, 2})
        for (int row = 1; row <= 30; ++row)
            EXPECT_EQ(swin_row_at(m, vpos, swin_row_top(m, vpos, row)), row);
}

// Every row whose band or fill (one pixel into the next band) meets the repainted strip is
// painted: the rows come from the pitch, not the text height.
TEST(SwinGeometryTest, RepaintRowsCoverEveryRowTheStripMeets) {
    SwinMetrics m = metrics();
    std::mt19937 rng(12);
    for (int trial = 0; trial < 2000; ++trial) {
        int vpos = static_cast<int>(rng() % 20);
        int top = static_cast<int>(rng() % 500);
        int bottom = top + 1 + static_cast<int>(rng() % 300);
        Span span = swin_paint_rows(m, vpos, top, bottom);
        for (int row = 1; row <= 30; ++row) {
            int band_top = swin_row_top(m, vpos, row);
            int band_bottom = band_top + m.P + 1;  // the fill's last pixel row included
            bool meets = band_top < bottom && band_bottom > top;
            if (meets) {
                EXPECT_TRUE(row >= span.first && row <= span.last)
                    << "row " << row << " strip " << top << ".." << bottom << " vpos " << vpos;
            }
        }
        EXPECT_GE(span.first, 1);
        EXPECT_LE(span.last, 30);
    }
    // The row scrolled in at the bottom of a pane showing 20 rows.
    Span strip = swin_paint_rows(m, 5, 7 + 19 * 16, 7 + 20 * 16);
    EXPECT_LE(strip.first, 25);
    EXPECT_GE(strip.last, 25);
}

TEST(SwinGeometryTest, PaintedColumnsStartAtTheMarginCell) {
    SwinMetrics m = metrics();
    EXPECT_EQ(swin_paint_columns(m, 0, 200), (Span{0, 21}));
    EXPECT_EQ(swin_paint_origin_x(m, 0), 10);
    EXPECT_EQ(swin_paint_columns(m, 4, 200), (Span{3, 24}));
    EXPECT_EQ(swin_paint_origin_x(m, 4), 0);
}

TEST(SwinGeometryTest, RulerMarks) {
    SwinMetrics m = metrics();
    std::vector<RulerMark> marks = swin_ruler_marks(m, 0, 25, 200);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0], (RulerMark{1, 15, true}));  // over column 0's centre
    EXPECT_EQ(marks[1], (RulerMark{2, 25, false}));
    EXPECT_EQ(marks[9], (RulerMark{10, 105, true}));
    EXPECT_EQ(marks.back().k, 21);  // x must stay below 200 + 2 W
    // Scrolled: the label over the margin cell is hpos (1-based).
    marks = swin_ruler_marks(m, 20, 100, 200);
    EXPECT_EQ(marks[0], (RulerMark{20, 5, true}));
    // No columns: the ruler still counts to 111.
    marks = swin_ruler_marks(m, 0, 0, 5000);
    EXPECT_EQ(marks.back().k, 111);
    EXPECT_TRUE(marks[109].label);  // 110
}

TEST(SwinGeometryTest, ScrollMaxima) {
    SwinMetrics m = metrics();
    EXPECT_EQ(swin_hmax(m, 0, 200), 0);
    EXPECT_EQ(swin_hmax(m, 100, 200), 82);
    EXPECT_EQ(swin_vmax(m, 0, 160), 0);
    EXPECT_EQ(swin_vmax(m, 30, 160), 21);
}

TEST(SwinGeometryTest, RubberRectangleCoversColumnsByMoreThanAQuarterCell) {
    SwinMetrics m = metrics();
    // Column 0 spans x 10..19 at hpos 0, row 1 spans y 7..22.
    struct Case {
        Point press, release;
        int c1, c2;
        const char* what;
    };
    const Case cases[] = {
        {{12, 10}, {12, 10}, 0, 0, "a click selects nothing"},
        {{15, 10}, {15, 12}, 0, 0, "a click among cells with a little vertical movement"},
        {{11, 10}, {15, 10}, 0, 0, "narrower than half a cell"},
        {{10, 10}, {17, 12}, 0, 1, "three quarters of a cell"},
        {{10, 10}, {40, 12}, 0, 3, "three cells and the first pixel of a fourth"},
        {{10, 10}, {43, 12}, 0, 4, "four cells, the last by more than a quarter"},
        {{43, 12}, {10, 10}, 0, 4, "drawn right to left"},
        {{2, 10}, {30, 12}, -1, 2, "from the margin"},
    };
    for (const Case& c : cases) {
        CellBox box = swin_rubber_cells(m, 0, 0, c.press, c.release);
        EXPECT_EQ(box.c1, c.c1) << c.what;
        EXPECT_EQ(box.c2, c.c2) << c.what;
    }
    CellBox rows = swin_rubber_cells(m, 0, 2, {15, 10}, {30, 60});
    EXPECT_EQ(rows.r1, 3);
    EXPECT_EQ(rows.r2, 6);
}

TEST(SwinPlanTest, RunsOfEqualAttribute) {
    const int attributes[] = {1, 1, 2, 2, 2, 1, 4};
    std::vector<CellRun> runs = swin_plan_runs(attributes, 7);
    EXPECT_EQ(runs, (std::vector<CellRun>{{0, 2, 1}, {2, 3, 2}, {5, 1, 1}, {6, 1, 4}}));
    EXPECT_TRUE(swin_plan_runs(attributes, 0).empty());
}

// ---- the window, offscreen ----------------------------------------------------------------

const char* kThree =
    ">one first\nACDEFGHIKLMNPQRSTVWY\n>two second\nACDEFGHIKL\n>three third\nWYVTSRQPNM\n";

class AlignmentViewTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        // Linking as the Link command does, where the workbench has none installed yet.
        if (!mwin_command(IDM_LINK)) {
            mwin_set_command(IDM_LINK, [](Window) {
                int done = ALN_LINK();
                DRAWINGCHANGED();
                return done;
            });
            stand_in_link = true;
        }
    }
    void TearDown() override {
        if (stand_in_link) mwin_set_command(IDM_LINK, nullptr);
        ViewsTest::TearDown();
    }
    bool stand_in_link = false;
    // Every visible cell of rows 1..rows, under each shading option, shows its letter
    // (lower case when not linked, the gap character for gaps) in the attribute the color
    // map gives its value.
    void expect_cells_as_the_color_map_says(int rows);
    static const SwinState& s() { return swin_state(); }
    // Links the residues [first, first + 1) of the rows given, through the model.
    static void link_residues(std::vector<std::pair<int, int>> residues) {
        for (auto [row, pos] : residues) ALN_SETRANGE(row, pos, pos + 1);
        ASSERT_EQ(ALN_LINK(), 1);
        for (int row = 1; row <= 30; ++row) ALN_SETRANGE(row, 0, 0);
        DRAWINGCHANGED();
    }
};

// A cell drawn alone with the attribute, for comparison with the pane's cells.
class ReferenceCell {
  public:
    explicit ReferenceCell(const SwinMetrics& m) : m_(m) {
        WindowClass cls;
        cls.name = "test_reference_cell";
        cls.proc = def_window_proc;
        cls.background = ClassBackground::color(rgb(255, 255, 255));
        register_class(cls);
        w_ = create_window(cls.name, "", WS_OVERLAPPED, 0, 0, 4 * m.W, 2 * m.P, Window::none, 0,
                           Menu::none);
    }
    ~ReferenceCell() { destroy_window(w_); }
    // The pixels of the cell's fill band, [0, W) x [1, P + 1).
    std::vector<Rgb> draw(char c, int attribute) {
        WindowContext dc(w_);
        dc.select_pen(stock_null_pen());
        dc.set_bk_mode(BkMode::transparent);
        dc.set_text_align(TA_LEFT | TA_TOP);
        CLR_SETDC(dc, attribute);
        dc.rectangle({0, 0, 4 * m_.W, 2 * m_.P});
        dc.text_out(0, m_.L, std::string(1, c));
        std::vector<Rgb> px;
        for (int y = 1; y <= m_.P; ++y)
            for (int x = 0; x < m_.W; ++x) px.push_back(dc.pixel(x, y));
        return px;
    }

  private:
    SwinMetrics m_;
    Window w_ = Window::none;
};

std::vector<Rgb> cell_pixels(Window pane, const SwinMetrics& m, int left, int top) {
    WindowContext dc(pane);
    std::vector<Rgb> px;
    for (int y = top + 1; y <= top + m.P; ++y)
        for (int x = left; x < left + m.W; ++x) px.push_back(dc.pixel(x, y));
    return px;
}

int mismatches(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// Every visible cell, under each shading option, shows its letter (lower case when not
// linked, the gap character for gaps) in the attribute the color map gives its value.
void AlignmentViewTest::expect_cells_as_the_color_map_says(int rows) {
    ReferenceCell reference(s().m);
    const int n = ALN_COLUMNS();
    int checked = 0, gaps = 0, upper = 0, lower = 0;
    for (int id : {IDM_SHADE_NONE, IDM_SHADE_PAIR, IDM_SHADE_MEAN, IDM_SHADE_LINKS}) {
        send_message(HAPPWND, WM_COMMAND, command_wparam(id, 0));
        settle();
        for (int row = 1; row <= rows; ++row) {
            std::vector<char> chars(static_cast<std::size_t>(n));
            std::vector<std::int8_t> values(static_cast<std::size_t>(n));
            ASSERT_EQ(ALN_FORMATTEDSEQ(row, 0, n - 1, chars.data(), values.data(), NCLROPT, '-'),
                      1);
            for (int c = 0; c < n; ++c) {
                int left = swin_col_left(s().m, s().hpos, c);
                if (left + s().m.W > s().data_w) break;
                int attribute = clr_cell_attribute(values[static_cast<std::size_t>(c)]);
                char ch = chars[static_cast<std::size_t>(c)];
                std::vector<Rgb> shown =
                    cell_pixels(s().data, s().m, left, swin_row_top(s().m, s().vpos, row));
                std::vector<Rgb> expected = reference.draw(ch, attribute);
                SCOPED_TRACE(testing::Message() << "shading " << id << " row " << row << " column "
                                                << c << " '" << ch << "'");
                EXPECT_EQ(shown[0], expected[0]) << "the cell's background";
                EXPECT_LE(mismatches(shown, expected), static_cast<int>(shown.size()) / 8);
                // The letter, not its other case or another character.
                char other = ch == '-' ? 'a'
                             : std::isupper(static_cast<unsigned char>(ch))
                                 ? static_cast<char>(std::tolower(ch))
                                 : static_cast<char>(std::toupper(ch));
                EXPECT_LT(mismatches(shown, expected),
                          mismatches(shown, reference.draw(other, attribute)));
                ++checked;
                gaps += ch == '-';
                upper += std::isupper(static_cast<unsigned char>(ch)) != 0;
                lower += std::islower(static_cast<unsigned char>(ch)) != 0;
            }
        }
    }
    EXPECT_GT(checked, 50 * rows);
    EXPECT_GT(gaps, 0);
    EXPECT_GT(upper, 0);
    EXPECT_GT(lower, 0);
}

TEST_F(AlignmentViewTest, CellsShowTheirLetterInTheColorMapsAttribute) {
    open(kThree);
    link_residues({{1, 0}, {2, 0}});
    link_residues({{1, 1}, {2, 1}, {3, 0}});  // row 3 moves right: gaps before it
    link_residues({{1, 6}, {3, 3}});
    CMD_SELECTROW(2);
    ASSERT_GE(ALN_COLUMNS(), 20);
    expect_cells_as_the_color_map_says(3);
}

// Long rows whose attribute changes at almost every cell under pair-score shading: each
// attribute's characters go out in one call, and every cell still shows its own.
TEST_F(AlignmentViewTest, RowsOfManyShortRunsShowEveryCell) {
    std::mt19937 rng(3);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::string fasta;
    for (int r = 1; r <= 5; ++r) {
        fasta += ">r" + std::to_string(r) + "\n";
        for (int i = 0; i < 400; ++i) fasta += letters[rng() % letters.size()];
        fasta += "\n";
    }
    open(fasta);
    for (int pos : {3, 50, 51, 52, 90}) link_residues({{1, pos}, {2, pos}, {4, pos}});
    link_residues({{3, 10}, {5, 30}});  // gaps in row 3
    CMD_SELECTROW(1);
    expect_cells_as_the_color_map_says(5);
}

TEST_F(AlignmentViewTest, RubberRectangleSelectsTheCoveredResiduesInEveryRow) {
    open(kThree);
    drag(s().data, cell(1, 2, 1), cell(3, 5, s().m.W - 2));
    EXPECT_EQ(range(1), (std::pair{2, 6}));
    EXPECT_EQ(range(2), (std::pair{2, 6}));
    EXPECT_EQ(range(3), (std::pair{2, 6}));
    // The schematic shows the same selection at once.
    EXPECT_TRUE(gwin_state().highlight);
    EXPECT_TRUE(s().highlight);
    // A new plain drag replaces it; a plain click clears everything.
    drag(s().data, cell(2, 0, 1), cell(2, 1, s().m.W - 2));
    EXPECT_EQ(range(1), (std::pair{0, 0}));
    EXPECT_EQ(range(2), (std::pair{0, 2}));
    Point p = cell(2, 4);
    mouse(s().data, WM_LBUTTONDOWN, p, MK_LBUTTON);
    mouse(s().data, WM_LBUTTONUP, p);
    EXPECT_EQ(range(2), (std::pair{0, 0}));
    EXPECT_FALSE(s().highlight);
    EXPECT_FALSE(gwin_state().highlight);
}

TEST_F(AlignmentViewTest, ShiftDragExtendsToTheHullAndKeepsOtherRows) {
    open(kThree);
    drag(s().data, cell(1, 2, 1), cell(2, 3, s().m.W - 2));
    drag(s().data, cell(2, 7, 1), cell(2, 8, s().m.W - 2), MK_SHIFT);
    EXPECT_EQ(range(1), (std::pair{2, 4}));
    EXPECT_EQ(range(2), (std::pair{2, 9}));
    // A right drag keeps the rows outside the box too, without the hull.
    drag(s().data, cell(3, 0, 0), cell(3, 0, s().m.W - 1), 0, true);
    EXPECT_EQ(range(1), (std::pair{2, 4}));
    EXPECT_EQ(range(3), (std::pair{0, 1}));
}

// The alignment's rows and the highlight after a change show what a full repaint shows.
TEST_F(AlignmentViewTest, HighlightFollowsTheSelectionInversion) {
    open(kThree);
    std::vector<Rgb> before = image(s().data);
    drag(s().data, cell(1, 2, 1), cell(2, 5, s().m.W - 2));
    settle();
    std::vector<Rgb> selected = image(s().data);
    EXPECT_NE(selected, before);
    EXPECT_EQ(selected, repainted(s().data));
    // Inverted: the selected cell's background is the complement of the unselected one.
    Point p = cell(1, 3, 0, 1);
    int width = s().data_w;
    Rgb was = before[static_cast<std::size_t>(p.y * width + p.x)];
    EXPECT_EQ(pixel(s().data, p.x, p.y), was ^ 0xFFFFFFu);
    CMD_DESELALLSEQ();
    settle();
    EXPECT_EQ(image(s().data), before);
}

TEST_F(AlignmentViewTest, CtrlDragLinksExactlyTheTwoResiduesIntoOneColumn) {
    open(">one\nACDEFGHIK\n>two\nMNPQACDEF\n>three\nWYVTS\n");
    // Ctrl+press on a place without a residue starts nothing.
    mouse(s().data, WM_LBUTTONDOWN, cell(3, 7), MK_LBUTTON | MK_CONTROL);
    EXPECT_FALSE(s().gesture.active());
    mouse(s().data, WM_LBUTTONUP, cell(3, 7));
    // From 'A' of row 1 (column 0) to 'A' of row 2 (column 4).
    drag(s().data, cell(1, 0), cell(2, 4), MK_CONTROL);
    std::string why;
    EXPECT_TRUE(aln_check_invariants(&why)) << why;
    EXPECT_EQ(range(1), (std::pair{0, 1}));
    EXPECT_EQ(range(2), (std::pair{4, 5}));
    EXPECT_EQ(range(3), (std::pair{0, 0}));
    int column = ALN_COLFROMPOS(1, 0);
    EXPECT_EQ(ALN_COLFROMPOS(2, 4), column);
    std::vector<char> chars(static_cast<std::size_t>(ALN_COLUMNS()));
    std::vector<std::int8_t> values(chars.size());
    ASSERT_EQ(ALN_FORMATTEDSEQ(1, 0, ALN_COLUMNS() - 1, chars.data(), values.data(), 0, '-'), 1);
    EXPECT_EQ(chars[static_cast<std::size_t>(column)], 'A');      // linked: upper case
    EXPECT_EQ(chars[static_cast<std::size_t>(column) + 1], 'c');  // the next one is not
    ASSERT_EQ(ALN_FORMATTEDSEQ(2, 0, ALN_COLUMNS() - 1, chars.data(), values.data(), 0, '-'), 1);
    EXPECT_EQ(chars[static_cast<std::size_t>(column)], 'A');
    EXPECT_EQ(chars[static_cast<std::size_t>(column) - 1], 'q');
    EXPECT_EQ(get_window_text(HWMSG).find("Cannot"), std::string::npos);
}

TEST_F(AlignmentViewTest, CtrlClickInTheMarginCellTakesTheColumnItShows) {
    std::string longer;
    for (int i = 0; i < 20; ++i) longer += "ACDEFGHIKLMNPQRSTVWY";
    open(">one\n" + longer + "\n>two\nACDEF\n");
    send_message(s().data, WM_HSCROLL, scroll_wparam(SB_THUMBPOSITION, 5));
    ASSERT_EQ(s().hpos, 5);
    // x in [0, W): the margin cell, which shows column 4.
    mouse(s().data, WM_LBUTTONDOWN, cell(1, 4, 1), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(range(1), (std::pair{4, 5}));
    mouse(s().data, WM_LBUTTONUP, cell(1, 4, 1));
}

TEST_F(AlignmentViewTest, DraggingANameMovesTheRowAndSelectsIt) {
    open(kThree);
    ObjId first = ALN_SEQID(1), second = ALN_SEQID(2), third = ALN_SEQID(3);
    auto name_point = [&](int row, int dy) {
        return Point{3 * XCHAR, swin_row_top(s().m, s().vpos, row) + s().m.P / 2 + dy};
    };
    // Less than half a character height: a click, which selects the row.
    drag(s().names, name_point(1, 0), name_point(1, YCHAR / 2));
    EXPECT_EQ(ALN_SEQID(1), first);
    EXPECT_EQ(ALN_GETSELECT(), 1);
    drag(s().names, name_point(1, 0), name_point(3, 0));
    EXPECT_EQ(ALN_SEQID(1), second);
    EXPECT_EQ(ALN_SEQID(2), third);
    EXPECT_EQ(ALN_SEQID(3), first);
    EXPECT_EQ(ALN_GETSELECT(), 3);
    EXPECT_EQ(s().marked_row, 3);
    std::string why;
    EXPECT_TRUE(aln_check_invariants(&why)) << why;
    // Shift+click deselects the row.
    mouse(s().names, WM_LBUTTONDOWN, name_point(2, 0), MK_LBUTTON | MK_SHIFT);
    mouse(s().names, WM_LBUTTONUP, name_point(2, 0), MK_SHIFT);
    EXPECT_EQ(ALN_GETSELECT(), 0);
    // The names pane after the move shows what a full repaint shows.
    settle();
    EXPECT_EQ(image(s().names), repainted(s().names));
}

TEST_F(AlignmentViewTest, DoubleClickOnANameOpensItsInformation) {
    open(kThree);
    int dialogs = 0;
    set_modal_hook([&](Window) {
        ++dialogs;
        return true;  // closed as Esc closes it
    });
    auto name_point = [&](int row) {
        return Point{3 * XCHAR, swin_row_top(s().m, s().vpos, row) + s().m.P / 2};
    };
    // As the layer delivers a double click: press, release, double click, release.
    auto double_click = [&](Window pane, Point p) {
        mouse(pane, WM_LBUTTONDOWN, p, MK_LBUTTON);
        mouse(pane, WM_LBUTTONUP, p);
        mouse(pane, WM_LBUTTONDBLCLK, p, MK_LBUTTON);
        mouse(pane, WM_LBUTTONUP, p);
    };
    double_click(s().names, name_point(2));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ALN_GETSELECT(), 2);
    // Below the last row: no sequence, no dialog.
    double_click(s().names, name_point(5));
    EXPECT_EQ(dialogs, 1);
    // The schematic's names do the same.
    const GwinState& d = gwin_state();
    double_click(d.names, {3 * XCHAR, 3 * d.m.P - d.vpos});
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(ALN_GETSELECT(), 3);
    set_modal_hook({});
}

TEST_F(AlignmentViewTest, AltClickSelectsTheWholeSequence) {
    open(kThree);
    Point p{3 * XCHAR, swin_row_top(s().m, s().vpos, 2) + 3};
    Msg press;
    press.window = s().names;
    press.message = WM_LBUTTONDOWN;
    press.wparam = MK_LBUTTON;
    press.lparam = make_lparam(p.x, p.y);
    press.keys = KEYS_ALT;
    dispatch_message(press);
    mouse(s().names, WM_LBUTTONUP, p);
    EXPECT_EQ(range(2), (std::pair{0, 10}));
    EXPECT_EQ(ALN_GETSELECT(), 2);
}

// Scrolling moves the pixels and repaints the strip; the result is what a full repaint
// paints, also for the row scrolled in at the bottom of a pane showing many rows.
TEST_F(AlignmentViewTest, ScrollingShowsWhatAFullRepaintShows) {
    std::string fasta;
    for (int i = 1; i <= 30; ++i)
        fasta += ">s" + std::to_string(i) + "\n" +
                 std::string(300 + i, "ACDEFGHIKLMNPQRSTVWY"[i % 20]) + "WYACDEFGHIK\n";
    open(fasta);
    drag(s().data, cell(3, 3, 1), cell(5, 9, s().m.W - 2));
    settle();
    ASSERT_GT(s().vmax, 3);
    ASSERT_GT(s().hmax, 3);
    struct Step {
        unsigned msg, code;
    };
    const Step steps[] = {{WM_VSCROLL, SB_LINEDOWN}, {WM_HSCROLL, SB_LINEDOWN},
                          {WM_VSCROLL, SB_PAGEDOWN}, {WM_HSCROLL, SB_LINEDOWN},
                          {WM_HSCROLL, SB_LINEUP},   {WM_VSCROLL, SB_LINEUP},
                          {WM_HSCROLL, SB_LINEUP},   {WM_HSCROLL, SB_LINEUP}};
    for (const Step& step : steps) {
        send_message(s().data, step.msg, scroll_wparam(step.code, 0));
        settle();
        SCOPED_TRACE(testing::Message() << "hpos " << s().hpos << " vpos " << s().vpos);
        EXPECT_EQ(image(s().data), repainted(s().data));
        EXPECT_EQ(image(s().names), repainted(s().names));
        EXPECT_EQ(image(s().ruler), repainted(s().ruler));
    }
    EXPECT_EQ(s().hpos, 0);
    EXPECT_EQ(s().vpos, 3);
    // The keys scroll as the bars do.
    send_message(s().data, WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(s().vpos, 6);
    send_message(s().data, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(s().hpos, 1);
    send_message(s().data, WM_KEYDOWN, VK_END);
    EXPECT_EQ(s().hpos, s().hmax);
    send_message(s().data, WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(s().hpos, 0);
    settle();
    EXPECT_EQ(image(s().data), repainted(s().data));
}

TEST_F(AlignmentViewTest, EmptyAlignmentHasFixedScrollBars) {
    ASSERT_EQ(start(), 1);
    show_window(s().window, SW_SHOWNORMAL);
    settle();
    EXPECT_EQ(s().hmax, 0);
    EXPECT_EQ(s().vmax, 0);
    send_message(s().data, WM_HSCROLL, scroll_wparam(SB_LINEDOWN, 0));
    send_message(s().data, WM_VSCROLL, scroll_wparam(SB_PAGEDOWN, 0));
    EXPECT_EQ(s().hpos, 0);
    EXPECT_EQ(s().vpos, 0);
    EXPECT_FALSE(s().highlight);
}

TEST_F(AlignmentViewTest, MarkerIsFilledWhenActiveAndHollowOtherwise) {
    open(kThree);
    CMD_SELECTROW(2);
    settle();
    int q = YCHAR / 4;
    int x = 2 * XCHAR - XCHAR / 3 - q;  // inside the triangle, left of its tip
    int y = swin_row_top(s().m, s().vpos, 2) + YCHAR / 2 - q / 2;
    EXPECT_EQ(pixel(s().names, x, y), rgb(0, 0, 0));
    activate(gwin_state().window);
    EXPECT_EQ(pixel(s().names, x, y), rgb(255, 255, 255));
    activate(s().window);
    EXPECT_EQ(pixel(s().names, x, y), rgb(0, 0, 0));
}

}  // namespace
}  // namespace kudra::test
