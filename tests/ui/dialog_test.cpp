// The layer's dialog controls as a user meets them: every control kind in one dialog, drawn
// on the dialog's face color with readable labels in every Qt style; one scroll bar on a
// list box; dialogs that move and size both ways; static frames that leave the dialog's
// own drawing inside them; the multi-line edit, the owner-drawn list and the icon control;
// Tab and the arrow keys within radio groups.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/gdi.h"
#include "platform/qt/layer_impl.h"
#include "resources/dialogs.h"
#include "resources/dlgids.h"
#include "tests/ui/gui_fixture.h"

namespace kudra::test {
namespace {

using namespace platform;

// Ids of the dialog with every control kind.
enum : int {
    kLabel = 100,
    kName = 101,
    kMethodGroup = 110,
    kSegmentPairs = 111,
    kPattern = 112,
    kKeep = 120,
    kList = 130,
    kNotes = 140,
    kIcon = 150,
    kFormulaFrame = 160,
    kLegend = 161,
    kReportGroup = 170,
    kVerdict = 171,
    kPValue = 172,
    kDisabled = 180,
};

DialogTemplate every_control() {
    DialogTemplate t;
    t.name = "EveryControl";
    t.caption = "Every control";
    t.cx = 260;
    t.cy = 200;
    const unsigned radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
    t.controls = {
        {"static", "Sequence name:", kLabel, 8, 8, 64, 10, WS_VISIBLE | SS_LEFT},
        {"edit", "HBA_HUMAN", kName, 74, 6, 100, 12, WS_VISIBLE | WS_BORDER | WS_TABSTOP},
        {"button", "Method", kMethodGroup, 8, 24, 110, 44, WS_VISIBLE | BS_GROUPBOX},
        {"button", "Segment pairs", kSegmentPairs, 16, 36, 90, 12, radio | WS_GROUP | WS_TABSTOP},
        {"button", "Pattern", kPattern, 16, 50, 90, 12, radio},
        {"button", "Keep results", kKeep, 130, 26, 90, 12,
         WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
        {"button", "Unavailable", kDisabled, 130, 40, 90, 12,
         WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX},
        {"listbox", "", kList, 130, 56, 110, 44,
         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
        {"edit", "", kNotes, 8, 74, 110, 30,
         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE},
        {"static", "KUDRA", kIcon, 8, 110, 20, 20, WS_VISIBLE | SS_ICON},
        {"static", "", kFormulaFrame, 40, 110, 80, 30, WS_VISIBLE | SS_BLACKFRAME},
        {"static", "", kLegend, 130, 110, 20, 6, WS_VISIBLE | SS_GRAYRECT},
        {"button", "Report", kReportGroup, 130, 120, 110, 44, WS_VISIBLE | BS_GROUPBOX},
        {"button", "yes / no / maybe", kVerdict, 138, 132, 90, 12, radio | WS_GROUP | WS_TABSTOP},
        {"button", "p-value", kPValue, 138, 146, 90, 12, radio},
        {"button", "OK", IDOK, 60, 176, 50, 14,
         WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"button", "Cancel", IDCANCEL, 140, 176, 50, 14, WS_VISIBLE | WS_TABSTOP},
    };
    return t;
}

// What the dialog procedure saw and draws.
struct Seen {
    std::vector<std::pair<int, unsigned>> commands;  // id, code
    Rgb paint = rgb(255, 0, 0);                      // the dialog fills its client with it
    bool paint_client = false;
    int measured = 0;
    std::vector<int> drawn;  // owner-drawn lines
};
Seen g_seen;

int every_proc(Window dlg, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            return 1;
        case WM_COMMAND: {
            CommandParams cmd = command_params(wparam, lparam);
            g_seen.commands.push_back({cmd.id, cmd.code});
            return 1;
        }
        case WM_PAINT:
            if (!g_seen.paint_client) return 0;
            {
                PaintContext dc(dlg);
                dc.fill_rect(get_client_rect(dlg), create_solid_brush(g_seen.paint));
            }
            return 1;
        case WM_MEASUREITEM:
            ++g_seen.measured;
            measure_item_params(lparam)->height = 20;
            return 1;
        case WM_DRAWITEM: {
            DrawItem* item = draw_item_params(lparam);
            g_seen.drawn.push_back(item->item);
            // Line i is drawn in the color its item data names.
            Rect band = item->rect;
            band.right = band.left + 30;
            item->dc->fill_rect(band, create_solid_brush(static_cast<Rgb>(item->item_data)));
            return 1;
        }
        default:
            return 0;
    }
}

class DialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_seen = Seen{};
        register_dialog_template(every_control());
    }
    Window open() {
        Window dlg = create_dialog("EveryControl", Window::none, every_proc);
        EXPECT_NE(dlg, Window::none);
        for (int i = 0; i < 8; ++i)
            send_dlg_item_message(dlg, kList, LB_ADDSTRING, 0,
                                  reinterpret_cast<std::intptr_t>("a line of the list"));
        show_window(dlg, SW_SHOW);
        pump();
        return dlg;
    }
    // The dialog as it is on the screen, its client area at (0, 0).
    static QImage grab(Window dlg) {
        update_all_windows();
        pump();
        return detail::record(dlg)->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A control's rectangle in the image of grab.
    static QRect area_of(Window dlg, int id) {
        detail::WindowRecord* c = detail::record(get_dlg_item(dlg, id));
        QPoint tl = c->outer->mapTo(detail::record(dlg)->client, QPoint(0, 0));
        return QRect(tl, c->outer->size());
    }
    // The part of a control that shows its label: a check box's or radio button's text
    // without its indicator, a static control's whole rectangle.
    static QRect label_of(Window dlg, int id) {
        QRect area = area_of(dlg, id);
        auto* button =
            qobject_cast<QAbstractButton*>(detail::record(get_dlg_item(dlg, id))->native);
        if (!button) return area;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        QRect text = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, button);
        return text.translated(button->mapTo(detail::record(dlg)->client, QPoint(0, 0))) & area;
    }
    static QRgb qrgb_of(Rgb c) { return qRgb(rgb_red(c), rgb_green(c), rgb_blue(c)); }
    // The control that holds the dialog's focus.
    static Window focus_of(Window dlg) {
        QWidget* f = detail::record(dlg)->host->focusWidget();
        for (Window w = f ? detail::record_of_widget(f)->handle : Window::none; w != Window::none;
             w = get_parent(w))
            if (get_parent(w) == dlg) return w;
        return Window::none;
    }
    static void press(Window dlg, int key, unsigned keys = 0) {
        Msg m;
        m.window = focus_of(dlg);
        m.message = WM_KEYDOWN;
        m.wparam = static_cast<std::uintptr_t>(key);
        m.keys = keys;
        EXPECT_TRUE(is_dialog_message(dlg, m));
    }
    static int id_of(Window w) {
        detail::WindowRecord* r = detail::record(w);
        return r ? r->id : 0;
    }
};

// How a label reads: the share of its pixels in the face color, and how many pixels stand
// out from the face as text does.
struct LabelPixels {
    double face_share = 0;
    int text_pixels = 0;   // far darker than the face, as the button text color is
    int faint_pixels = 0;  // visibly off the face
};
LabelPixels label_pixels(const QImage& img, const QRect& area, QRgb face) {
    LabelPixels out;
    int face_n = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb p = img.pixel(x, y);
            ++all;
            if (p == face) ++face_n;
            // Text in the button text color on the face: far darker than the face.
            if (qGray(face) - qGray(p) > 100) ++out.text_pixels;
            if (std::abs(qGray(face) - qGray(p)) > 30) ++out.faint_pixels;
        }
    out.face_share = all ? static_cast<double>(face_n) / all : 0;
    return out;
}

