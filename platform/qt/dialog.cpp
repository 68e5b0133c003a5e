// Controls, dialogs and message boxes of the windowing layer.
//
// Organisation: colors and groups of the controls; the Qt widgets of the built-in classes
// (made by make_native) and their procedures; dialog templates, the dialog class, keyboard
// navigation and the modal loop; the small by-id operations; message boxes.
//
// A control is a child window whose client widget holds the Qt widget of its class.  The
// control's outer widget paints the face color (or, for group boxes and static frames, only
// an outline), its client widget paints nothing, and the Qt widget is given the palette of
// the system colors and fills its own background, so that what a control shows does not
// depend on the style or theme Qt picks.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>

#include "platform/qt/layer_impl.h"
#include "platform/services/alert.h"
#include "platform/services/text.h"

namespace kudra::platform {

using detail::WindowRecord;

namespace {

std::map<std::string, DialogTemplate> g_dialog_templates;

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

// Whether the list box's lines hold texts (every list but an owner-drawn one without
// LBS_HASSTRINGS).
bool holds_strings(const WindowRecord& r) {
    return !(r.style & LBS_OWNERDRAWFIXED) || (r.style & LBS_HASSTRINGS);
}

unsigned static_kind(const WindowRecord& r) {
    return r.style & SS_TYPEMASK;
}

bool is_static_shape(const WindowRecord& r) {
    unsigned k = static_kind(r);
    return r.cls->builtin == detail::Builtin::static_text && k >= SS_BLACKRECT &&
           k <= SS_WHITEFRAME;
}

QColor qcolor_of(SysColor c) {
    Rgb v = get_sys_color(c);
    return QColor(rgb_red(v), rgb_green(v), rgb_blue(v));
}

// The color of a static rectangle or frame.
QColor shape_color(unsigned kind) {
    switch (kind) {
        case SS_BLACKRECT:
        case SS_BLACKFRAME:
            return qcolor_of(SysColor::window_frame);
        case SS_GRAYRECT:
        case SS_GRAYFRAME:
            return qcolor_of(SysColor::gray_text);
        default:
            return qcolor_of(SysColor::window);
    }
}

bool is_radio(const WindowRecord& r) {
    unsigned k = button_kind(r);
    return r.cls->builtin == detail::Builtin::button &&
           (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON);
}

// The child windows of the dialog in creation (template) order.
std::vector<WindowRecord*> controls_of(Window dialog) {
    std::vector<WindowRecord*> out;
    for (WindowRecord* c : detail::all_records())
        if (c->parent == dialog && !c->top_level) out.push_back(c);
    return out;
}

// The group that holds control: from the nearest control at or before it with WS_GROUP
// (or the first control) to the control before the next one with WS_GROUP.
std::vector<WindowRecord*> group_of(const WindowRecord& control) {
    std::vector<WindowRecord*> all = controls_of(control.parent);
    auto self = std::find(all.begin(), all.end(), &control);
    if (self == all.end()) return {};
    auto first = self;
    while (first != all.begin() && !((*first)->style & WS_GROUP)) --first;
    auto last = self + 1;
    while (last != all.end() && !((*last)->style & WS_GROUP)) ++last;
    return {first, last};
}

bool can_take_focus(const WindowRecord& c) {
    return c.host && c.host->isVisibleTo(c.host->window()) && !(c.style & WS_DISABLED) &&
           c.cls->builtin != detail::Builtin::static_text &&
           !(c.cls->builtin == detail::Builtin::button && button_kind(c) == BS_GROUPBOX);
}

// Chooses an automatic radio button: checks it and clears the other automatic radio
// buttons of its group.
void choose_radio(WindowRecord& chosen) {
    for (WindowRecord* o : group_of(chosen))
        if (o != &chosen && is_radio(*o) && button_kind(*o) == BS_AUTORADIOBUTTON)
            if (auto* other = qobject_cast<QRadioButton*>(o->native.data())) {
                QSignalBlocker block(other);
                other->setChecked(false);
            }
    if (auto* radio = qobject_cast<QRadioButton*>(chosen.native.data())) {
        QSignalBlocker block(radio);
        radio->setChecked(true);
    }
}

// Multi-line text as the procedures see it (CR LF) and as Qt holds it (LF).
std::string with_crlf(const QString& text) {
    std::string in = detail::ustr(text), out;
    out.reserve(in.size());
    for (char c : in) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
QString without_cr(const char* text) {
    std::string in = text ? text : "", out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += '\n';
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else {
            out += in[i];
        }
    }
    return detail::qstr(out);
}

constexpr int kItemDataRole = Qt::UserRole + 1;

// The lines of an owner-drawn list box, drawn by the list's parent.
class OwnerDrawDelegate final : public QStyledItemDelegate {
  public:
    OwnerDrawDelegate(Window list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        if (height_ < 0) {
            WindowRecord* r = detail::record(list_);
            MeasureItem m;
            m.control_id = r ? r->id : 0;
            m.height = option.fontMetrics.height();
            if (r && r->parent != Window::none)
                send_message(r->parent, WM_MEASUREITEM, static_cast<std::uintptr_t>(m.control_id),
                             reinterpret_cast<std::intptr_t>(&m));
            height_ = std::max(1, m.height);
        }
        return {option.rect.width(), height_};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        WindowRecord* r = detail::record(list_);
        if (!r || r->parent == Window::none || option.rect.isEmpty()) return;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        bool selected = option.state & QStyle::State_Selected;
        image.fill(qcolor_of(selected ? SysColor::highlight : SysColor::window));
        DrawItem item;
        item.control_id = r->id;
        item.control = list_;
        item.item = index.row();
        item.state = (selected ? ODS_SELECTED : 0) |
                     (option.state & QStyle::State_HasFocus ? ODS_FOCUS : 0) |
                     (option.state & QStyle::State_Enabled ? 0 : ODS_DISABLED);
        item.rect = {0, 0, image.width(), image.height()};
        item.item_data = index.data(kItemDataRole).value<qlonglong>();
        {
            std::unique_ptr<DrawContext> dc = detail::make_image_context(&image);
            item.dc = dc.get();
            send_message(r->parent, WM_DRAWITEM, static_cast<std::uintptr_t>(r->id),
                         reinterpret_cast<std::intptr_t>(&item));
        }
        painter->drawImage(option.rect.topLeft(), image);
    }

