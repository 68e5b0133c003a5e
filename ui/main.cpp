// kudra: the desktop workbench.
//
//     kudra [--range ROW:START-END]... [--select ROW] [--command "MENU>ITEM"]...
//           [--search begin|progress] [--screenshot FILE.png] [--print-pdf FILE.pdf] [PATH]
//
// The options are for contributors and checks; --help tells what each does.  The display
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

// Turns the command line into start-up settings, hands them over through setter functions and then
// runs the application through WINMAIN. Help is answered first, the display is opened next, and
// only then are the options parsed, so a usage error is reported with the display already open.
// Options end at the first argument that is none of them, and what is left becomes the path. The
// exit status is 0 for help, 1 without a display, 2 for a bad option, and otherwise whatever
// WINMAIN returns.
int main(int argc, char** argv) {
    using namespace kudra;
    const char* usage =
        "usage: kudra [--range ROW:START-END]... [--select ROW] [--command \"MENU>ITEM\"]... "
        "[--search begin|progress] [--screenshot FILE.png] [--print-pdf FILE.pdf] [PATH]\n";
    const char* help =
        "\n"
        "The workbench for multiple alignments built from blocks.  PATH (the rest of the\n"
        "command line, as one path) is read at start-up.\n"
        "\n"
        "  --range ROW:START-END  selects residues START..END-1 of ROW (1..30, positions\n"
        "                         from 0), as kudra-cli's --range; may be repeated\n"
        "  --select ROW           selects ROW as a click on its name does (the row Copy,\n"
        "                         Cut, Clear and the information dialog take)\n"
        "  --command \"MENU>ITEM\"  chooses that menu item once PATH is read, in order, in\n"
        "                         the menu bar in force (\"Window>Alignment\",\n"
        "                         \"Shade>By Pair-score\"); without \"MENU>\" it presses that\n"
        "                         button of the dialog the command before opened (\"OK\",\n"
        "                         \"Significance options...\"); \"Names>Double click\" is\n"
        "                         the double click on the selected row's name (its\n"
        "                         sequence information)\n"
        "  --search begin         presses Begin in the search dialog a command opens;\n"
        "  --search progress      ... and takes the image when the bar stands half full,\n"
        "                         then cancels the search\n"
        "  --screenshot FILE.png  writes an image of the frame after the commands and ends;\n"
        "                         the first dialog a command opens (or the Printing dialog\n"
        "                         of a print) is drawn into it, and each modal dialog is\n"
        "                         closed as Cancel closes it\n"
        "  --print-pdf FILE.pdf   the \"PDF file\" printer writing FILE.pdf is the printer;\n"
        "                         after the commands the workspace is printed on it with\n"
        "                         the stored options (unless a command printed) and the\n"
        "                         program ends; exit status 1 when nothing was written\n"
        "\n"
        "Examples, without a display (QT_QPA_PLATFORM=offscreen):\n"
        "  kudra --command \"File>Print...\" --command \"OK\" --print-pdf out.pdf\n"
        "        --screenshot printing.png examples/family.pep\n"
        "  kudra --select 2 --command \"Names>Double click\" --screenshot info.png\n"
        "        examples/family.pep\n";
    // Help needs no display.
    for (int k = 1; k < argc && std::strcmp(argv[k], "--") != 0; ++k) {
        // Every argument before "--" is compared, wherever it stands, so "kudra a.pep -h" prints
        // the help too. After "--" the same word is part of the path.
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
            std::printf("%s%s", usage, help);
            return 0;
        }
    }
    // Built before the options are parsed because it takes the display system's own options first.
    // As a local of main it also outlives the WINMAIN call.
    platform::Display display(argc, argv);
    if (!display.ok()) {
        std::fprintf(stderr, "kudra: cannot open the display\n");
        return 1;
    }
    std::vector<std::string> commands, ranges;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--select") {
            int row = 0, consumed = 0;
            // %n stores how many characters were read and is not counted in sscanf's result, so 1
            // means a number was found. The string must end right after it: "12x" gives 12 with
            // consumed 2, finds 'x' there and is refused. Rows below 1 are refused too; the upper
            // limit is not tested here.
            if (i + 1 >= argc || std::sscanf(argv[i + 1], "%d%n", &row, &consumed) != 1 ||
                argv[i + 1][consumed] != '\0' || row < 1) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            ++i;
            set_startup_selection(row);
        } else if (option == "--screenshot" || option == "--command" || option == "--range" ||
                   option == "--search") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            const std::string value = argv[++i];
            if (option == "--screenshot") {
                set_screenshot_path(value);
            } else if (option == "--command") {
                // Kept in the order given, since a command may press a button of the dialog that
                // the one before it opened.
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
            // Steps over the "--" itself, so that a path beginning with a dash can follow.
            ++i;
            break;
        } else {
            // i stays on this argument, which becomes the first word of the path. Options after it
            // are not recognized: "a.pep --select 2" is one path of three words.
            break;
        }
    }
    std::string command_line;
    for (; i < argc; ++i) {
        // Single blanks join the words, so an unquoted "my file.pep", which arrives as two
        // arguments, comes out whole.
        if (!command_line.empty()) command_line += ' ';
        command_line += argv[i];
    }
    set_startup_commands(std::move(commands));
    set_startup_ranges(std::move(ranges));
    // Installed before the resources are registered and removed after WINMAIN returns, so that it
    // is in force for the whole run.
    platform::set_alert_sink(&platform::message_box_alert_sink());
    // A failure here only prints a line; the program goes on.
    if (!register_resources()) std::fprintf(stderr, "kudra: an icon could not be read\n");
    int code = WINMAIN(1, 0, command_line.c_str(), platform::SW_SHOWNORMAL);
    platform::set_alert_sink(nullptr);
    return code;
}
