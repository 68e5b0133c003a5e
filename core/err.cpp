// Error reporting and alerts.
//
// The handler table holds at most 15 entries (name copy, procedure), newest last.  A report
// walks a snapshot of the table newest first, so a handler that adds or removes handlers
// while it runs does not disturb the walk.  Alerts go to the platform's alert sink.
#include "core/err.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/strutil.h"
#include "platform/services/alert.h"

namespace kudra {

std::int16_t NERRNO = 0;

namespace {

struct HandlerEntry {
    char* name = nullptr;  // near copy
    ErrHandler handler = nullptr;
};

HandlerEntry g_handlers[limits::kMaxErrorHandlers];
int g_handler_count = 0;

unsigned flags_for(Report kind) {
    switch (kind) {
        case Report::warning:
            return ALERT_BEEP | platform::BOX_ICONEXCLAMATION;  // 0x4030
        case Report::fatal:
            return ALERT_BEEP | platform::BOX_ICONSTOP;  // 0x4010
        default:
            return 0;
    }
}

}  // namespace

void ERRSTRING(Report kind, int code, const char* text) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s: code %d", kErrorCaptionName,
                  static_cast<int>(static_cast<std::int16_t>(code)));
    HandlerEntry snapshot[limits::kMaxErrorHandlers];
    int n = g_handler_count;
    std::memcpy(snapshot, g_handlers, sizeof snapshot);
    for (int i = n - 1; i >= 0; --i) {
        if (snapshot[i].handler && snapshot[i].handler(kind, code, text ? text : "")) return;
    }
    SysAlert(flags_for(kind), caption, text);
    if (kind == Report::fatal) AppExit(code);
}

void ErrMessage(Report kind, int code, const char* format, ...) {
    char text[limits::kFormatBuffer];
    va_list ap;
    va_start(ap, format);
    format_into(text, sizeof text, format, ap);
    va_end(ap);
    ERRSTRING(kind, code, text);
}

int ERRADDHANDLER(const char* name, ErrHandler handler) {
    if (!name || !*name || g_handler_count >= limits::kMaxErrorHandlers) return 0;
    std::size_t n = std::strlen(name);
    auto* copy = static_cast<char*>(MEMNPTRNEW(static_cast<std::uint32_t>(n + 1), Report::warning));
    if (!copy) return 0;
    std::memcpy(copy, name, n + 1);
    g_handlers[g_handler_count++] = HandlerEntry{copy, handler};
    return 1;
}

int ERRDELHANDLER(const char* name) {
    if (!name) return 0;
    for (int i = g_handler_count - 1; i >= 0; --i) {
        if (std::strcmp(g_handlers[i].name, name) == 0) {
            MEMNPTRFREE(g_handlers[i].name);
            for (int j = i; j + 1 < g_handler_count; ++j) g_handlers[j] = g_handlers[j + 1];
            g_handlers[--g_handler_count] = HandlerEntry{};
            return 1;
        }
    }
    return 0;
}

int err_handler_count() {
    return g_handler_count;
}

int SysAlert(unsigned flags, const char* caption, const char* text) {
    if (flags & ALERT_BEEP) platform::beep();
    unsigned style = flags & ~(ALERT_BEEP | ALERT_FATAL);
    if (flags & ALERT_FATAL) style = (style & ~platform::BOX_ICON_MASK) | platform::BOX_ICONSTOP;
    style |= platform::BOX_TASKMODAL;
    int answer = platform::show_alert(style, caption ? caption : "", text ? text : "");
    if (flags & ALERT_FATAL) AppExit(1);
    return answer;
}

int SysMessage(unsigned flags, const char* format, ...) {
    char text[limits::kFormatBuffer];
    va_list ap;
    va_start(ap, format);
    format_into(text, sizeof text, format, ap);
    va_end(ap);
    char title[limits::kAppTitleMax + 1];
    AppGetTitle(title, sizeof title);
    return SysAlert(flags, title, text);
}

}  // namespace kudra
