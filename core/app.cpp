// Application services: title, exit procedure, fatal exits, launching programs, parameter
// files and the layer's copies of the screen metrics.
//
// Programs are started without a shell: the program and each word of the argument text go
// to the new process as separate words, so nothing in them is interpreted (no redirection,
// no variables, no globbing).  Children are reaped without blocking at the next launch.
#include "core/app.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/strutil.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"

extern char** environ;

namespace kudra {
namespace {

char sAppTitle[limits::kAppTitleMax + 1] = "";
ExitProc exitPtr = nullptr;
SysMetrics g_metrics;
std::vector<pid_t> g_children;

void reap_children() {
    g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                    [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                     g_children.end());
}

// The launcher's error code for a failed start, as small numbers (all at most 32).
int launch_error_code(int err) {
    switch (err) {
        case ENOMEM:
            return 0;
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case ENOEXEC:
            return 11;
        default:
            return 31;
    }
}

std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!word.empty()) words.push_back(std::move(word)), word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

int AppInitialize() {
    return 1;
}

ExitProc AppSetExitProc(ExitProc proc) {
    ExitProc previous = exitPtr;
    exitPtr = proc;
    return previous;
}

void AppExit(int code) {
    if (exitPtr) {
        exitPtr(code);
        return;
    }
    std::exit(code);
}

void AppFatal(int code, const char* format, ...) {
    char text[limits::kFormatBuffer];
    va_list ap;
    va_start(ap, format);
    format_into(text, sizeof text, format, ap);
    va_end(ap);
    SysAlert(platform::BOX_ICONSTOP, "Fatal Exit", text);
    AppExit(code);
}

void AppSetTitle(const char* title) {
    std::size_t n = title ? std::min<std::size_t>(std::strlen(title), limits::kAppTitleMax) : 0;
    if (n) std::memcpy(sAppTitle, title, n);
    sAppTitle[n] = '\0';
}

int AppGetTitle(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = std::min(static_cast<int>(std::strlen(sAppTitle)), size - 1);
    std::memcpy(buffer, sAppTitle, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

int AppLaunch(const char* program, const char* arguments, int minimized) {
    (void)minimized;  // a request to the desktop; a plain process has no window state
    reap_children();
    int code = launch_error_code(ENOENT);
    if (program && *program) {
        std::vector<std::string> words = split_words(arguments);
        words.insert(words.begin(), program);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int err = posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
        if (err == 0) {
            g_children.push_back(pid);
            return 1;
        }
        code = launch_error_code(err);
    }
    SysMessage(ALERT_BEEP | platform::BOX_ICONEXCLAMATION, "WinExec error code %d", code);
    return 0;
}

int AppGetParamStr(const char* base, const char* section, const char* key, const char* def,
                   char* buffer, int size) {
    std::string name(base ? base : "");
    if (name.size() > static_cast<std::size_t>(limits::kParamBaseNameMax))
        name.resize(limits::kParamBaseNameMax);
    name += ".ini";
    return platform::read_profile_string(name, section ? section : "", key ? key : "", def, buffer,
                                         size);
}

int SysInitialize() {
    g_metrics.colors = 16;
    g_metrics.buttons = 2;
    return 1;
}

const SysMetrics& sys_metrics() {
    return g_metrics;
}

}  // namespace kudra