  private:
    Window list_;
    mutable int height_ = -1;
};

}  // namespace

// ---- colors and outlines of the controls ---------------------------------------------------

bool detail::is_control(const WindowRecord& r) {
    switch (r.cls->builtin) {
        case Builtin::static_text:
        case Builtin::button:
        case Builtin::edit:
        case Builtin::listbox:
        case Builtin::scrollbar:
            return true;
        default:
            return false;
    }
}

bool detail::is_transparent_control(const WindowRecord& r) {
    if (r.cls->builtin == Builtin::button) return button_kind(r) == BS_GROUPBOX;
    unsigned k = static_kind(r);
    return r.cls->builtin == Builtin::static_text && k >= SS_BLACKFRAME && k <= SS_WHITEFRAME;
}

void detail::paint_control_outer(const WindowRecord& r, QPainter& p, const QRect& area) {
    const QRect box(0, 0, area.width(), area.height());
    if (is_static_shape(r)) {
        QColor c = shape_color(static_kind(r));
        if (is_transparent_control(r)) {
            p.setPen(c);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, 0, -1, -1));
        } else {
            p.fillRect(box, c);
        }
        return;
    }
    if (!is_transparent_control(r)) p.fillRect(box, qcolor_of(SysColor::button_face));
    if (r.style & WS_BORDER) {
        p.setPen(qcolor_of(SysColor::window_frame));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

QPalette detail::control_palette() {
    QPalette pal(qcolor_of(SysColor::button_face));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        QColor text = qcolor_of(off ? SysColor::gray_text : SysColor::button_text);
        pal.setColor(g, QPalette::Window, qcolor_of(SysColor::button_face));
        pal.setColor(g, QPalette::Button, qcolor_of(SysColor::button_face));
        pal.setColor(g, QPalette::WindowText, text);
        pal.setColor(g, QPalette::ButtonText, text);
        pal.setColor(g, QPalette::Base, qcolor_of(SysColor::window));
        pal.setColor(g, QPalette::AlternateBase, qcolor_of(SysColor::window));
        pal.setColor(g, QPalette::Text,
                     qcolor_of(off ? SysColor::gray_text : SysColor::window_text));
        pal.setColor(g, QPalette::PlaceholderText, qcolor_of(SysColor::gray_text));
        pal.setColor(g, QPalette::Highlight, qcolor_of(SysColor::highlight));
        pal.setColor(g, QPalette::HighlightedText, qcolor_of(SysColor::highlight_text));
        pal.setColor(g, QPalette::ToolTipBase, qcolor_of(SysColor::window));
        pal.setColor(g, QPalette::ToolTipText, qcolor_of(SysColor::window_text));
    }
    return pal;
}

