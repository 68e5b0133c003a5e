// What the alignment and schematic windows share: the pane layout, scroll steps, the row
// marker's triangle and the two gestures, fed with points.
#include <gtest/gtest.h>

#include "ui/panes.h"

namespace kudra::test {
namespace {

using namespace platform;

TEST(PaneLayoutTest, RulerAndNamesLineUpWithTheDataPane) {
    // 600 x 300 client, names 88 wide, ruler 24 high, borders 1, scroll bars 16.
    PaneLayout l = pane_layout(600, 300, 88, 24, 1, 1, 16, 16);
    EXPECT_EQ(l.ruler, (Rect{87, -1, 87 + 600 - 88 - 16 + 3, -1 + 25}));
    EXPECT_EQ(l.names, (Rect{-1, 23, -1 + 89, 23 + 300 - 24 - 16 + 3}));
    EXPECT_EQ(l.data, (Rect{87, 23, 87 + 600 - 88 + 2, 23 + 300 - 24 + 2}));
    // Neighbours share one border line: the ruler and the data pane start at the name
    // pane's last column; the names and the data start at the ruler's last row.
    EXPECT_EQ(l.ruler.left, l.names.right - 1);
    EXPECT_EQ(l.data.top, l.ruler.bottom - 1);
}

TEST(ScrollStepTest, StepsAreClampedToTheRange) {
    struct Case {
        unsigned code;
        int thumb, pos, max, expected;
    };
    const Case cases[] = {
        {SB_LINEDOWN, 0, 0, 10, 1},         {SB_LINEUP, 0, 0, 10, 0},
        {SB_LINEUP, 0, 5, 10, -1},          {SB_PAGEDOWN, 0, 5, 100, 40},
        {SB_PAGEDOWN, 0, 70, 100, 30},      {SB_PAGEUP, 0, 30, 100, -30},
        {SB_THUMBPOSITION, 17, 5, 100, 12}, {SB_THUMBPOSITION, 500, 5, 100, 95},
        {SB_THUMBTRACK, 17, 5, 100, 0},     {SB_ENDSCROLL, 0, 5, 100, 0},
        {SB_TOP, 0, 33, 100, -33},          {SB_BOTTOM, 0, 33, 100, 67},
        {SB_LINEDOWN, 0, 0, 0, 0},  // nothing to scroll
    };
    for (const Case& c : cases)
        EXPECT_EQ(scroll_step(c.code, c.thumb, c.pos, c.max, 1, 40), c.expected)
            << "code " << c.code << " pos " << c.pos;
}

TEST(RowMarkerTest, TriangleSpansTwiceItsHalfHeightAndPointsRight) {
    std::vector<Point> p = marker_points(14, 20, 4);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], (Point{14, 20}));
    EXPECT_EQ(p[1], (Point{5, 16}));
    EXPECT_EQ(p[2], (Point{5, 24}));
}

TEST(PointerGestureTest, MoveHandsBackThePointToErase) {
    PointerGesture g;
    EXPECT_FALSE(g.active());
    g.begin(PointerGesture::Kind::rubber, {10, 10}, true, true);
    EXPECT_TRUE(g.active());
    EXPECT_TRUE(g.right);
    EXPECT_TRUE(g.extend);
    EXPECT_EQ(g.move({20, 15}), (Point{10, 10}));
    EXPECT_EQ(g.move({25, 5}), (Point{20, 15}));
    EXPECT_EQ(g.previous, (Point{25, 5}));
    EXPECT_EQ(g.press, (Point{10, 10}));
    g.end();
    EXPECT_FALSE(g.active());
    EXPECT_FALSE(g.right);
    EXPECT_FALSE(g.extend);
    EXPECT_EQ(span_box({25, 5}, {10, 10}), (Rect{10, 5, 25, 10}));
}

TEST(NameDragTest, StartsOnlyBeyondTheThresholdMeasuredFromThePress) {
    NameDrag d;
    d.press({30, 100}, 3);
    d.set_outline({4, 90, 80, 110});
    // Small moves, however many, are measured from the press and start nothing.
    EXPECT_EQ(d.move({30, 104}, 6), NameDrag::Step::none);
    EXPECT_EQ(d.move({30, 106}, 6), NameDrag::Step::none);
    EXPECT_EQ(d.move({30, 94}, 6), NameDrag::Step::none);
    EXPECT_EQ(d.outline.top, 90);
    // Past the threshold the drag starts and the outline follows the pointer.
    EXPECT_EQ(d.move({30, 107}, 6), NameDrag::Step::started);
    EXPECT_EQ(d.outline, (Rect{4, 97, 80, 117}));
    EXPECT_EQ(d.move({30, 130}, 6), NameDrag::Step::moved);
    EXPECT_EQ(d.outline, (Rect{4, 120, 80, 140}));
    EXPECT_EQ(d.move({30, 131}, 6), NameDrag::Step::moved);
    EXPECT_TRUE(d.release());
    EXPECT_FALSE(d.down);
    EXPECT_FALSE(d.started);
    EXPECT_EQ(d.row, 3);  // kept for a double click
}

TEST(NameDragTest, WithoutAPressedRowNothingMoves) {
    NameDrag d;
    d.press({30, 100}, 0);
    EXPECT_FALSE(d.down);
    EXPECT_EQ(d.move({30, 200}, 6), NameDrag::Step::none);
    EXPECT_FALSE(d.release());
}

}  // namespace
}  // namespace kudra::test
