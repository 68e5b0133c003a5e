// The clipboard of the windowing layer: plain text, CR LF line ends.
#include "platform/qt/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kudra::platform {

namespace {

bool g_refusing = false;

// Every line end (LF, CR, CR LF) as CR LF.
std::string crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool set_clipboard_text(const std::string& text) {
    if (!qApp || g_refusing) return false;
    std::string t = crlf(text);
    const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(q);
    // The put is done only when the clipboard gives the text back.
    return clipboard->text() == q;
}

void set_clipboard_refusing(bool refusing) {
    g_refusing = refusing;
}

std::optional<std::string> get_clipboard_text() {
    if (!clipboard_has_text()) return std::nullopt;
    QByteArray bytes = QGuiApplication::clipboard()->text().toUtf8();
    return crlf(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool clipboard_has_text() {
    if (!qApp) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

}  // namespace kudra::platform
