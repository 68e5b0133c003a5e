// Controls, dialogs and message boxes of the windowing layer.
//
// Organisation: the Qt widgets of the built-in classes (made by make_native) and their
// procedures; dialog templates, the dialog class and the modal loop; the small by-id
// operations; message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>

#include "platform/qt/layer_impl.h"
#include "platform/services/alert.h"

namespace kudra::platform {

using detail::WindowRecord;

namespace {

std::map<std::string, DialogTemplate> g_dialog_templates;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void notify_parent(Window control, unsigned code) {
    WindowRecord* r = detail::record(control);
    if (!r || r->parent == Window::none) return;
    post_message(r->parent, WM_COMMAND, command_wparam(r->id, code), window_lparam(control));
}

unsigned button_kind(const WindowRecord& r) {
    return r.style & BS_TYPEMASK;
}

QListWidget* list_of(WindowRecord& r) {
    return qobject_cast<QListWidget*>(r.native.data());
}

}  // namespace

// ---- the widgets of the built-in classes ----------------------------------------------------

void detail::make_native(WindowRecord& r, const void* create_param) {
    Window h = r.handle;
    QWidget* parent = r.client;
    switch (r.cls->builtin) {
        case Builtin::static_text: {
            auto* label = new QLabel(qstr(r.text), parent);
            unsigned align = r.style & 0x3;
            Qt::Alignment a = Qt::AlignTop;
            a |= align == SS_CENTER  ? Qt::AlignHCenter
                 : align == SS_RIGHT ? Qt::AlignRight
                                     : Qt::AlignLeft;
            label->setAlignment(a);
            label->setAutoFillBackground(true);
            QPalette pal = label->palette();
            Rgb bg = get_sys_color(SysColor::window), fg = get_sys_color(SysColor::window_text);
            pal.setColor(QPalette::Window, QColor(rgb_red(bg), rgb_green(bg), rgb_blue(bg)));
            pal.setColor(QPalette::WindowText, QColor(rgb_red(fg), rgb_green(fg), rgb_blue(fg)));
            label->setPalette(pal);
            label->setTextFormat(Qt::PlainText);
            r.native = label;
            break;
        }
        case Builtin::button: {
            unsigned kind = button_kind(r);
            if (kind == BS_GROUPBOX) {
                r.native = new QGroupBox(qstr(r.text), parent);
                r.native->setAttribute(Qt::WA_TransparentForMouseEvents);
            } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
                auto* box = new QCheckBox(qstr(r.text), parent);
                QObject::connect(box, &QCheckBox::clicked, box, [h, box, kind](bool checked) {
                    // A plain check box changes only when its owner checks it.
                    if (kind == BS_CHECKBOX) {
                        QSignalBlocker block(box);
                        box->setChecked(!checked);
                    }
                    notify_parent(h, BN_CLICKED);
                });
                r.native = box;
            } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
                auto* radio = new QRadioButton(qstr(r.text), parent);
                radio->setAutoExclusive(false);
                QObject::connect(
                    radio, &QRadioButton::clicked, radio, [h, radio, kind](bool checked) {
                        if (kind == BS_RADIOBUTTON) {
                            QSignalBlocker block(radio);
                            radio->setChecked(!checked);
                        } else if (WindowRecord* self = record(h)) {
                            // An automatic radio button clears the others of its parent.
                            for (WindowRecord* o : all_records())
                                if (o->parent == self->parent && o != self &&
                                    o->cls->builtin == Builtin::button &&
                                    button_kind(*o) == BS_AUTORADIOBUTTON)
                                    if (auto* other = qobject_cast<QRadioButton*>(o->native.data()))
                                        other->setChecked(false);
                            radio->setChecked(true);
                        }
                        notify_parent(h, BN_CLICKED);
                    });
                r.native = radio;
            } else {
                auto* button = new QPushButton(qstr(r.text), parent);
                button->setAutoDefault(false);
                button->setDefault(kind == BS_DEFPUSHBUTTON);
                QObject::connect(button, &QPushButton::clicked, button,
                                 [h]() { notify_parent(h, BN_CLICKED); });
                r.native = button;
            }
            break;
        }
        case Builtin::edit: {
            auto* edit = new QLineEdit(qstr(r.text), parent);
            QObject::connect(edit, &QLineEdit::textChanged, edit,
                             [h](const QString&) { notify_parent(h, EN_CHANGE); });
            r.native = edit;
            break;
        }
        case Builtin::listbox: {
            auto* list = new QListWidget(parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            bool notify = (r.style & LBS_NOTIFY) != 0;
            QObject::connect(list, &QListWidget::currentRowChanged, list, [h, notify](int) {
                if (notify) notify_parent(h, LBN_SELCHANGE);
            });
            QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                             [h, notify](QListWidgetItem*) {
                                 if (notify) notify_parent(h, LBN_DBLCLK);
                             });
            r.native = list;
            break;
        }
        case Builtin::mdiclient:
            make_mdi_area(r, create_param);
            break;
        case Builtin::none:
        case Builtin::dialog:
        case Builtin::scrollbar:
            break;
    }
    if (r.native) {
        r.native->setProperty("kudra_window", static_cast<unsigned>(h));
        r.native->setGeometry(0, 0, r.client->width(), r.client->height());
        if (r.style & WS_DISABLED) r.native->setEnabled(false);
    }
}

