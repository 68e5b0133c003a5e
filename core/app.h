// Application services: the title, the exit procedure, fatal exits, launching another
// program, reading a parameter file, and the layer's copies of the screen metrics.
#pragma once

#include <string>

#include "core/types.h"

namespace kudra {

using ExitProc = void (*)(int code);

// Does nothing; returns 1.
int AppInitialize();
// Installs the exit procedure (nullptr for none); returns the previous one.
ExitProc AppSetExitProc(ExitProc proc);
// Calls the exit procedure with the code; without one, ends the process with the code.
void AppExit(int code);
// Formats (512-byte buffer), shows SysAlert(BOX_ICONSTOP, "Fatal Exit", text), then AppExit(code).
void AppFatal(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Copies at most 31 characters of title (nullptr clears it).
void AppSetTitle(const char* title);
// Copies at most size - 1 characters of the title into buffer, always terminated (size 0
// stores nothing); returns the number of characters copied.
int AppGetTitle(char* buffer, int size);
// Starts program with arguments, without a shell: the program and each blank-separated
// word of arguments reach the process as separate words.  minimized is a request the
// desktop may ignore.  1 when the program was started; otherwise
// SysMessage(ALERT_BEEP | BOX_ICONEXCLAMATION, "WinExec error code %d", code) and 0.
int AppLaunch(const char* program, const char* arguments, int minimized);
// Reads a string from the private profile file named base (cut to 60 characters) + ".ini"
// in the user's configuration directory; returns the number of characters copied.
int AppGetParamStr(const char* base, const char* section, const char* key, const char* def,
                   char* buffer, int size);
// Records the layer's copies of the screen metrics; returns 1.
int SysInitialize();

// The copies SysInitialize made.
struct SysMetrics {
    int dialog_base_x = 8, dialog_base_y = 16;
    int screen_x = 1024, screen_y = 768;
    int border_x = 1, border_y = 1;
    int scroll_x = 16, scroll_y = 16;
    int icon_x = 32, icon_y = 32;
    int caption_y = 20, menu_y = 20;
    int colors = 16;
    int buttons = 2;
};
const SysMetrics& sys_metrics();

}  // namespace kudra