TEST_F(DialogTest, LabelsReadOnTheFaceColorInEveryStyle) {
    const QString original = QApplication::style()->name();
    const QRgb face = qrgb_of(get_sys_color(SysColor::button_face));
    for (const QString& style : QStyleFactory::keys()) {
        SCOPED_TRACE(style.toStdString());
        QApplication::setStyle(style);
        Window dlg = open();
        QImage img = grab(dlg);
        if (const char* out = std::getenv("KUDRA_DIALOG_PNG"))
            img.save(QString::fromUtf8(out).replace(".png", "-" + style + ".png"));
        for (int id : {kLabel, kSegmentPairs, kPattern, kKeep, kVerdict, kPValue}) {
            SCOPED_TRACE(id);
            LabelPixels p = label_pixels(img, label_of(dlg, id), face);
            EXPECT_GT(p.face_share, 0.5) << "the label is not drawn on the face color";
            EXPECT_GT(p.text_pixels, 8) << "the label's text does not stand out";
        }
        // A group box's caption reads the same way; its interior is the dialog's face.
        QRect group = area_of(dlg, kMethodGroup);
        LabelPixels caption =
            label_pixels(img, QRect(group.topLeft(), QSize(group.width(), 14)), face);
        EXPECT_GT(caption.face_share, 0.5);
        EXPECT_GT(caption.text_pixels, 8);
        // The disabled check box shows its label in gray text, not in black.
        LabelPixels off = label_pixels(img, label_of(dlg, kDisabled), face);
        EXPECT_GT(off.face_share, 0.5);
        EXPECT_EQ(off.text_pixels, 0);
        EXPECT_GT(off.faint_pixels, 8);
        destroy_window(dlg);
    }
    QApplication::setStyle(original);
}