namespace {

// What every control does with texts, fonts, redrawing and keys.
long control_common(Window w, WindowRecord& r, unsigned msg, std::uintptr_t wparam,
                    std::intptr_t lparam) {
    switch (msg) {
        case WM_SETFONT: {
            const auto* f = reinterpret_cast<const Font*>(wparam);
            r.font = f ? *f : Font{};
            if (r.native) r.native->setFont(detail::qfont(r.font));
            return 0;
        }
        case WM_SETREDRAW:
            r.redraw = wparam != 0;
            if (r.native) r.native->setUpdatesEnabled(r.redraw);
            return 0;
        case WM_PAINT:
            validate_rect(w, nullptr);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            return 0;  // the widget had the key event itself
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

void set_native_text(WindowRecord& r) {
    QString t = detail::qstr(r.text);
    if (auto* label = qobject_cast<QLabel*>(r.native.data()))
        label->setText(t);
    else if (auto* button = qobject_cast<QAbstractButton*>(r.native.data()))
        button->setText(t);
    else if (auto* group = qobject_cast<QGroupBox*>(r.native.data()))
        group->setTitle(t);
}

}  // namespace

long detail::static_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    if (msg == WM_SETTEXT) {
        def_window_proc(w, msg, wparam, lparam);
        set_native_text(*r);
        return 1;
    }
    return control_common(w, *r, msg, wparam, lparam);
}

long detail::button_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    auto* button = qobject_cast<QAbstractButton*>(r->native.data());
    switch (msg) {
        case WM_SETTEXT:
            def_window_proc(w, msg, wparam, lparam);
            set_native_text(*r);
            return 1;
        case BM_GETCHECK:
            return button && button->isCheckable() && button->isChecked() ? 1 : 0;
        case BM_SETCHECK:
            if (button && button->isCheckable()) {
                QSignalBlocker block(button);
                button->setChecked(wparam != 0);
            }
            return 0;
        default:
            return control_common(w, *r, msg, wparam, lparam);
    }
}

long detail::edit_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    auto* edit = qobject_cast<QLineEdit*>(r->native.data());
    switch (msg) {
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lparam);
            if (edit) edit->setText(qstr(text ? text : ""));
            return 1;
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            r->text = edit ? ustr(edit->text()) : std::string();
            return def_window_proc(w, msg, wparam, lparam);
        case EM_LIMITTEXT:
            r->text_limit = static_cast<int>(wparam);
            if (edit) edit->setMaxLength(wparam == 0 ? 32767 : static_cast<int>(wparam));
            return 0;
        default:
            return control_common(w, *r, msg, wparam, lparam);
    }
}

long detail::listbox_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    QListWidget* list = list_of(*r);
    if (!list) return control_common(w, *r, msg, wparam, lparam);
    // Changes made by messages send no notification.
    QSignalBlocker block(list);
    int count = list->count();
    switch (msg) {
        case LB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lparam);
            QString t = qstr(text ? text : "");
            int row = count;
            if (r->style & LBS_SORT) {
                row = 0;
                while (row < count && list->item(row)->text().compare(t, Qt::CaseInsensitive) <= 0)
                    ++row;
            }
            list->insertItem(row, t);
            return row;
        }
        case LB_INSERTSTRING: {
            const char* text = reinterpret_cast<const char*>(lparam);
            int row = static_cast<int>(static_cast<std::intptr_t>(wparam));
            if (row < 0 || row > count) row = count;
            list->insertItem(row, qstr(text ? text : ""));
            return row;
        }
        case LB_DELETESTRING: {
            int row = static_cast<int>(wparam);
            if (row < 0 || row >= count) return LB_ERR;
            delete list->takeItem(row);
            return list->count();
        }
        case LB_RESETCONTENT:
            list->clear();
            return 0;
        case LB_SETCURSEL: {
            int row = static_cast<int>(static_cast<std::intptr_t>(wparam));
            if (row < 0 || row >= count) {
                list->setCurrentRow(-1);
                list->clearSelection();
                return row == -1 ? 0 : LB_ERR;
            }
            list->setCurrentRow(row);
            list->scrollToItem(list->item(row));
            return row;
        }
        case LB_GETCURSEL: {
            QList<QListWidgetItem*> sel = list->selectedItems();
            return sel.isEmpty() ? LB_ERR : list->row(sel.front());
        }
        case LB_GETTEXT: {
            int row = static_cast<int>(wparam);
            auto* buffer = reinterpret_cast<char*>(lparam);
            if (row < 0 || row >= count || !buffer) return LB_ERR;
            std::string t = ustr(list->item(row)->text());
            std::copy(t.begin(), t.end(), buffer);
            buffer[t.size()] = '\0';
            return static_cast<long>(t.size());
        }
        case LB_GETTEXTLEN: {
            int row = static_cast<int>(wparam);
            if (row < 0 || row >= count) return LB_ERR;
            return static_cast<long>(ustr(list->item(row)->text()).size());
        }
        case LB_GETCOUNT:
            return count;
        default:
            return control_common(w, *r, msg, wparam, lparam);
    }
}

