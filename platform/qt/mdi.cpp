// The multiple-document interface of the windowing layer over QMdiArea.
//
// Organisation: the client's procedure and its MDI area; document windows and their
// activation messages; the window list; the frame's and the documents' default
// procedures; the client's keys.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "platform/qt/layer_impl.h"
#include "platform/qt/mdi.h"

namespace kudra::platform {

using detail::WindowRecord;

namespace {

QMdiArea* area_of(WindowRecord& client) {
    return qobject_cast<QMdiArea*>(client.native.data());
}

// The client's active document window: the current subwindow, which stays while the
// frame itself is inactive.
Window active_child(WindowRecord& client) {
    QMdiArea* area = area_of(client);
    if (!area) return Window::none;
    QMdiSubWindow* sub = area->currentSubWindow();
    if (!sub) return Window::none;
    auto* host = dynamic_cast<detail::MdiHost*>(sub);
    return host && detail::record(host->handle) ? host->handle : Window::none;
}

void activate(WindowRecord& client, Window child) {
    WindowRecord* c = detail::record(child);
    QMdiArea* area = area_of(client);
    if (!c || !area) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(c->host.data());
    if (!sub) return;
    if (!sub->isVisible()) sub->show();
    area->setActiveSubWindow(sub);
}

// Places the minimized document windows in a row along the bottom of the client.
void arrange_icons(WindowRecord& client) {
    QMdiArea* area = area_of(client);
    if (!area) return;
    int x = 0;
    int bottom = area->viewport()->height();
    for (Window w : client.mdi_children) {
        WindowRecord* c = detail::record(w);
        if (!c || !c->host || !c->host->isMinimized() || !c->host->isVisible()) continue;
        QSize s = c->host->size();
        c->host->move(x, std::max(0, bottom - s.height()));
        x += s.width();
    }
}

}  // namespace

namespace detail {

void make_mdi_area(WindowRecord& r, const void* create_param) {
    auto* area = new QMdiArea(r.client);
    area->setProperty("kudra_window", static_cast<unsigned>(r.handle));
    area->setBackground(QBrush(QColor(128, 128, 128)));
    r.native = area;
    if (const auto* cc = static_cast<const ClientCreate*>(create_param)) {
        r.window_menu = cc->window_menu;
        r.first_child_id = cc->first_child_id;
    }
    Window client = r.handle;
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [client](QMdiSubWindow* sub) {
        auto* host = dynamic_cast<MdiHost*>(sub);
        WindowRecord* c = record(client);
        if (!host || !record(host->handle) || !c) return;
        Window now = host->handle;
        Window before = record(c->mdi_active) ? c->mdi_active : Window::none;
        if (now == before) return;
        c->mdi_active = now;
        QtHandlerScope scope;
        if (before != Window::none)
            send_message(before, WM_MDIACTIVATE, window_wparam(before), window_lparam(now));
        if (record(now))
            send_message(now, WM_MDIACTIVATE, window_wparam(before), window_lparam(now));
    });
}

void mdi_window_gone(WindowRecord& r) {
    if (!r.mdi_child) return;
    if (WindowRecord* client = record(r.parent)) {
        std::erase(client->mdi_children, r.handle);
        if (client->mdi_active == r.handle) client->mdi_active = Window::none;
    }
}

void refresh_window_list(Menu popup) {
    QMenu* menu = popup_qmenu(popup);
    if (!menu) return;
    for (QAction* a : menu->actions())
        if (a->property("kudra_window_list").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    WindowRecord* client = nullptr;
    for (WindowRecord* r : all_records())
        if (r->cls->builtin == Builtin::mdiclient && r->window_menu == popup) client = r;
    if (!client) return;
    Window active = active_child(*client);
    int n = 0;
    for (Window w : client->mdi_children) {
        WindowRecord* c = record(w);
        if (!c) continue;
        if (n == 0) {
            QAction* sep = menu->addSeparator();
            sep->setProperty("kudra_window_list", true);
        }
        int id = client->first_child_id + n;
        ++n;
        QAction* a = menu->addAction(QString("&%1 %2").arg(n).arg(qstr(c->text)));
        a->setProperty("kudra_window_list", true);
        a->setProperty("kudra_id", id);
        a->setCheckable(true);
        a->setChecked(w == active);
        QObject::connect(a, &QAction::triggered, a, [popup, id]() {
            Window owner = popup_owner(popup);
            if (owner != Window::none) post_message(owner, WM_COMMAND, make_wparam(id, 0), 0);
        });
    }
}

}  // namespace detail

// The client's own procedure.
long detail::mdiclient_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    QMdiArea* area = area_of(*r);
    switch (msg) {
        case WM_MDIACTIVATE:
            activate(*r, word_window(wparam));
            return 0;
        case WM_MDICASCADE:
            if (area) area->cascadeSubWindows();
            return 1;
        case WM_MDITILE:
            if (area) area->tileSubWindows();
            return 1;
        case WM_MDIICONARRANGE:
            arrange_icons(*r);
            return 0;
        case WM_MDIGETACTIVE:
            return static_cast<long>(active_child(*r));
        case WM_MDISETMENU: {
            Menu frame_menu = word_menu(wparam);
            Menu list = word_menu(static_cast<std::uintptr_t>(lparam));
            Window frame = r->parent;
            Menu old = get_menu(frame);
            if (frame_menu != Menu::none) set_menu(frame, frame_menu);
            if (list != Menu::none) r->window_menu = list;
            return static_cast<long>(old);
        }
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

Window create_mdi_window(Window client, const std::string& class_name, const std::string& title,
                         unsigned style, int x, int y, int width, int height) {
    WindowRecord* c = detail::record(client);
    if (!c || c->cls->builtin != detail::Builtin::mdiclient) return Window::none;
    QMdiArea* area = area_of(*c);
    const detail::ClassRecord* cls = detail::find_class(class_name);
    if (!area || !cls) return Window::none;
    style |= WS_CHILD | WS_VISIBLE;
    WindowRecord* r = detail::make_mdi_record(cls, title, style, client);
    Window h = r->handle;
    c->mdi_children.push_back(h);
    area->addSubWindow(r->host);
    if (!detail::finish_creation(*r, QRect(x, y, std::max(0, width), std::max(0, height)),
                                 Menu::none, nullptr))
        return Window::none;
    return h;
}

long def_frame_proc(Window frame, Window client, unsigned msg, std::uintptr_t wparam,
                    std::intptr_t lparam) {
    WindowRecord* c = detail::record(client);
    switch (msg) {
        case WM_COMMAND: {
            if (!c) break;
            int id = command_params(wparam, lparam).id;
            int index = id - c->first_child_id;
            if (c->first_child_id > 0 && index >= 0 &&
                index < static_cast<int>(c->mdi_children.size())) {
                Window child = c->mdi_children[static_cast<std::size_t>(index)];
                if (is_iconic(child)) show_window(child, SW_RESTORE);
                activate(*c, child);
            }
            return 0;
        }
        case WM_SIZE:
            if (c) {
                const SizeParams size = size_params(wparam, lparam);
                move_window(client, 0, 0, size.width, size.height);
            }
            return 0;
        default:
            break;
    }
    return def_window_proc(frame, msg, wparam, lparam);
}

long def_mdi_child_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    return def_window_proc(w, msg, wparam, lparam);
}

bool translate_mdi_sys_accel(Window client, const Msg& msg) {
    WindowRecord* c = detail::record(client);
    if (!c || msg.message != WM_KEYDOWN || !(msg.keys & MK_CONTROL) || (msg.keys & KEYS_ALT))
        return false;
    int vk = static_cast<int>(msg.wparam);
    if (vk == VK_F4) {
        Window active = active_child(*c);
        if (active != Window::none) send_message(active, WM_CLOSE);
        return true;
    }
    if (vk == VK_F6) {
        if (QMdiArea* area = area_of(*c)) {
            if (msg.keys & MK_SHIFT)
                area->activatePreviousSubWindow();
            else
                area->activateNextSubWindow();
        }
        return true;
    }
    return false;
}

}  // namespace kudra::platform