TEST_F(DialogTest, AListBoxShowsOneScrollBarItsOwn) {
    Window dlg = open();
    detail::WindowRecord* list = detail::record(get_dlg_item(dlg, kList));
    int visible = 0;
    for (QScrollBar* bar : list->outer->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical && bar->isVisibleTo(list->outer)) ++visible;
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(list->bars[SB_VERT], nullptr);
    // The list's bar is live: it scrolls the lines that do not fit.
    send_dlg_item_message(dlg, kList, LB_SETCURSEL, 7);
    pump();
    auto* view = qobject_cast<QAbstractScrollArea*>(list->native.data());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
}

TEST_F(DialogTest, MovesAndSizesBothWays) {
    Window dlg = open();
    Rect r = get_window_rect(dlg);
    ASSERT_TRUE(move_window(dlg, r.left + 10, r.top + 5, r.width() - 120, r.height() - 80));
    pump();
    EXPECT_EQ(get_client_rect(dlg).width(), r.width() - 120);
    EXPECT_EQ(get_client_rect(dlg).height(), r.height() - 80);
    ASSERT_TRUE(move_window(dlg, r.left, r.top, r.width() + 60, r.height() + 40));
    pump();
    EXPECT_EQ(get_client_rect(dlg).width(), r.width() + 60);
    EXPECT_EQ(get_client_rect(dlg).height(), r.height() + 40);
}

TEST_F(DialogTest, StaticFrameDrawsItsOutlineOnly) {
    g_seen.paint_client = true;
    Window dlg = open();
    invalidate_rect(dlg, nullptr, true);
    QImage img = grab(dlg);
    QRect frame = area_of(dlg, kFormulaFrame);
    const QRgb black = qrgb_of(get_sys_color(SysColor::window_frame));
    EXPECT_EQ(img.pixel(frame.topLeft()), black);
    EXPECT_EQ(img.pixel(frame.bottomRight()), black);
    EXPECT_EQ(img.pixel(frame.center()), qrgb_of(g_seen.paint)) << "the frame covers the dialog";
    // A click inside the frame is the dialog's.
    QWidget* client = detail::record(dlg)->client;
    QWidget* hit = client->childAt(frame.center());
    EXPECT_TRUE(hit == nullptr || detail::record_of_widget(hit)->handle == dlg);
    // A static rectangle is filled.
    QRect legend = area_of(dlg, kLegend);
    EXPECT_EQ(img.pixel(legend.center()), qrgb_of(get_sys_color(SysColor::gray_text)));
}