long detail::scrollbar_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    return def_window_proc(w, msg, wparam, lparam);
}

// ---- dialogs ---------------------------------------------------------------------------------

void register_dialog_template(const DialogTemplate& t) {
    g_dialog_templates[lower(t.name)] = t;
}

long detail::dialog_window_proc(Window w, unsigned msg, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    if (r->dialog_proc) {
        long handled = r->dialog_proc(w, msg, wparam, lparam);
        if (handled || !record(w)) return handled;
    }
    switch (msg) {
        case WM_CLOSE:
            post_message(w, WM_COMMAND, make_wparam(IDCANCEL, 0), 0);
            return 0;
        case WM_INITDIALOG:
            return 1;
        default:
            return def_window_proc(w, msg, wparam, lparam);
    }
}

namespace {

// The dialog font's average character width and height: four horizontal and eight
// vertical dialog units.
struct DialogUnits {
    int x = 8, y = 16;
};

DialogUnits dialog_base() {
    QFontMetrics fm(QApplication::font());
    return {std::max(1, fm.averageCharWidth()), std::max(1, fm.height())};
}

int dlu_x(int v, const DialogUnits& b) {
    return v * b.x / 4;
}
int dlu_y(int v, const DialogUnits& b) {
    return v * b.y / 8;
}

Window make_dialog(const std::string& name, Window owner, DialogProc proc, std::intptr_t param) {
    auto it = g_dialog_templates.find(lower(name));
    if (it == g_dialog_templates.end()) return Window::none;
    const DialogTemplate& t = it->second;
    DialogUnits base = dialog_base();
    Window dlg =
        create_window("kudra_dialog", t.caption, (t.style | WS_POPUP | WS_CAPTION) & ~WS_VISIBLE,
                      dlu_x(t.x, base), dlu_y(t.y, base), dlu_x(t.cx, base), dlu_y(t.cy, base),
                      owner, 0, Menu::none, nullptr);
    WindowRecord* r = detail::record(dlg);
    if (!r) return Window::none;
    if (auto* host = r->host.data()) host->setFixedSize(dlu_x(t.cx, base), dlu_y(t.cy, base));
    for (const ControlTemplate& c : t.controls) {
        Window ctl = create_window(c.class_name, c.text, c.style | WS_CHILD, dlu_x(c.x, base),
                                   dlu_y(c.y, base), dlu_x(c.cx, base), dlu_y(c.cy, base), dlg,
                                   c.id, Menu::none, nullptr);
        if (ctl == Window::none) {
            destroy_window(dlg);
            return Window::none;
        }
    }
    r = detail::record(dlg);
    if (!r) return Window::none;
    r->dialog_proc = proc;
    long focus_default = send_message(dlg, WM_INITDIALOG, 0, param);
    if (!is_window(dlg)) return Window::none;
    if (focus_default) {
        for (detail::WindowRecord* c : detail::all_records())
            if (c->parent == dlg && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) &&
                !(c->style & WS_DISABLED)) {
                set_focus(c->handle);
                break;
            }
    }
    return dlg;
}

// The id of the dialog's default push button (IDOK when there is none).
int default_button(Window dlg) {
    for (WindowRecord* c : detail::all_records())
        if (c->parent == dlg && c->cls->builtin == detail::Builtin::button &&
            button_kind(*c) == BS_DEFPUSHBUTTON)
            return c->id;
    return IDOK;
}

bool belongs_to(Window w, Window dlg) {
    for (Window cur = w; cur != Window::none; cur = get_parent(cur))
        if (cur == dlg) return true;
    return false;
}

}  // namespace

