// The file chooser of the windowing layer.
//
//   Chooser            the dialog: the line-length field, OK's checks
//   run_file_dialog    the request into the dialog and back; the hook
#include "platform/qt/filedlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cassert>

#include "platform/qt/layer_impl.h"

namespace kudra::platform {

namespace {

std::function<std::optional<FileDialogResult>(const FileDialogRequest&)> g_hook;

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string ss(const QString& s) {
    return s.toUtf8().toStdString();
}

QString filter_text(const FileType& type) {
    return qs(type.label) + " (" + qs(type.patterns) + ")";
}

// The dialog with the caller's checks on OK: the line length first, then the name.  A
// directory, a pattern or a name the dialog itself refuses go to the dialog's own OK
// (which moves into the directory or lists the pattern).
class Chooser : public QFileDialog {
  public:
    Chooser(QWidget* parent, const FileDialogRequest& request)
        : QFileDialog(parent), request_(request) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        setWindowTitle(qs(request.caption));
        if (!request.accept_text.empty())
            setLabelText(QFileDialog::Accept, qs(request.accept_text));
        setDirectory(request.directory.empty() ? QDir::currentPath() : qs(request.directory));
        QStringList filters;
        for (const platform::FileType& type : request.types) filters << filter_text(type);
        setNameFilters(filters);
        if (!request.types_label.empty())
            setLabelText(QFileDialog::FileType, qs(request.types_label));
        if (request.selected_type >= 0 && request.selected_type < filters.size())
            selectNameFilter(filters[request.selected_type]);
        if (!request.line_length_label.empty()) {
            auto* grid = qobject_cast<QGridLayout*>(layout());
            assert(grid && "the widget form of the file dialog lays out on a grid");
            line_length_ = new QLineEdit(qs(request.line_length_text), this);
            line_length_->setObjectName("line_length");
            line_length_->setMaxLength(3);
            line_length_->setMaximumWidth(line_length_->fontMetrics().horizontalAdvance("0") * 8);
            auto* label = new QLabel(qs(request.line_length_label), this);  // "&" marks its key
            label->setBuddy(line_length_);
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(line_length_, row, 1, Qt::AlignLeft);
            line_length_label_ = label;
            // The type list is the dialog's own combo box: its current entry, however it
            // changed (mouse, keys, selectNameFilter), decides.
            if (auto* types = findChild<QComboBox*>("fileTypeCombo"))
                connect(types, &QComboBox::currentIndexChanged, this, [this] { type_chosen(); });
            connect(this, &QFileDialog::filterSelected, this, [this] { type_chosen(); });
            type_chosen();
        }
    }

    std::string path;

    int selected_type() const {
        const int i = nameFilters().indexOf(selectedNameFilter());
        return i < 0 ? request_.selected_type : i;
    }
    std::string line_length_text() const {
        return line_length_ ? ss(line_length_->text().trimmed()) : std::string();
    }

    void accept() override {
        if (line_length_ && line_length_->isEnabled() && request_.line_length_ok &&
            !request_.line_length_ok(line_length_text())) {
            QApplication::beep();
            line_length_->setFocus();
            line_length_->selectAll();
            return;
        }
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) return QFileDialog::accept();
        const QString typed = chosen.front();
        if (typed.contains('*') || typed.contains('?') || QFileInfo(typed).isDir())
            return QFileDialog::accept();
        const std::string plain = ss(typed);
        if (request_.save) {
            const std::string named = with_default_extension(plain, default_extension());
            const QFileInfo info(qs(named));
            if (!info.absoluteDir().exists() || info.isDir()) {
                QApplication::beep();
                return;
            }
            path = named;
        } else {
            // As typed, else with the default extension; neither: the dialog stays.
            if (QFileInfo(typed).isFile()) {
                path = plain;
            } else if (QFileInfo(qs(plain + request_.default_extension)).isFile()) {
                path = plain + request_.default_extension;
            } else {
                QApplication::beep();
                return;
            }
        }
        QDir::setCurrent(directory().absolutePath());
        QDialog::accept();
    }

  private:
    const platform::FileType* chosen_type() const {
        const int i = selected_type();
        return i >= 0 && i < static_cast<int>(request_.types.size()) ? &request_.types[i] : nullptr;
    }
    std::string default_extension() const {
        const platform::FileType* type = chosen_type();
        return type && !type->extension.empty() ? type->extension : request_.default_extension;
    }
    // The line-length field follows the chosen type.
    void type_chosen() {
        const platform::FileType* type = chosen_type();
        const bool applies = !type || type->line_length;
        line_length_->setEnabled(applies);
        line_length_label_->setEnabled(applies);
    }

    const FileDialogRequest& request_;
    QLineEdit* line_length_ = nullptr;
    QLabel* line_length_label_ = nullptr;
};

QWidget* owner_widget(Window owner) {
    detail::WindowRecord* r = detail::record(owner);
    QWidget* w = r ? r->host.data() : nullptr;
    while (w && !w->isWindow()) w = w->parentWidget();
    return w;
}

}  // namespace

std::string with_default_extension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', last) != std::string::npos) return path;
    return path + extension;
}

std::optional<FileDialogResult> run_file_dialog(Window owner, const FileDialogRequest& request) {
    assert(!request.types.empty());
    if (g_hook) return g_hook(request);
    if (!qApp) return std::nullopt;
    // The dialog is a window of its own, not a child of the owner's widgets: keys inside
    // it are Qt's, never the layer's messages for the owner.  It stands over the owner.
    Chooser dialog(nullptr, request);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (QWidget* over = owner_widget(owner)) {
        dialog.adjustSize();
        QRect area = dialog.frameGeometry();
        area.moveCenter(over->frameGeometry().center());
        dialog.move(area.topLeft());
    }
    // A run without a person at the keyboard may look at the dialog and close it.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (detail::run_modal_hook(Window::none)) dialog.reject();
    });
    if (dialog.exec() != QDialog::Accepted || dialog.path.empty()) return std::nullopt;
    return FileDialogResult{dialog.path, dialog.selected_type(), dialog.line_length_text()};
}

void set_file_dialog_hook(
    std::function<std::optional<FileDialogResult>(const FileDialogRequest&)> hook) {
    g_hook = std::move(hook);
}

}  // namespace kudra::platform