// ---- the widgets of the built-in classes ----------------------------------------------------

void detail::make_native(WindowRecord& r, const void* create_param) {
    Window h = r.handle;
    QWidget* parent = r.client;
    switch (r.cls->builtin) {
        case Builtin::static_text: {
            unsigned kind = static_kind(r);
            if (is_static_shape(r)) break;  // the outer widget draws it
            auto* label = new QLabel(parent);
            if (kind == SS_ICON) {
                label->setPixmap(QPixmap::fromImage(icon_image(load_icon(r.text))));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            } else {
                label->setText(qstr(r.text));
                Qt::Alignment a = Qt::AlignTop;
                a |= kind == SS_CENTER  ? Qt::AlignHCenter
                     : kind == SS_RIGHT ? Qt::AlignRight
                                        : Qt::AlignLeft;
                label->setAlignment(a);
                label->setTextFormat(Qt::PlainText);
            }
            r.native = label;
            break;
        }
        case Builtin::button: {
            unsigned kind = button_kind(r);
            if (kind == BS_GROUPBOX) {
                r.native = new QGroupBox(qstr(r.text), parent);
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
                QObject::connect(radio, &QRadioButton::clicked, radio,
                                 [h, radio, kind](bool checked) {
                                     if (kind == BS_RADIOBUTTON) {
                                         QSignalBlocker block(radio);
                                         radio->setChecked(!checked);
                                     } else if (WindowRecord* self = record(h)) {
                                         choose_radio(*self);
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
            if (r.style & ES_MULTILINE) {
                auto* edit = new QPlainTextEdit(without_cr(r.text.c_str()), parent);
                edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy((r.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                edit->setReadOnly(r.style & ES_READONLY);
                edit->setTabChangesFocus(true);
                edit->setFrameShape(QFrame::NoFrame);
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [h, edit]() {
                    WindowRecord* self = record(h);
                    if (self && self->text_limit > 0 &&
                        edit->document()->characterCount() - 1 > self->text_limit) {
                        QSignalBlocker block(edit);
                        QString t = edit->toPlainText().left(self->text_limit);
                        edit->setPlainText(t);
                        edit->moveCursor(QTextCursor::End);
                    }
                    notify_parent(h, EN_CHANGE);
                });
                r.native = edit;
            } else {
                auto* edit = new QLineEdit(qstr(r.text), parent);
                edit->setReadOnly(r.style & ES_READONLY);
                edit->setFrame(false);
                QObject::connect(edit, &QLineEdit::textChanged, edit,
                                 [h](const QString&) { notify_parent(h, EN_CHANGE); });
                r.native = edit;
            }
            break;
        }
        case Builtin::listbox: {
            auto* list = new QListWidget(parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            list->setFrameShape(QFrame::NoFrame);
            // One vertical scroll bar, the list's own, and only with WS_VSCROLL.
            list->setVerticalScrollBarPolicy((r.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
            list->setHorizontalScrollBarPolicy((r.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
            if (r.style & LBS_OWNERDRAWFIXED) list->setItemDelegate(new OwnerDrawDelegate(h, list));
            bool notify = (r.style & LBS_NOTIFY) != 0;
            // The selection, not the current line: a list that gets the focus moves its
            // current line without selecting anything.
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [h, notify]() {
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
    if (is_control(r)) {
        // The outer widget paints the face; the client widget lets it show.
        r.client->setAttribute(Qt::WA_OpaquePaintEvent, false);
        r.client->setAutoFillBackground(false);
        const bool inert = r.cls->builtin == Builtin::static_text || is_transparent_control(r);
        if (inert) r.outer->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A group box lies behind the controls it frames.
        if (is_transparent_control(r) && r.cls->builtin == Builtin::button) r.outer->lower();
    }
    if (r.native) {
        r.native->setProperty("kudra_window", static_cast<unsigned>(h));
        if (is_control(r)) {
            r.native->setPalette(control_palette());
            r.native->setAutoFillBackground(!is_transparent_control(r));
        }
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
    if (auto* label = qobject_cast<QLabel*>(r.native.data()); label && static_kind(r) == SS_ICON)
        label->setPixmap(QPixmap::fromImage(detail::icon_image(load_icon(r.text))));
    else if (label)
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
    auto* lines = qobject_cast<QPlainTextEdit*>(r->native.data());
    switch (msg) {
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lparam);
            if (edit) edit->setText(qstr(text ? text : ""));
            if (lines) lines->setPlainText(without_cr(text));
            return 1;
        }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            r->text = edit ? ustr(edit->text()) : lines ? with_crlf(lines->toPlainText()) : "";
            return def_window_proc(w, msg, wparam, lparam);
        case EM_LIMITTEXT:
            r->text_limit = static_cast<int>(wparam);
            if (edit) edit->setMaxLength(wparam == 0 ? 32767 : static_cast<int>(wparam));
            return 0;
        case EM_SETSEL:
            if (edit) {
                const int n = static_cast<int>(edit->text().size());
                const int from = std::clamp(static_cast<int>(wparam), 0, n);
                const int to = lparam < 0 ? n : std::clamp(static_cast<int>(lparam), from, n);
                edit->setSelection(from, to - from);
            }
            return 0;
        default:
            return control_common(w, *r, msg, wparam, lparam);
    }
}

namespace {
// Lines appended while a list box's redrawing is off, put into it in one go when the list
// box is next asked anything (a rebuilt list of thousands of lines is filled at once).
std::map<Window, QStringList> g_pending_lines;
}  // namespace

long detail::listbox_proc(Window w, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    WindowRecord* r = record(w);
    if (!r) return 0;
    QListWidget* list = list_of(*r);
    if (!list) return control_common(w, *r, msg, wparam, lparam);
    // Changes made by messages send no notification; the user's keys and clicks, handed
    // on to the list here, do.
    const bool input = (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || is_mouse_message(msg);
    QSignalBlocker block(input ? nullptr : list);
    auto pending = g_pending_lines.find(w);
    if (msg == LB_ADDSTRING && !r->redraw && holds_strings(*r) && !(r->style & LBS_SORT)) {
        const char* text = reinterpret_cast<const char*>(lparam);
        QStringList& lines =
            pending != g_pending_lines.end() ? pending->second : g_pending_lines[w];
        lines.append(qstr(text ? text : ""));
        return list->count() + static_cast<long>(lines.size()) - 1;
    }
    if (pending != g_pending_lines.end()) {
        list->addItems(pending->second);
        g_pending_lines.erase(pending);
    }
    if (msg == WM_DESTROY) g_pending_lines.erase(w);
    int count = list->count();
    switch (msg) {
        case LB_ADDSTRING: {
            if (!holds_strings(*r)) {
                // An owner-drawn list without strings keeps lparam as the line's data.
                auto* item = new QListWidgetItem();
                item->setData(kItemDataRole, static_cast<qlonglong>(lparam));
                list->insertItem(count, item);
                return count;
            }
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
        case LB_GETITEMDATA: {
            int row = static_cast<int>(wparam);
            if (row < 0 || row >= count) return LB_ERR;
            return static_cast<long>(list->item(row)->data(kItemDataRole).value<qlonglong>());
        }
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
    // A dialog without a sizing frame keeps its size; move_window still sets it.
    if (auto* host = r->host.data(); host && !(t.style & WS_THICKFRAME))
        host->setFixedSize(dlu_x(t.cx, base), dlu_y(t.cy, base));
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

namespace {
std::function<bool(Window)> g_modal_hook;
}  // namespace

void set_modal_hook(std::function<bool(Window)> hook) {
    g_modal_hook = std::move(hook);
}

bool detail::run_modal_hook(Window dialog) {
    return g_modal_hook && g_modal_hook(dialog);
}

int find_dialog_button(Window dialog, const std::string& text) {
    for (WindowRecord* c : detail::all_records()) {
        if (c->parent != dialog || c->cls->builtin != detail::Builtin::button) continue;
        const unsigned kind = button_kind(*c);
        if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) continue;
        std::string t = c->text;
        t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
        if (t == text) return c->id;
    }
    return 0;
}

int dialog_box(const std::string& template_name, Window owner, DialogProc proc,
               std::intptr_t param) {
    Window dlg = make_dialog(template_name, owner, proc, param);
    if (dlg == Window::none) return -1;
    bool owner_was_enabled = is_window(owner) && is_window_enabled(owner);
    if (owner_was_enabled) enable_window(owner, false);
    WindowRecord* r = detail::record(dlg);
    if (r && !r->dialog_done) {
        show_window(dlg, SW_SHOW);
        if (detail::run_modal_hook(dlg))
            post_message(dlg, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED), 0);
    }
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

namespace {

// The child of the dialog that is window or holds it; nullptr when there is none.
WindowRecord* control_holding(Window dialog, Window window) {
    for (Window cur = window; cur != Window::none; cur = get_parent(cur)) {
        WindowRecord* r = detail::record(cur);
        if (r && r->parent == dialog && !r->top_level) return r;
    }
    return nullptr;
}

// Tab and Shift+Tab: the next (previous) control with WS_TABSTOP that can take the focus,
// from the control from on; a radio group is entered at its checked button.
WindowRecord* next_tab_stop(Window dialog, WindowRecord* from, bool backwards) {
    std::vector<WindowRecord*> all = controls_of(dialog);
    if (all.empty()) return nullptr;
    const int n = static_cast<int>(all.size());
    int at = static_cast<int>(std::find(all.begin(), all.end(), from) - all.begin());
    if (at == n) at = backwards ? 0 : n - 1;
    // Leaving a group always starts from its tab stop, so that the radio button that has
    // the focus does not count as a stop of its own.
    std::vector<WindowRecord*> group = from ? group_of(*from) : std::vector<WindowRecord*>{};
    for (int step = 1; step <= n; ++step) {
        WindowRecord* c =
            all[static_cast<std::size_t>(((at + (backwards ? -step : step)) % n + n) % n)];
        if (!(c->style & WS_TABSTOP) || !can_take_focus(*c)) continue;
        if (std::find(group.begin(), group.end(), c) != group.end() && c != from && is_radio(*c))
            continue;
        if (is_radio(*c))
            for (WindowRecord* o : group_of(*c))
                if (is_radio(*o) && can_take_focus(*o) && send_message(o->handle, BM_GETCHECK))
                    return o;
        return c;
    }
    return nullptr;
}

// The arrow keys within a group: the next (previous) control of from's group that can take
// the focus, wrapping around.
WindowRecord* next_in_group(WindowRecord& from, bool backwards) {
    std::vector<WindowRecord*> group = group_of(from);
    const int n = static_cast<int>(group.size());
    int at = static_cast<int>(std::find(group.begin(), group.end(), &from) - group.begin());
    for (int step = 1; step < n; ++step) {
        WindowRecord* c =
            group[static_cast<std::size_t>(((at + (backwards ? -step : step)) % n + n) % n)];
        if (can_take_focus(*c)) return c;
    }
    return nullptr;
}

// The keys the dialog takes for itself; true when the key was one of them.
bool navigate(Window dialog, const Msg& msg) {
    const KeyParams key = key_params(msg.wparam, msg.lparam);
    WindowRecord* from = control_holding(dialog, msg.window);
    switch (key.key) {
        case VK_RETURN:
            post_message(dialog, WM_COMMAND, command_wparam(default_button(dialog), BN_CLICKED), 0);
            return true;
        case VK_ESCAPE:
            post_message(dialog, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED), 0);
            return true;
        case VK_TAB:
            if (WindowRecord* to = next_tab_stop(dialog, from, (msg.keys & MK_SHIFT) != 0))
                set_focus(to->handle);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (!from || from->cls->builtin != detail::Builtin::button) return false;
            WindowRecord* to = next_in_group(*from, key.key == VK_LEFT || key.key == VK_UP);
            if (!to) return true;
            Window target = to->handle;
            set_focus(target);
            if (is_radio(*to) && button_kind(*to) == BS_AUTORADIOBUTTON) {
                choose_radio(*to);
                notify_parent(target, BN_CLICKED);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool is_dialog_message(Window dialog, const Msg& msg) {
    if (!is_window(dialog) || msg.window == Window::none || !belongs_to(msg.window, dialog))
        return false;
    if (msg.message == WM_KEYDOWN && !(msg.keys & (MK_CONTROL | KEYS_ALT)) && navigate(dialog, msg))
        return true;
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
