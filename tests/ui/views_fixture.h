// A fixture for the tests of the alignment and schematic windows: the workbench started on a
// FASTA file of the test's own, both windows shown side by side, mouse messages sent to
// their panes as the layer delivers them, and pixels read back from backing images.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/aln.h"
#include "platform/qt/gdi.h"
#include "platform/qt/mdi.h"
#include "tests/ui/gui_fixture.h"
#include "ui/gwin.h"
#include "ui/mwin.h"
#include "ui/swin.h"

namespace kudra::test {

class ViewsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
    }

    // Starts on the FASTA text and shows both windows, the alignment window active.
    void open(const std::string& fasta) {
        std::string path = dir.file("seqs.pep");
        write_file(path, fasta);
        ASSERT_EQ(start(path), 1);
        const SwinState& s = swin_state();
        const GwinState& d = gwin_state();
        ASSERT_TRUE(platform::is_window(s.window));
        ASSERT_TRUE(platform::is_window(d.window));
        platform::show_window(s.window, platform::SW_SHOWNORMAL);
        platform::move_window(d.window, 0, 0, 700, 260);
        platform::move_window(s.window, 0, 260, 700, 300);
        activate(s.window);
        settle();
    }
    static void activate(platform::Window w) {
        platform::send_message(HCLIENTWND, platform::WM_MDIACTIVATE, platform::window_wparam(w));
    }
    // Pending input delivered and every pane painted.
    static void settle() {
        pump();
        for (platform::Window w : {swin_state().data, swin_state().names, swin_state().ruler,
                                   gwin_state().data, gwin_state().names, gwin_state().ruler})
            platform::update_window(w);
    }

    static void mouse(platform::Window w, unsigned msg, platform::Point p, unsigned keys = 0) {
        platform::send_message(w, msg, keys, platform::make_lparam(p.x, p.y));
    }
    // Press, a few moves on the way, release: a drag as the layer delivers it.
    static void drag(platform::Window w, platform::Point from, platform::Point to,
                     unsigned keys = 0, bool right = false) {
        using namespace platform;
        unsigned button = right ? MK_RBUTTON : MK_LBUTTON;
        mouse(w, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, from, keys | button);
        for (int i = 1; i <= 4; ++i)
            mouse(w, WM_MOUSEMOVE,
                  {from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4},
                  keys | button);
        mouse(w, right ? WM_RBUTTONUP : WM_LBUTTONUP, to, keys);
    }

    static platform::Rgb pixel(platform::Window w, int x, int y) {
        platform::WindowContext dc(w);
        return dc.pixel(x, y);
    }
    // Every pixel of the window's client area, row by row.
    static std::vector<platform::Rgb> image(platform::Window w) {
        platform::Rect c = platform::get_client_rect(w);
        platform::WindowContext dc(w);
        std::vector<platform::Rgb> px;
        px.reserve(static_cast<std::size_t>(c.width() * c.height()));
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) px.push_back(dc.pixel(x, y));
        return px;
    }
    // The pane painted again from scratch.
    static std::vector<platform::Rgb> repainted(platform::Window w) {
        platform::invalidate_rect(w, nullptr, true);
        platform::update_window(w);
        return image(w);
    }

    // The range of a row, as a pair.
    static std::pair<int, int> range(int row) {
        int a = 0, b = 0;
        ALN_GETRANGE(row, &a, &b);
        return {a, b};
    }

    // A point in the alignment's data pane inside cell (row, column).
    static platform::Point cell(int row, int column, int dx = -1, int dy = -1) {
        const SwinState& s = swin_state();
        return {swin_col_left(s.m, s.hpos, column) + (dx < 0 ? s.m.W / 2 : dx),
                swin_row_top(s.m, s.vpos, row) + (dy < 0 ? s.m.P / 2 : dy)};
    }
};

}  // namespace kudra::test
