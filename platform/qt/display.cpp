// The display of the windowing layer: the application object, screen metrics, the
// message-box alert sink and window images.
#include "platform/qt/display.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <memory>

#include "platform/qt/layer_impl.h"

namespace kudra::platform {

namespace {

// Creates and closes the application object and offers what needs it: metrics, message boxes and
// window images. Display and ensure_display are the two ways in, and both register the built-in
// window classes right after creating the object. Only Display fills g_app, so only its destructor
// deletes the object. The metrics and the alert sink look at qApp first and fall back to zero, a
// default answer or silence without it. save_window_image brings the windows up to date before it
// grabs their pixels, then composes the window and its dialogs into one image.
std::unique_ptr<QApplication> g_app;

}  // namespace

// Each call ties a class name to its Builtin tag, window procedure and background. It runs once
// for each application object made here, before any window can name these classes.
void detail::register_layer_classes() {
    register_builtin("static", Builtin::static_text, static_proc, 0,
                     ClassBackground::of(SysColor::window));
    register_builtin("button", Builtin::button, button_proc, 0,
                     ClassBackground::of(SysColor::button_face));
    register_builtin("edit", Builtin::edit, edit_proc, 0, ClassBackground::of(SysColor::window));
    register_builtin("listbox", Builtin::listbox, listbox_proc, 0,
                     ClassBackground::of(SysColor::window));
    register_builtin("scrollbar", Builtin::scrollbar, scrollbar_proc, 0,
                     ClassBackground::of(SysColor::button_face));
    register_builtin("mdiclient", Builtin::mdiclient, mdiclient_proc, 0,
                     ClassBackground::color(0x808080));
    register_builtin("kudra_dialog", Builtin::dialog, dialog_window_proc, 0,
                     ClassBackground::of(SysColor::button_face));
}

Display::Display(int& argc, char** argv) {
    // Qt allows one application object at a time. When one exists already, ok_ stays false, so
    // ok() reports failure and the destructor leaves the other object alone.
    if (qApp) return;
    g_app = std::make_unique<QApplication>(argc, argv);
    detail::register_layer_classes();
    ok_ = true;
}

Display::~Display() {
    if (!ok_) return;
    // Widgets must be gone before the QApplication is deleted, so the windows are torn down first
    // and g_app is reset last.
    reset_windowing();
    detail::remove_key_router();
    g_app.reset();
}

bool ensure_display() {
    if (qApp) return true;
    // QApplication keeps references to argc and argv for its whole life, so these are static
    // rather than locals of the call.
    static int argc = 1;
    static char name[] = "kudra";
    static char* argv[] = {name, nullptr};
    // Kept for the rest of the process, so that nothing outlives it.
    new QApplication(argc, argv);
    detail::register_layer_classes();
    return qApp != nullptr;
}

void reset_windowing() {
    detail::destroy_all_windows();
    detail::reset_menus();
    detail::forget_classes();
}

int get_system_metric(SystemMetric m) {
    if (!qApp) return 0;
    // Qt gives a null screen when none is attached; the two screen sizes are then 0.
    QScreen* screen = QGuiApplication::primaryScreen();
    QStyle* style = QApplication::style();
    switch (m) {
        case SystemMetric::screen_x:
            return screen ? screen->geometry().width() : 0;
        case SystemMetric::screen_y:
            return screen ? screen->geometry().height() : 0;
        case SystemMetric::icon_x:
        case SystemMetric::icon_y:
            return style->pixelMetric(QStyle::PM_LargeIconSize);
        case SystemMetric::vscroll_x:
        case SystemMetric::hscroll_y:
            return style->pixelMetric(QStyle::PM_ScrollBarExtent);
        case SystemMetric::border_x:
        case SystemMetric::border_y:
            return 1;
        case SystemMetric::caption_y:
            return style->pixelMetric(QStyle::PM_TitleBarHeight);
        case SystemMetric::menu_y: {
            // Measured on a menu bar that is never shown. It gets one entry because the height of
            // a bar line comes from its items.
            QMenuBar bar;
            bar.addMenu(QStringLiteral("&File"));
            return bar.sizeHint().height();
        }
        case SystemMetric::frame_x:
        case SystemMetric::frame_y:
            // A style may report no frame at all; callers still get at least one pixel.
            return std::max(1, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    }
    return 0;
}

namespace {

// Message boxes on the display.
class MessageBoxSink final : public AlertSink {
  public:
    // Runs the box modally and returns the ANSWER_ code of the button pressed. The icon and the
    // button set are separate bit fields of style, each picked out with its own mask.
    int show(const AlertRequest& request) override {
        if (!qApp) return default_answer(request.style);
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(request.caption));
        box.setText(QString::fromUtf8(request.text.c_str()));
        switch (request.style & BOX_ICON_MASK) {
            case BOX_ICONSTOP:
                box.setIcon(QMessageBox::Critical);
                break;
            case BOX_ICONQUESTION:
                box.setIcon(QMessageBox::Question);
                break;
            case BOX_ICONEXCLAMATION:
                box.setIcon(QMessageBox::Warning);
                break;
            case BOX_ICONINFORMATION:
                box.setIcon(QMessageBox::Information);
                break;
            default:
                box.setIcon(QMessageBox::NoIcon);
                break;
        }
        // Pairs a Qt button with the answer code it stands for. The same list builds the buttons,
        // finds the default one and translates the result, so the three cannot disagree.
        struct Choice {
            QMessageBox::StandardButton button;
            int answer;
        };
        std::vector<Choice> choices;
        switch (request.style & BOX_BUTTONS_MASK) {
            case BOX_OKCANCEL:
                choices = {{QMessageBox::Ok, ANSWER_OK}, {QMessageBox::Cancel, ANSWER_CANCEL}};
                break;
            case BOX_ABORTRETRYIGNORE:
                choices = {{QMessageBox::Abort, ANSWER_ABORT},
                           {QMessageBox::Retry, ANSWER_RETRY},
                           {QMessageBox::Ignore, ANSWER_IGNORE}};
                break;
            case BOX_YESNOCANCEL:
                choices = {{QMessageBox::Yes, ANSWER_YES},
                           {QMessageBox::No, ANSWER_NO},
                           {QMessageBox::Cancel, ANSWER_CANCEL}};
                break;
            case BOX_YESNO:
                choices = {{QMessageBox::Yes, ANSWER_YES}, {QMessageBox::No, ANSWER_NO}};
                break;
            case BOX_RETRYCANCEL:
                choices = {{QMessageBox::Retry, ANSWER_RETRY},
                           {QMessageBox::Cancel, ANSWER_CANCEL}};
                break;
            default:
                choices = {{QMessageBox::Ok, ANSWER_OK}};
                break;
        }
        QMessageBox::StandardButtons buttons;
        for (const Choice& c : choices) buttons |= c.button;
        box.setStandardButtons(buttons);
        // default_answer gives an answer code, not a button, so it is looked up among the choices.
        // With no match Qt picks the default button itself.
        int def = default_answer(request.style);
        for (const Choice& c : choices)
            if (c.answer == def) box.setDefaultButton(c.button);
        // A run without a person at the keyboard may look at the box and close it.
        QTimer::singleShot(0, &box, [&box] {
            // The zero-delay timer fires inside exec's event loop, when the box is already up. The
            // box is also the timer's context object, so the call cannot arrive after the box is
            // gone.
            if (detail::run_modal_hook(Window::none)) box.reject();
        });
        int pressed = box.exec();
        for (const Choice& c : choices)
            if (pressed == c.button) return c.answer;
        // Closed without a button: the box's cancelling answer (Cancel, else No).
        for (int cancelling : {ANSWER_CANCEL, ANSWER_NO})
            for (const Choice& c : choices)
                if (c.answer == cancelling) return c.answer;
        // Reached when the set has neither Cancel nor No: Abort/Retry/Ignore closed without a
        // button answers ANSWER_ABORT, and a lone OK answers ANSWER_OK.
        return choices.front().answer;
    }
    void beep() override {
        if (qApp) QApplication::beep();
    }
};

}  // namespace

AlertSink& message_box_alert_sink() {
    static MessageBoxSink sink;
    return sink;
}

bool save_window_image(Window w, const std::string& path) {
    detail::WindowRecord* r = detail::record(w);
    if (!r || !r->host) return false;
    // Pending events go first, since they may invalidate more; update_all_windows then paints what
    // is invalid, and only after that is anything grabbed.
    QCoreApplication::processEvents();
    update_all_windows();
    QWidget* target = r->host;
    while (target && !target->isWindow()) target = target->parentWidget();
    if (!target) return false;
    // The dialogs and message boxes shown over the window, owners before the windows they
    // own (the progress window over the search dialog).
    std::vector<std::pair<int, QWidget*>> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == target || !top->isVisible() || !top->isWindow()) continue;
        // Other visible top-level widgets, such as popup menus or a second main window, stay out
        // of the image.
        if (!(top->windowType() == Qt::Dialog || qobject_cast<QDialog*>(top))) continue;
        int depth = 0;
        // The depth is the number of ancestors: 0 for a dialog without a parent, 1 for one owned
        // by a top-level window, 2 for a dialog owned by that dialog.
        for (QWidget* up = top->parentWidget(); up; up = up->parentWidget()) ++depth;
        shown.emplace_back(depth, top);
    }
    // Stable, so dialogs of equal depth keep the order in which Qt lists them.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The image covers the window and every dialog where they stand on the screen: a
    // dialog centred on a screen larger than the window shows whole, over the screen's
    // background where it reaches past the window.
    auto screen_rect = [](QWidget* top) {
        return QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    };
    const QRect window_area = screen_rect(target);
    QRect area = window_area;
    // Example: a window of 800 by 600 at (100,100) and a dialog of 400 by 300 at (50,300) give an
    // area of 850 by 600 at (50,100). The window is then drawn at (50,0) and the dialog at
    // (0,200).
    for (const auto& [depth, top] : shown) area |= screen_rect(top);
    const QPixmap window = target->grab();
    const qreal ratio = window.devicePixelRatio();
    // area is in screen units, so the pixmap needs ratio times as many pixels each way. Setting
    // the same ratio on it lets the painter below keep using screen units.
    QPixmap image(area.size() * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x40, 0x40, 0x40));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.drawPixmap(window_area.topLeft() - area.topLeft(), window);
        for (const auto& [depth, top] : shown)
            p.drawPixmap(screen_rect(top).topLeft() - area.topLeft(), top->grab());
    }
    // Light compression: the image is for looking at, and the strongest compression would
    // take longer than starting the program.
    constexpr int kPngQuality = 80;
    return image.save(QString::fromStdString(path), "PNG", kPngQuality);
}

}  // namespace kudra::platform
