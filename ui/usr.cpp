// Message boxes of the file commands.
#include "ui/usr.h"

#include "core/strtab.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "ui/filecmds.h"
#include "ui/startup.h"

namespace kudra {

std::string usr_format(const char* format, const char* arg) {
    std::string out;
    if (!format) return out;
    const char* value = arg ? arg : "";
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += value;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void USR_SHOWERROR(platform::Window owner, int number, const char* file_name, unsigned style) {
    char text[kUsrErrorTextMax + 1];
    if (load_string(number, text, sizeof text) <= 0) return;
    std::string message = usr_format(text, file_name);
    platform::message_beep();
    platform::message_box(owner, message, SZAPPNAME, style);
}

int USR_QUERYSAVE(platform::Window owner) {
    std::string text =
        usr_format("Save changes to '%s' ?", SZFILENAME.empty() ? "untitled" : SZFILENAME.c_str());
    return platform::message_box(owner, text, SZAPPNAME,
                                 platform::BOX_YESNOCANCEL | platform::BOX_ICONQUESTION);
}

int USR_QUERYREPLACE(platform::Window owner, const char* file_name) {
    std::string text = usr_format("Replace existing file '%s'?", file_name);
    return platform::message_box(owner, text, SZAPPNAME,
                                 platform::BOX_YESNO | platform::BOX_ICONQUESTION);
}

}  // namespace kudra
