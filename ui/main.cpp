// kudra: the desktop workbench.
//
//     kudra [--range ROW:START-END]... [--command "MENU>ITEM"]... [--screenshot FILE.png]
//           [--print-pdf FILE.pdf] [PATH]
//
// PATH (the rest of the command line, as one path) is read at start-up.  Each --range then
// sets a row's selected range (0-based, half-open), and each --command chooses that menu
// item, in order ("Window>Alignment", "Shade>By Pair-score"); a --command without a popup
// presses that button of the dialog the command before it opened ("Significance
// options...").
// --screenshot starts up, opens PATH, chooses the commands, lays the frame out, writes an
// image of it into FILE.png and ends (for contributors and checks); a modal dialog that a
// command opens is drawn into the image and closed with Cancel.  --print-pdf starts up,
// opens PATH, prints it with the stored print options into FILE.pdf and ends.  The display
// system's own options (-platform offscreen, for one) are taken first.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/display.h"
#include "platform/services/alert.h"
#include "resources/resources.h"
#include "ui/startup.h"

int main(int argc, char** argv) {
    using namespace kudra;
    platform::Display display(argc, argv);
    if (!display.ok()) {
        std::fprintf(stderr, "kudra: cannot open the display\n");
        return 1;
    }
    const char* usage =
        "usage: kudra [--range ROW:START-END]... [--command \"MENU>ITEM\"]... "
        "[--screenshot FILE.png] [--print-pdf FILE.pdf] [PATH]\n";
    std::vector<std::string> commands;
    std::vector<StartupRange> ranges;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--range") == 0) {
            StartupRange r;
            char tail = 0;
            if (i + 1 >= argc ||
                std::sscanf(argv[i + 1], "%d:%d-%d%c", &r.row, &r.start, &r.end, &tail) != 3) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            ranges.push_back(r);
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--command") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            if (argv[i][2] == 's')
                set_screenshot_path(argv[++i]);
            else
                commands.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--print-pdf") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            set_print_pdf_path(argv[++i]);
        } else if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else {
            break;
        }
    }
    std::string command_line;
    for (; i < argc; ++i) {
        if (!command_line.empty()) command_line += ' ';
        command_line += argv[i];
    }
    set_startup_commands(std::move(commands));
    set_startup_ranges(std::move(ranges));
    platform::set_alert_sink(&platform::message_box_alert_sink());
    if (!register_resources()) std::fprintf(stderr, "kudra: an icon could not be read\n");
    int code = WINMAIN(1, 0, command_line.c_str(), platform::SW_SHOWNORMAL);
    platform::set_alert_sink(nullptr);
    return code;
}
