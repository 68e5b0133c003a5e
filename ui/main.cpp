// kudra: the desktop workbench.
//
//     kudra [--range ROW:START-END]... [--command "MENU>ITEM"]... [--search begin|progress]
//           [--screenshot FILE.png] [--print-pdf FILE.pdf] [PATH]
//
// PATH (the rest of the command line, as one path) is read at start-up.  Each --command
// then chooses that menu item, in order ("Window>Alignment", "Shade>By Pair-score").
// --screenshot starts up, opens PATH, chooses the commands, lays the frame out, writes an
// image of it into FILE.png and ends (for contributors and checks); a modal dialog that a
// command opens is drawn into the image and closed with Cancel.  --range selects a row's
// range (as kudra-cli's --range) before the commands.  --search begin presses Begin in the
// search dialog a command opens, so that the image shows the results dialog; --search
// progress takes the image while the search runs, when its bar stands half full, and then
// cancels the search.  --print-pdf starts up, opens PATH, prints it with the stored print
// options into FILE.pdf and ends.  The display system's own options (-platform offscreen,
// for one) are taken first.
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
        "[--search begin|progress] [--screenshot FILE.png] [--print-pdf FILE.pdf] [PATH]\n";
    std::vector<std::string> commands, ranges;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--screenshot" || option == "--command" || option == "--range" ||
            option == "--search") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            const std::string value = argv[++i];
            if (option == "--screenshot") {
                set_screenshot_path(value);
            } else if (option == "--command") {
                commands.push_back(value);
            } else if (option == "--range") {
                ranges.push_back(value);
            } else if (value == "begin" || value == "progress") {
                set_startup_search(value == "begin" ? StartupSearch::begin
                                                    : StartupSearch::progress);
            } else {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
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
