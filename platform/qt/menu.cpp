// Menus and accelerator tables of the windowing layer.
//
// Organisation: the registered templates; the menu records (a bar holds popups, a popup
// holds a QMenu whose actions carry the command ids); finding and changing items; menu
// bars on top-level windows; the popup-about-to-open path; accelerators.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/qt/layer_impl.h"
#include "platform/services/text.h"

namespace kudra::platform {

namespace {

struct MenuRecord {
    Menu handle = Menu::none;
    bool bar = false;
    std::vector<Menu> popups;            // a bar's popups, in order
    std::unique_ptr<QMenu> qmenu;        // a popup's items
    Menu bar_of = Menu::none;            // the bar a popup belongs to
    int index = 0;                       // the popup's position in its bar
    Window installed_on = Window::none;  // the window whose menu bar this is
};

std::map<std::string, MenuTemplate> g_menu_templates;
std::map<std::string, AcceleratorTemplate> g_accel_templates;
std::map<std::uint32_t, std::unique_ptr<MenuRecord>> g_menus;
std::map<std::uint32_t, AcceleratorTemplate> g_accels;
std::uint32_t g_next_menu = 0;
std::uint32_t g_next_accel = 0;

MenuRecord* find_menu(Menu m) {
    auto it = g_menus.find(static_cast<std::uint32_t>(m));
    return it == g_menus.end() ? nullptr : it->second.get();
}

// The window a popup's commands go to.
Window owner_of(const MenuRecord& popup) {
    MenuRecord* bar = find_menu(popup.bar_of);
    return bar ? bar->installed_on : Window::none;
}

bool is_item(const QAction* a) {
    return !a->menu() && !a->isSeparator() && a->property("kudra_id").isValid();
}

// The item with the command id below the menu.
QAction* find_item(MenuRecord& m, int id, MenuRecord** popup_out = nullptr) {
    auto search = [id](MenuRecord& p) -> QAction* {
        if (!p.qmenu) return nullptr;
        for (QAction* a : p.qmenu->actions())
            if (is_item(a) && a->property("kudra_id").toInt() == id) return a;
        return nullptr;
    };
    if (m.bar) {
        for (Menu pm : m.popups) {
            MenuRecord* p = find_menu(pm);
            if (!p) continue;
            if (QAction* a = search(*p)) {
                if (popup_out) *popup_out = p;
                return a;
            }
        }
        return nullptr;
    }
    QAction* a = search(m);
    if (a && popup_out) *popup_out = &m;
    return a;
}

// The action at a position: a bar's popup title, or a popup's item or separator.
QAction* action_at(MenuRecord& m, int position) {
    if (m.bar) {
        if (position < 0 || position >= static_cast<int>(m.popups.size())) return nullptr;
        MenuRecord* p = find_menu(m.popups[static_cast<std::size_t>(position)]);
        return p && p->qmenu ? p->qmenu->menuAction() : nullptr;
    }
    if (!m.qmenu) return nullptr;
    QList<QAction*> actions = m.qmenu->actions();
    if (position < 0 || position >= actions.size()) return nullptr;
    return actions.at(position);
}

QAction* locate(Menu m, int item, unsigned flags) {
    MenuRecord* r = find_menu(m);
    if (!r) return nullptr;
    return (flags & MF_BYPOSITION) ? action_at(*r, item) : find_item(*r, item);
}

void popup_about_to_show(Menu popup_handle) {
    MenuRecord* popup = find_menu(popup_handle);
    if (!popup) return;
    Window owner = owner_of(*popup);
    if (owner != Window::none) {
        detail::QtHandlerScope scope;
        send_message(owner, WM_INITMENUPOPUP, menu_wparam(popup_handle),
                     make_lparam(popup->index, 0));
    }
    if (find_menu(popup_handle)) detail::refresh_window_list(popup_handle);
}

Menu make_popup(const PopupTemplate& t, Menu bar, int index) {
    auto rec = std::make_unique<MenuRecord>();
    rec->handle = static_cast<Menu>(++g_next_menu);
    rec->bar_of = bar;
    rec->index = index;
    rec->qmenu = std::make_unique<QMenu>(detail::qstr(t.title));
    Menu handle = rec->handle;
    for (const MenuItemTemplate& item : t.items) {
        if (item.id == 0 && item.text.empty()) {
            rec->qmenu->addSeparator();
            continue;
        }
        QAction* a = rec->qmenu->addAction(detail::qstr(item.text));
        a->setProperty("kudra_id", item.id);
        int id = item.id;
        QObject::connect(a, &QAction::triggered, a, [handle, id]() {
            MenuRecord* p = find_menu(handle);
            if (!p) return;
            Window owner = owner_of(*p);
            if (owner != Window::none) post_message(owner, WM_COMMAND, make_wparam(id, 0), 0);
        });
    }
    QObject::connect(rec->qmenu.get(), &QMenu::aboutToShow, rec->qmenu.get(),
                     [handle]() { popup_about_to_show(handle); });
    g_menus[static_cast<std::uint32_t>(handle)] = std::move(rec);
    return handle;
}

}  // namespace

void register_menu_template(const MenuTemplate& t) {
    g_menu_templates[lower(t.name)] = t;
}
void register_accelerator_template(const AcceleratorTemplate& t) {
    g_accel_templates[lower(t.name)] = t;
}

Menu load_menu(const std::string& name) {
    auto it = g_menu_templates.find(lower(name));
    if (it == g_menu_templates.end() || !qApp) return Menu::none;
    auto rec = std::make_unique<MenuRecord>();
    rec->handle = static_cast<Menu>(++g_next_menu);
    rec->bar = true;
    Menu handle = rec->handle;
    g_menus[static_cast<std::uint32_t>(handle)] = std::move(rec);
    std::vector<Menu> popups;
    int index = 0;
    for (const PopupTemplate& p : it->second.popups)
        popups.push_back(make_popup(p, handle, index++));
    find_menu(handle)->popups = std::move(popups);
    return handle;
}

Menu get_sub_menu(Menu m, int position) {
    MenuRecord* r = find_menu(m);
    if (!r || !r->bar || position < 0 || position >= static_cast<int>(r->popups.size()))
        return Menu::none;
    return r->popups[static_cast<std::size_t>(position)];
}

int get_menu_item_count(Menu m) {
    MenuRecord* r = find_menu(m);
    if (!r) return -1;
    if (r->bar) return static_cast<int>(r->popups.size());
    return r->qmenu ? static_cast<int>(r->qmenu->actions().size()) : 0;
}

int get_menu_item_id(Menu m, int position) {
    MenuRecord* r = find_menu(m);
    if (!r || r->bar) return -1;
    QAction* a = action_at(*r, position);
    if (!a || a->menu()) return -1;
    if (a->isSeparator()) return 0;
    return a->property("kudra_id").toInt();
}

std::string get_menu_item_text(Menu m, int id) {
    MenuRecord* r = find_menu(m);
    QAction* a = r ? find_item(*r, id) : nullptr;
    return a ? detail::ustr(a->text()) : std::string();
}

int enable_menu_item(Menu m, int item, unsigned flags) {
    QAction* a = locate(m, item, flags);
    if (!a) return -1;
    int old = a->isEnabled() ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
    a->setEnabled(!(flags & MF_GRAYED));
    return old;
}

int check_menu_item(Menu m, int item, unsigned flags) {
    QAction* a = locate(m, item, flags);
    if (!a) return -1;
    int old = a->isChecked() ? static_cast<int>(MF_CHECKED) : static_cast<int>(MF_UNCHECKED);
    a->setCheckable(true);
    a->setChecked((flags & MF_CHECKED) != 0);
    return old;
}

int get_menu_state(Menu m, int item, unsigned flags) {
    QAction* a = locate(m, item, flags);
    if (!a) return -1;
    int state = 0;
    if (!a->isEnabled()) state |= static_cast<int>(MF_GRAYED);
    if (a->isChecked()) state |= static_cast<int>(MF_CHECKED);
    return state;
}

namespace detail {

void install_menu_bar(WindowRecord& r, Menu m) {
    auto* host = dynamic_cast<TopHost*>(r.host.data());
    if (!host) return;
    if (MenuRecord* old = find_menu(r.menu); old && old->installed_on == r.handle)
        old->installed_on = Window::none;
    r.menu = m;
    QMenuBar* bar = host->menuBar();
    bar->clear();
    MenuRecord* rec = find_menu(m);
    if (!rec || !rec->bar) {
        bar->hide();
        r.menu = Menu::none;
        return;
    }
    rec->installed_on = r.handle;
    for (Menu p : rec->popups)
        if (MenuRecord* pr = find_menu(p); pr && pr->qmenu) bar->addMenu(pr->qmenu.get());
    bar->show();
}

void menus_window_gone(Window w) {
    for (auto& [id, rec] : g_menus)
        if (rec->installed_on == w) rec->installed_on = Window::none;
}

void reset_menus() {
    g_menus.clear();
    g_accels.clear();
}

QMenu* popup_qmenu(Menu popup) {
    MenuRecord* r = find_menu(popup);
    return r && !r->bar ? r->qmenu.get() : nullptr;
}

Window popup_owner(Menu popup) {
    MenuRecord* r = find_menu(popup);
    return r && !r->bar ? owner_of(*r) : Window::none;
}

}  // namespace detail

bool set_menu(Window w, Menu m) {
    detail::WindowRecord* r = detail::record(w);
    if (!r || !r->top_level) return false;
    if (m != Menu::none && !find_menu(m)) return false;
    detail::install_menu_bar(*r, m);
    detail::layout_tree(*r);
    return true;
}

Menu get_menu(Window w) {
    detail::WindowRecord* r = detail::record(w);
    return r ? r->menu : Menu::none;
}

void draw_menu_bar(Window w) {
    detail::WindowRecord* r = detail::record(w);
    if (!r) return;
    if (auto* host = dynamic_cast<detail::TopHost*>(r->host.data())) host->menuBar()->update();
}

bool open_menu_popup(Window w, int position) {
    Menu popup = get_sub_menu(get_menu(w), position);
    if (popup == Menu::none) return false;
    popup_about_to_show(popup);
    return true;
}

bool choose_menu_item(Window w, int id) {
    MenuRecord* bar = find_menu(get_menu(w));
    MenuRecord* popup = nullptr;
    if (!bar || !find_item(*bar, id, &popup) || !popup) return false;
    popup_about_to_show(popup->handle);
    bar = find_menu(get_menu(w));
    QAction* a = bar ? find_item(*bar, id) : nullptr;
    if (!a || !a->isEnabled()) return false;
    return post_message(w, WM_COMMAND, make_wparam(id, 0), 0);
}

namespace {

// A menu text as a user reads it: no '&' marks ("&&" is one '&'), no shortcut after a tab,
// no blanks at either end, in lower case.
std::string reading(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    std::size_t b = out.find_first_not_of(' '), e = out.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : lower(out.substr(b, e - b + 1));
}

// A window list entry "&N title" read as its title.
std::string window_list_title(const std::string& text) {
    std::string r = reading(text);
    std::size_t i = 0;
    while (i < r.size() && std::isdigit(static_cast<unsigned char>(r[i]))) ++i;
    return i > 0 && i < r.size() && r[i] == ' ' ? r.substr(i + 1) : r;
}

}  // namespace

std::string menu_path_key(const std::string& path) {
    const std::size_t sep = path.find('>');
    if (sep == std::string::npos) return reading(path);
    return reading(path.substr(0, sep)) + '>' + reading(path.substr(sep + 1));
}

MenuItemFound find_menu_item(Window w, const std::string& path) {
    MenuItemFound found;
    std::size_t sep = path.find('>');
    if (sep == std::string::npos) return found;
    const std::string popup_title = reading(path.substr(0, sep));
    const std::string item_text = reading(path.substr(sep + 1));
    MenuRecord* bar = find_menu(get_menu(w));
    if (!bar) return found;
    for (Menu pm : std::vector<Menu>(bar->popups)) {
        MenuRecord* p = find_menu(pm);
        if (!p || !p->qmenu || reading(detail::ustr(p->qmenu->title())) != popup_title) continue;
        popup_about_to_show(pm);
        p = find_menu(pm);
        if (!p || !p->qmenu) return found;
        for (QAction* a : p->qmenu->actions()) {
            if (!is_item(a)) continue;
            std::string text = detail::ustr(a->text());
            bool listed = a->property("kudra_window_list").toBool();
            if ((listed ? window_list_title(text) : reading(text)) != item_text) continue;
            found.id = a->property("kudra_id").toInt();
            found.enabled = a->isEnabled();
            return found;
        }
        return found;
    }
    return found;
}

Accel load_accelerators(const std::string& name) {
    auto it = g_accel_templates.find(lower(name));
    if (it == g_accel_templates.end()) return Accel::none;
    Accel h = static_cast<Accel>(++g_next_accel);
    g_accels[static_cast<std::uint32_t>(h)] = it->second;
    return h;
}

bool translate_accelerator(Window w, Accel table, const Msg& msg) {
    auto it = g_accels.find(static_cast<std::uint32_t>(table));
    if (it == g_accels.end() || !is_window(w)) return false;
    bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool chr = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!key && !chr) return false;
    for (const AcceleratorEntry& e : it->second.entries) {
        bool virt = (e.flags & ACC_VIRTKEY) != 0;
        if (virt != key || e.key != static_cast<int>(msg.wparam)) continue;
        if (virt) {
            bool shift = (msg.keys & MK_SHIFT) != 0, ctrl = (msg.keys & MK_CONTROL) != 0,
                 alt = (msg.keys & KEYS_ALT) != 0;
            if (shift != ((e.flags & ACC_SHIFT) != 0) || ctrl != ((e.flags & ACC_CONTROL) != 0) ||
                alt != ((e.flags & ACC_ALT) != 0))
                continue;
        } else if (((e.flags & ACC_ALT) != 0) != (msg.message == WM_SYSCHAR)) {
            continue;
        }
        // A command that is an item of the menu bar follows the item's state: its popup is
        // brought up to date first, and a grayed item sends nothing.
        if (MenuRecord* bar = find_menu(get_menu(w))) {
            MenuRecord* popup = nullptr;
            if (find_item(*bar, e.id, &popup) && popup) {
                Menu ph = popup->handle;
                send_message(w, WM_INITMENUPOPUP, menu_wparam(ph), make_lparam(popup->index, 0));
                MenuRecord* again = find_menu(get_menu(w));
                QAction* a = again ? find_item(*again, e.id) : nullptr;
                if (!a || !a->isEnabled()) return true;
            }
        }
        send_message(w, WM_COMMAND, make_wparam(e.id, static_cast<int>(CODE_ACCELERATOR)), 0);
        return true;
    }
    return false;
}

}  // namespace kudra::platform