TEST_F(DialogTest, MultiLineEditKeepsLinesAsCrLf) {
    Window dlg = open();
    ASSERT_TRUE(set_dlg_item_text(dlg, kNotes, "Hemoglobin alpha\r\nchain\nfrom man"));
    EXPECT_EQ(get_dlg_item_text(dlg, kNotes), "Hemoglobin alpha\r\nchain\r\nfrom man");
    Window notes = get_dlg_item(dlg, kNotes);
    EXPECT_EQ(send_message(notes, WM_GETTEXTLENGTH), 33);
    send_message(notes, EM_LIMITTEXT, 10);
    set_dlg_item_text(dlg, kNotes, "");
    set_dlg_item_text(dlg, kNotes, "0123456789abc");
    EXPECT_EQ(get_dlg_item_text(dlg, kNotes), "0123456789");
    pump();
    Msg m;
    bool changed = false;
    while (peek_message(m, dlg, WM_COMMAND, WM_COMMAND, true)) {
        CommandParams cmd = command_params(m.wparam, m.lparam);
        if (cmd.id == kNotes && cmd.code == EN_CHANGE) changed = true;
    }
    EXPECT_TRUE(changed);
}

TEST_F(DialogTest, OwnerDrawnListIsDrawnByItsParent) {
    DialogTemplate t;
    t.name = "OwnerDrawn";
    t.caption = "Residues";
    t.cx = 120;
    t.cy = 80;
    t.controls = {{"listbox", "", 709, 4, 4, 100, 60,
                   WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_OWNERDRAWFIXED}};
    register_dialog_template(t);
    Window dlg = create_dialog("OwnerDrawn", Window::none, every_proc);
    ASSERT_NE(dlg, Window::none);
    const Rgb colors[3] = {rgb(200, 0, 0), rgb(0, 160, 0), rgb(0, 0, 200)};
    for (Rgb c : colors)
        send_dlg_item_message(dlg, 709, LB_ADDSTRING, 0, static_cast<std::intptr_t>(c));
    EXPECT_EQ(send_dlg_item_message(dlg, 709, LB_GETITEMDATA, 1), static_cast<long>(colors[1]));
    show_window(dlg, SW_SHOW);
    QImage img = grab(dlg);
    EXPECT_EQ(g_seen.measured, 1);
    EXPECT_GE(g_seen.drawn.size(), 3u);
    QRect list = area_of(dlg, 709);
    // Lines are 20 pixels high, as the parent measured them, inside the one-pixel border.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(img.pixel(list.left() + 10, list.top() + 1 + 20 * i + 10), qrgb_of(colors[i]))
            << "line " << i;
}

TEST_F(DialogTest, IconControlShowsTheNamedIcon) {
    Window dlg = open();
    auto* label = qobject_cast<QLabel*>(detail::record(get_dlg_item(dlg, kIcon))->native.data());
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->pixmap().isNull());
    QImage img = grab(dlg);
    const QRgb face = qrgb_of(get_sys_color(SysColor::button_face));
    QRect icon = area_of(dlg, kIcon);
    int other = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x)
            if (img.pixel(x, y) != face) ++other;
    EXPECT_GT(other, icon.width() * icon.height() / 10);
}