Window create_dialog(const std::string& template_name, Window owner, DialogProc proc,
                     std::intptr_t param) {
    auto it = g_dialog_templates.find(lower(template_name));
    if (it == g_dialog_templates.end()) return Window::none;
    bool visible = (it->second.style & WS_VISIBLE) != 0;
    Window dlg = make_dialog(template_name, owner, proc, param);
    if (dlg != Window::none && visible) show_window(dlg, SW_SHOW);
    return dlg;
}

int dialog_box(const std::string& template_name, Window owner, DialogProc proc,
               std::intptr_t param) {
    Window dlg = make_dialog(template_name, owner, proc, param);
    if (dlg == Window::none) return -1;
    bool owner_was_enabled = is_window(owner) && is_window_enabled(owner);
    if (owner_was_enabled) enable_window(owner, false);
    WindowRecord* r = detail::record(dlg);
    if (r && !r->dialog_done) show_window(dlg, SW_SHOW);
    int result = 0;
    for (;;) {
        r = detail::record(dlg);
        if (!r) break;
        if (r->dialog_done) {
            result = r->dialog_result;
            break;
        }
        Msg msg;
        if (!get_message(msg)) {
            // The application is ending: the quit goes on to the outer loop.
            post_quit_message(static_cast<int>(msg.wparam));
            break;
        }
        if (!is_dialog_message(dlg, msg)) {
            translate_message(msg);
            dispatch_message(msg);
        }
    }
    if (owner_was_enabled && is_window(owner)) enable_window(owner, true);
    if (is_window(dlg)) destroy_window(dlg);
    return result;
}

bool end_dialog(Window dialog, int result) {
    WindowRecord* r = detail::record(dialog);
    if (!r || r->cls->builtin != detail::Builtin::dialog) return false;
    r->dialog_done = true;
    r->dialog_result = result;
    if (r->host) r->host->hide();
    return true;
}

bool is_dialog_message(Window dialog, const Msg& msg) {
    if (!is_window(dialog) || msg.window == Window::none || !belongs_to(msg.window, dialog))
        return false;
    if (msg.message == WM_KEYDOWN && !(msg.keys & (MK_CONTROL | KEYS_ALT))) {
        int vk = static_cast<int>(msg.wparam);
        if (vk == VK_RETURN) {
            post_message(dialog, WM_COMMAND, make_wparam(default_button(dialog), BN_CLICKED), 0);
            return true;
        }
        if (vk == VK_ESCAPE) {
            post_message(dialog, WM_COMMAND, make_wparam(IDCANCEL, BN_CLICKED), 0);
            return true;
        }
    }
    translate_message(msg);
    dispatch_message(msg);
    return true;
}

bool set_dlg_item_text(Window dialog, int id, const std::string& text) {
    return set_window_text(get_dlg_item(dialog, id), text);
}

std::string get_dlg_item_text(Window dialog, int id) {
    return get_window_text(get_dlg_item(dialog, id));
}

bool set_dlg_item_int(Window dialog, int id, int value, bool is_signed) {
    std::string text =
        is_signed ? std::to_string(value) : std::to_string(static_cast<unsigned>(value));
    return set_dlg_item_text(dialog, id, text);
}

int get_dlg_item_int(Window dialog, int id, bool* ok, bool is_signed) {
    std::string text = get_dlg_item_text(dialog, id);
    if (ok) *ok = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        if (negative && !is_signed) return 0;
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(UINT_MAX)) return 0;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;
    if (negative) v = -v;
    if (is_signed && (v < INT_MIN || v > INT_MAX)) return 0;
    if (ok) *ok = true;
    return static_cast<int>(v);
}

bool check_dlg_button(Window dialog, int id, bool checked) {
    Window b = get_dlg_item(dialog, id);
    if (!is_window(b)) return false;
    send_message(b, BM_SETCHECK, checked ? 1 : 0);
    return true;
}

bool is_dlg_button_checked(Window dialog, int id) {
    return send_message(get_dlg_item(dialog, id), BM_GETCHECK) != 0;
}

bool check_radio_button(Window dialog, int first, int last, int id) {
    for (int i = first; i <= last; ++i) check_dlg_button(dialog, i, i == id);
    return is_window(get_dlg_item(dialog, id));
}

long send_dlg_item_message(Window dialog, int id, unsigned msg, std::uintptr_t wparam,
                           std::intptr_t lparam) {
    return send_message(get_dlg_item(dialog, id), msg, wparam, lparam);
}

// ---- message boxes ---------------------------------------------------------------------------

int message_box(Window, const std::string& text, const std::string& caption, unsigned style) {
    return show_alert(style, caption.c_str(), text.c_str());
}

}  // namespace kudra::platform