TEST_F(DialogTest, TabAndArrowKeysMoveAsTheGroupsSay) {
    Window dlg = open();
    set_focus(get_dlg_item(dlg, kName));
    check_radio_button(dlg, kVerdict, kPValue, kPValue);
    // Tab: name, the first group (no radio checked: its tab stop), keep, list, notes, the
    // checked button of the second group, OK, Cancel, and round again.  The disabled check
    // box and the controls without WS_TABSTOP are passed over.
    std::vector<int> order;
    for (int i = 0; i < 8; ++i) {
        press(dlg, VK_TAB);
        order.push_back(id_of(focus_of(dlg)));
    }
    EXPECT_EQ(order, (std::vector<int>{kSegmentPairs, kKeep, kList, kNotes, kPValue, IDOK, IDCANCEL,
                                       kName}));
    press(dlg, VK_TAB, MK_SHIFT);
    EXPECT_EQ(id_of(focus_of(dlg)), IDCANCEL);

    // The arrows move within the group and choose the automatic radio button they reach.
    set_focus(get_dlg_item(dlg, kSegmentPairs));
    g_seen.commands.clear();
    press(dlg, VK_DOWN);
    EXPECT_EQ(id_of(focus_of(dlg)), kPattern);
    EXPECT_TRUE(is_dlg_button_checked(dlg, kPattern));
    EXPECT_FALSE(is_dlg_button_checked(dlg, kSegmentPairs));
    press(dlg, VK_DOWN);  // wraps within the group
    EXPECT_EQ(id_of(focus_of(dlg)), kSegmentPairs);
    EXPECT_TRUE(is_dlg_button_checked(dlg, kSegmentPairs));
    EXPECT_FALSE(is_dlg_button_checked(dlg, kPattern));
    // The other group is untouched.
    EXPECT_TRUE(is_dlg_button_checked(dlg, kPValue));
    pump();
    Msg m;
    while (peek_message(m, dlg, 0, 0, true)) dispatch_message(m);
    EXPECT_EQ(g_seen.commands, (std::vector<std::pair<int, unsigned>>{
                                   {kPattern, BN_CLICKED}, {kSegmentPairs, BN_CLICKED}}));
    // A click on a radio button clears only its own group.
    static_cast<QRadioButton*>(detail::record(get_dlg_item(dlg, kVerdict))->native.data())->click();
    EXPECT_TRUE(is_dlg_button_checked(dlg, kVerdict));
    EXPECT_FALSE(is_dlg_button_checked(dlg, kPValue));
    EXPECT_TRUE(is_dlg_button_checked(dlg, kSegmentPairs));
    // An edit field keeps the arrow keys for itself.
    set_focus(get_dlg_item(dlg, kName));
    Msg key;
    key.window = get_dlg_item(dlg, kName);
    key.message = WM_KEYDOWN;
    key.wparam = VK_DOWN;
    is_dialog_message(dlg, key);
    EXPECT_EQ(id_of(focus_of(dlg)), kName);
}

int plain_proc(Window, unsigned msg, std::uintptr_t, std::intptr_t) {
    return msg == WM_INITDIALOG ? 1 : 0;
}

// How much room the control's text needs beside what the control draws around it; 0 for
// controls without a text of their own.
int text_room(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->pixmap().isNull() ? label->sizeHint().width() : 0;
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return w->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 8;
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->fontMetrics().horizontalAdvance(group->title()) + 12;
    return 0;
}

// Every dialog of the application opens from its template, its controls lie within it and
// every text fits its control, in the style the run has (offscreen and under Xvfb).
TEST_F(DialogTest, EveryApplicationDialogOpensWithItsTextsInFull) {
    register_dialogs();
    ASSERT_GE(dialog_templates().size(), 13u);
    for (const DialogTemplate& t : dialog_templates()) {
        SCOPED_TRACE(t.name);
        Window dlg = create_dialog(t.name, Window::none, plain_proc);
        ASSERT_NE(dlg, Window::none);
        show_window(dlg, SW_SHOW);
        QImage img = grab(dlg);
        if (const char* out = std::getenv("KUDRA_DIALOG_PNG"))
            img.save(QString::fromUtf8(out).replace(".png",
                                                    "-" + QString::fromStdString(t.name) + ".png"));
        const QRect client(0, 0, img.width(), img.height());
        for (const ControlTemplate& c : t.controls) {
            if (c.id == IDC_STATIC) continue;
            SCOPED_TRACE(c.id);
            Window w = get_dlg_item(dlg, c.id);
            ASSERT_NE(w, Window::none);
            EXPECT_TRUE(client.contains(area_of(dlg, c.id)));
        }
        // Labels are looked up through their widgets, so that those without an id count too.
        for (detail::WindowRecord* c : detail::all_records()) {
            if (c->parent != dlg || !c->native) continue;
            SCOPED_TRACE(c->text);
            EXPECT_TRUE(client.contains(QRect(
                c->outer->mapTo(detail::record(dlg)->client, QPoint(0, 0)), c->outer->size())));
            EXPECT_LE(text_room(c->native), c->native->width()) << "the text is cut";
        }
        destroy_window(dlg);
    }
}

}  // namespace
}  // namespace kudra::test
