// Printing: the options, the printer choice, the page layout and plan, the drawing of the
// sections and pages, the Print, Printing and Printer Setup dialogs, the commands.
//
// Organisation: state; options; printer choice; layout and plan (pure); drawing a plan on
// a printer; the dialogs and the abort procedure; the commands; joining the frame.
#include "ui/print.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/timedate.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "search/rsltdlg.h"
#include "ui/bwin.h"
#include "ui/clr.h"
#include "ui/filecmds.h"
#include "ui/gwin.h"
#include "ui/mwin.h"
#include "ui/startup.h"
#include "ui/swin.h"
#include "ui/util.h"

namespace kudra {

using namespace platform;

// ---- state --------------------------------------------------------------------------------

namespace {

// Prints the workspace in two stages: plan_print turns page measurements, options and content
// sizes into items with a page and a line, and Printout draws them in that order, closing pages as
// the page number rises. print_workspace frames a run: it opens the printer, disables the owner,
// shows the Printing dialog and installs AbortProc, which handles messages so that Cancel can set
// g_abort. The variables here join the dialogs, the abort procedure and the running print, and
// have room for one run at a time. A run switches the color map to the printer, and its callers
// print_command and print_to_pdf switch it back to the screen.
PrinterChoice g_printer;        // the printer choice; empty until first needed
PrintOptions g_dialog_options;  // what the Print dialog accepted last
// The Printing dialog while it is up. Cancel resets it before the run is over, so users test it
// with is_window.
Window g_print_dialog = Window::none;
Window g_print_owner = Window::none;
PrinterChoice g_printing_on;  // the printer of the print that runs
bool g_abort = false;         // the Printing dialog's Cancel was pressed
PrintReport g_report;
std::function<void(int)> g_page_hook;  // print_set_page_hook
int g_runs = 0;                        // prints begun

constexpr int kDateTimeMax = 40;
// Names start at cell 2 and the drawing at cell 16, so 14 characters just fit. Buffers for these
// rooms are one longer, for the terminator.
constexpr int kSchematicNameRoom = 14;
constexpr int kAlignmentNameRoom = 12;
constexpr int kBlockNameRoom = 15;
constexpr int kTitleTop = 3;  // the first line of a page's body; lines 0..2 hold the title

}  // namespace

// ---- options ------------------------------------------------------------------------------

PrintOptions print_options_parse(const std::string& text) {
    PrintOptions o;
    // These defaults stand for fields that are missing or hold no number: "0,,1" gives schematic
    // off, alignment and blocks on, and line length 60.
    int values[4] = {1, 1, 1, 60};
    const char* p = text.c_str();
    for (int i = 0; i < 4 && p; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // Limited while still a long, so that a huge number cannot change its value in the
        // conversion to int.
        if (end != p) values[i] = static_cast<int>(std::clamp(v, -100000L, 100000L));
        // The comma is sought from the start of the field, so text after a number is skipped:
        // "1x,0" reads as 1 and 0.
        const char* comma = std::strchr(p, ',');
        p = comma ? comma + 1 : nullptr;
    }
    o.schematic = values[0] != 0;
    o.alignment = values[1] != 0;
    o.blocks = values[2] != 0;
    o.line_length = std::clamp(values[3], kPrintLineMin, kPrintLineMax);
    return o;
}

// Writes the fields in the order print_options_parse reads them, so options with a line length in
// range survive storing and loading.
std::string print_options_format(const PrintOptions& o) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", o.schematic ? 1 : 0, o.alignment ? 1 : 0,
                  o.blocks ? 1 : 0, o.line_length);
    return text;
}

PrintOptions print_options_load() {
    char text[kPrintOptionsMax + 1] = "";
    read_profile_string(kProfileName, SZAPPNAME, kPrintOptionsKey, kPrintOptionsDefault, text,
                        sizeof text);
    return print_options_parse(text);
}

void print_options_store(const PrintOptions& o) {
    write_profile_string(kProfileName, SZAPPNAME, kPrintOptionsKey,
                         print_options_format(o).c_str());
}

int print_line_length_typed(int current, bool is_number, int typed) {
    if (!is_number) return current;
    return std::clamp(typed, kPrintLineMin, kPrintLineMax);
}

// ---- the printer choice --------------------------------------------------------------------

int PRNDEFAULT(std::string* device, std::string* driver, std::string* port) {
    PrinterChoice d = default_printer();
    // Callers may pass null for the parts they do not want. The others are overwritten even when
    // there is no default printer.
    if (device) *device = d.device;
    if (driver) *driver = d.driver;
    if (port) *port = d.port;
    return d.empty() ? 0 : 1;
}

const PrinterChoice& print_printer() {
    // The system default is asked for only while no choice has been made; a choice from
    // print_set_printer stays in force.
    if (g_printer.empty()) PRNDEFAULT(&g_printer.device, &g_printer.driver, &g_printer.port);
    if (g_printer.is_pdf() && g_printer.port.empty()) g_printer.port = print_default_pdf_path();
    return g_printer;
}

void print_set_printer(const PrinterChoice& choice) {
    g_printer = choice;
}

std::string printer_caption(const PrinterChoice& p) {
    return p.device + " on " + p.port;
}

std::string print_default_pdf_path() {
    namespace fs = std::filesystem;
    // The document's path with its extension replaced: "/work/globin.x" gives "/work/globin.pdf".
    if (!SZPATHNAME.empty()) return fs::path(SZPATHNAME).replace_extension(".pdf").string();
    std::error_code ec;
    // The error code form does not throw. If the current directory cannot be read, the bare file
    // name is used.
    fs::path dir = fs::current_path(ec);
    return (ec ? fs::path("untitled.pdf") : dir / "untitled.pdf").string();
}

// ---- layout and plan (pure) ----------------------------------------------------------------

PageMetrics page_metrics(int W, int H, int cw, int text_height, int external_leading,
                         int heading_height) {
    PageMetrics m;
    m.W = W;
    m.H = H;
    m.cw = cw;
    m.e = external_leading;
    m.th = text_height + external_leading;
    // The leading counts twice, once in th and once here: text height 40 and leading 2 give th 42
    // and lh 44. At least 1, because heights are divided by it.
    m.lh = std::max(1, m.th + external_leading);
    // The body ends at line N, and the six lines below are kept for the footer: a height of 3300
    // at 44 a line is 75 lines, so N is 69.
    m.N = H / m.lh - 6;
    m.hh = heading_height;
    return m;
}

SchematicPlace schematic_place(const PageMetrics& m, int line, int last_row) {
    SchematicPlace s;
    s.left = 16 * m.cw;
    s.top = line * m.lh;
    s.right = m.W - 10 * m.cw;
    s.bottom = m.H - 3 * m.lh;
    // Rows 1..R, then the ruler one pitch below row R, its labels and the caption two lines
    // below it must all stay above the bottom, so the pitch is at most what fits them.
    int room = s.bottom - s.top - 2 * m.lh - m.hh;
    int fit = room / (std::max(0, last_row) + 1);
    s.pitch = std::max(1, std::min(3 * m.lh, fit));
    s.ruler_y = s.top + s.pitch * (std::max(0, last_row) + 1);
    s.caption_y = s.ruler_y + 2 * m.lh;
    return s;
}

// Works on numbers alone, so it can run without a printer. The lambdas share page and line, and
// since page never goes down, the items come out in page order, which Printout::run depends on.
PrintPlan plan_print(const PageMetrics& m, const PrintOptions& o, const PrintContent& c) {
    PrintPlan plan;
    int page = 1, line = kTitleTop;
    // Stamps the item with the current place but does not advance it; the code after each push
    // adds the lines the item takes.
    auto push = [&](PrintItem item) {
        item.page = page;
        item.line = line;
        plan.items.push_back(item);
    };
    // A page is ended only when something is on it: no blank page between sections or
    // before a group or block that does not fit.
    auto end_page = [&] {
        if (line > kTitleTop) {
            ++page;
            line = kTitleTop;
        }
    };
    auto heading = [&](int section) {
        // Puts a section after the first on a new page. The first one finds the page still empty
        // and stays on page 1.
        end_page();
        PrintItem h;
        h.kind = PrintItem::Kind::heading;
        h.section = section;
        push(h);
        line += 3;
    };
    const int R = std::max(0, c.last_row);
    const int L = std::clamp(o.line_length, kPrintLineMin, kPrintLineMax);
    if (o.schematic) {
        heading(0);
        PrintItem s;
        s.kind = PrintItem::Kind::schematic;
        push(s);
        // draw_schematic makes the same call with the item's line, so the space planned here is
        // the space used.
        SchematicPlace place = schematic_place(m, line, R);
        // The lines the schematic used, down to its caption.
        line = std::max(line + 1, (place.caption_y + m.hh + m.lh - 1) / m.lh);
    }
    if (o.alignment) {
        heading(1);
        for (int s = 0; s < c.columns; s += L) {
            if (m.N - line < R) end_page();
            PrintItem g;
            g.kind = PrintItem::Kind::group;
            g.first = s;
            // The last group keeps the full width: 130 columns at L 60 end with columns 120 to
            // 179, so its residue counts print at the same x as in the groups above.
            g.count = L;
            push(g);
            // One line for each row, empty ones included, and two blank lines.
            line += R + 2;
        }
    }
    if (o.blocks) {
        heading(2);
        for (int b = 0; b < static_cast<int>(c.blocks.size()); ++b) {
            const PrintBlockShape& shape = c.blocks[static_cast<std::size_t>(b)];
            const int members = std::max(0, shape.members);
            if (m.N - members - 6 < line) end_page();
            PrintItem head;
            head.kind = PrintItem::Kind::block;
            head.block = b;
            push(head);
            line += 6;
            for (int first = 0; first < shape.length; first += L) {
                if (line + members > m.N) end_page();
                PrintItem chunk;
                chunk.kind = PrintItem::Kind::chunk;
                chunk.block = b;
                chunk.first = first;
                // Unlike a group, the last chunk is cut to what is left: length 130 at L 60 gives
                // 60, 60 and 10. A block of length 0 gets a head and no chunk.
                chunk.count = std::min(L, shape.length - first);
                push(chunk);
                line += members + 3;
            }
        }
    }
    // Each end_page call above is followed by a push, so page is the page of the last item.
    // Without a section there is no page, although the counter starts at 1.
    plan.pages = plan.items.empty() ? 0 : page;
    return plan;
}

// ---- drawing a plan on a printer -----------------------------------------------------------

namespace {

struct PrintFonts {
    Font text[4];
    Font heading, footer;
};

PrintFonts make_print_fonts(const DrawContext& dc) {
    PrintFonts f;
    const int fixed = FIXED_PITCH | FF_MODERN, swiss = VARIABLE_PITCH | FF_SWISS;
    // The index adds 1 for bold and 2 for italic; CLR_PRINTERFONTS gets the four in this order.
    f.text[0] = MAKEFONT(dc, "Courier", 12, 0, fixed, ANSI_CHARSET);
    f.text[1] = MAKEFONT(dc, "Courier", 12, FONT_BOLD, fixed, ANSI_CHARSET);
    f.text[2] = MAKEFONT(dc, "Courier", 12, FONT_ITALIC, fixed, ANSI_CHARSET);
    f.text[3] = MAKEFONT(dc, "Courier", 12, FONT_BOLD | FONT_ITALIC, fixed, ANSI_CHARSET);
    f.heading = MAKEFONT(dc, "Helvetica", 14, 0, swiss, ANSI_CHARSET);
    f.footer = MAKEFONT(dc, "Helvetica", 10, 0, swiss, ANSI_CHARSET);
    return f;
}

// The blocks of the block list, in its order.
std::vector<ObjId> listed_blocks() {
    std::vector<ObjId> ids;
    int n = BWIN_BLOCKCOUNT();
    // List lines count from 1, and a line whose id is not a block is passed over.
    for (int line = 1; line <= n; ++line)
        if (ObjId id = BWIN_BLOCKID(line); blk_is_block(id)) ids.push_back(id);
    return ids;
}

int last_row_with_sequence() {
    for (int row = limits::kMaxRows; row >= 1; --row)
        if (ALN_SEQID(row) != 0) return row;
    return 0;
}

// What planning and drawing need of one block. Entries of seqs and offsets count up to m only, and
// the block covers the half-open range from start to end, so its length is end - start.
struct BlockFacts {
    ObjId id = 0;
    int m = 0;
    ObjId seqs[limits::kMaxMembers] = {};
    int offsets[limits::kMaxMembers] = {};
    int start = 0, end = 0;
};

BlockFacts block_facts(ObjId id) {
    BlockFacts f;
    f.id = id;
    // The clamp keeps loops over the members inside the two arrays and turns a negative answer
    // into no members.
    f.m = std::clamp(BLK_MEMBERLIST(id, f.seqs, f.offsets), 0, limits::kMaxMembers);
    int os = 0, oe = 0;
    BLK_GETBOUNDS(id, &f.start, &f.end, &os, &oe);
    // Keeps the length from going below zero, which the plan and the printed head take as it is.
    f.end = std::max(f.end, f.start);
    return f;
}

// One print: the page state and the drawing of each item of the plan.
class Printout {
  public:
    Printout(PrinterContext& dc, const PrintOptions& o) : dc_(dc), options_(o) {}

    // Measures, gathers the content, plans, then draws. False means that the printer refused a
    // step or the print was cancelled; the caller then aborts the document.
    bool run() {
        fonts_ = make_print_fonts(dc_);
        dc_.select_font(fonts_.text[0]);
        TextMetrics tm = dc_.text_metrics();
        // The heading's height can be read only with its font selected; the text font is selected
        // again afterwards.
        dc_.select_font(fonts_.heading);
        int hh = dc_.text_metrics().height;
        dc_.select_font(fonts_.text[0]);
        CLR_PRINTERFONTS(fonts_.text[0], fonts_.text[1], fonts_.text[2], fonts_.text[3]);
        int cw = CLR_SWITCHDEVICE(dc_, kPrinterDevice);
        // Without a usable cell width from the color map the font's average width serves, and at
        // least 1.
        if (cw <= 0) cw = std::max(1, tm.ave_char_width);
        m_ = page_metrics(dc_.page_width(), dc_.page_height(), cw, tm.height, tm.external_leading,
                          hh);
        assert(m_.lh > 0);
        // The residues of the blocks section are drawn on the cell grid.
        cell_extra_ = cw - std::max(0, dc_.text_extent("M").x);
        stamp_strings();

        PrintContent content;
        content.last_row = last_row_with_sequence();
        content.columns = ALN_COLUMNS();
        for (ObjId id : listed_blocks()) {
            BlockFacts f = block_facts(id);
            // content.blocks and blocks_ grow together, so a plan item's block number is an index
            // into both.
            content.blocks.push_back({f.m, f.end - f.start});
            blocks_.push_back(f);
        }
        R_ = content.last_row;
        g_report.metrics = m_;
        PrintPlan plan = plan_print(m_, options_, content);
        int page = 1;
        for (const PrintItem& item : plan.items) {
            // A page is closed when the first item of a later page comes up, because its title and
            // footer are written at the end.
            while (page < item.page) {
                if (!end_page(page)) return false;
                ++page;
            }
            if (dc_.start_page() <= 0) return false;
            draw(item);
            // Lets AbortProc handle waiting messages, so a Cancel takes effect between items.
            if (!dc_.query_abort()) return false;
        }
        // The loop closes a page only on the way to the next, so the last one is left to do here.
        if (plan.pages > 0 && !end_page(page)) return false;
        return true;
    }

  private:
    void stamp_strings() {
        // Taken once for the run, so the footers agree even if printing lasts over a minute.
        TimeStamp now = TDS_TIMESTAMP();
        char date[kDateTimeMax + 1] = "", time[kDateTimeMax + 1] = "";
        TDS_DATESTR(kDateTimeMax, date, now);
        TDS_TIMESTR(kDateTimeMax, time, now);
        date_ = date;
        time_ = time;
    }

    // Sets the text attributes afresh, so that nothing left by the previous item, such as a
    // heading font or the footer's right alignment, carries over.
    void plain_text(const Font& f, unsigned align) {
        dc_.select_font(f);
        dc_.set_text_align(align);
        dc_.set_text_character_extra(0);
        dc_.set_text_color(rgb(0, 0, 0));
        dc_.set_bk_color(rgb(255, 255, 255));
        dc_.set_bk_mode(BkMode::opaque);
    }

    bool end_page(int page) {
        // draw_group leaves the origin at its own corner, while title and footer are placed from
        // the page corner.
        dc_.set_origin({0, 0});
        plain_text(fonts_.footer, TA_LEFT | TA_TOP);
        const int cw = m_.cw, th = m_.th;
        dc_.text_out(2 * cw, th, SZALNTITLE);
        std::string footer = std::string(SZAPPNAME) + ",   " +
                             (SZFILENAME.empty() ? std::string("(untitled)") : SZFILENAME) + ",  " +
                             date_ + ",  " + time_;
        dc_.text_out(2 * cw, m_.H - 5 * th / 2, footer);
        char number[32];
        std::snprintf(number, sizeof number, "Page %d", page);
        dc_.set_text_align(TA_RIGHT | TA_TOP);
        dc_.text_out(m_.W - 2 * cw, m_.H - 5 * th / 2, number);
        if (dc_.end_page() <= 0) return false;
        // Runs after the page has been accepted, and no longer once Cancel has removed the dialog.
        if (g_page_hook && is_window(g_print_dialog)) g_page_hook(page);
        return true;
    }

    void draw(const PrintItem& item) {
        dc_.set_origin({0, 0});
        switch (item.kind) {
            case PrintItem::Kind::heading:
                draw_heading(item);
                break;
            case PrintItem::Kind::schematic:
                draw_schematic(item);
                break;
            case PrintItem::Kind::group:
                draw_group(item);
                break;
            case PrintItem::Kind::block:
                draw_block(item);
                break;
            case PrintItem::Kind::chunk:
                draw_chunk(item);
                break;
        }
    }

    void draw_heading(const PrintItem& item) {
        static const char* const names[3] = {"Schematic", "Alignment", "Blocks"};
        plain_text(fonts_.heading, TA_LEFT | TA_TOP);
        dc_.text_out(2 * m_.cw, item.line * m_.lh, names[std::clamp(item.section, 0, 2)]);
        Pen rule = create_pen(PenStyle::solid, std::max(1, PTSTOPIX(dc_, 2)), rgb(0, 0, 0));
        Pen old = dc_.select_pen(rule);
        // One and a half lines below the top of the heading, inside the three lines plan_print
        // gives it.
        int y = item.line * m_.lh + 3 * m_.lh / 2;
        dc_.move_to(2 * m_.cw, y);
        dc_.line_to(m_.W - 2 * m_.cw, y);
        // Takes the local pen out of the context before it goes out of scope.
        dc_.select_pen(old);
    }

    void draw_schematic(const PrintItem& item) {
        const int cw = m_.cw, th = m_.th;
        SchematicPlace s = schematic_place(m_, item.line, R_);
        plain_text(fonts_.text[0], TA_LEFT | TA_TOP);
        for (int row = 1; row <= R_; ++row) {
            ObjId id = ALN_SEQID(row);
            if (id == 0) continue;
            char name[kSchematicNameRoom + 1] = "";
            SEQ_GETNAME(id, name, kSchematicNameRoom);
            // Centres the text on the row's line: top 264, pitch 131 and th 42 put the name of row
            // 1 at y 374.
            int y = s.top + s.pitch * row - th / 2;
            dc_.text_out(2 * cw, y, name);
            dc_.text_out(m_.W - 7 * cw, y, std::to_string(SEQ_LENGTH(id)));
        }
        int width = s.right - s.left;
        dc_.set_origin({s.left, s.top});
        // Row by row, so that a Cancel is seen while a long alignment is drawn.
        for (int row = 1; row <= R_ && !dc_.aborted(); ++row) {
            GWIN_DRAWSCHEMATIC(dc_, row, row, width, s.pitch, th + m_.e);
            dc_.query_abort();
        }
        // The row drawing used the same context, so text attributes and pen are set again for the
        // ruler.
        plain_text(fonts_.text[0], TA_LEFT | TA_TOP);
        dc_.select_pen(stock_black_pen());
        dc_.set_origin({s.left, s.ruler_y});
        GWIN_DRAWRULER(dc_, width, cw, th, th / 2, th / 4, th / 8);
        dc_.set_origin({0, 0});
        plain_text(fonts_.heading, TA_CENTER | TA_TOP);
        dc_.text_out(m_.W / 2, s.caption_y, "sequence position");
    }

    void draw_group(const PrintItem& item) {
        const int cw = m_.cw, lh = m_.lh, L = item.count;
        // e is inclusive: first 60 and count 60 give columns 60 to 119.
        const int s = item.first, e = s + L - 1;
        dc_.set_origin({16 * cw, item.line * lh});
        plain_text(fonts_.text[0], TA_LEFT | TA_TOP);
        for (int row = 1; row <= R_; ++row) {
            ObjId id = ALN_SEQID(row);
            if (id == 0) continue;
            char name[kAlignmentNameRoom + 1] = "";
            SEQ_GETNAME(id, name, kAlignmentNameRoom);
            int y = m_.e + lh * (row - 1);
            // The origin is already at cell 16, so the negative x leads back to cell 2 of the
            // page.
            dc_.text_out(2 * cw - 16 * cw, y, name);
            // The residues of the row in columns 0 .. e, as the text export counts them.
            char count[16];
            std::snprintf(count, sizeof count, "%4d", ALN_POSFROMCOL(row, e + 1));
            // Cell L + 18 counted from the page edge, the same place draw_chunk uses for its
            // numbers.
            dc_.text_out((L + 2) * cw, y, count);
        }
        if (R_ > 0) SWIN_PAINTSEQS(dc_, 1, R_, s, e, cw, m_.th, m_.e);
    }

    void draw_block(const PrintItem& item) {
        const BlockFacts& f = blocks_[static_cast<std::size_t>(item.block)];
        const int cw = m_.cw, y = item.line * m_.lh;
        plain_text(fonts_.heading, TA_LEFT | TA_TOP);
        char name[kBlockNameRoom + 1] = "";
        BLK_GETNAME(f.id, name, kBlockNameRoom);
        dc_.text_out(2 * cw, y, name);

        // The starting values are what prints if a query leaves its outputs alone: zero scores, P
        // of 1 and not linked.
        int m = 0, k = 0;
        std::int32_t orig = 0, curr = 0;
        BLK_GETSCORES(f.id, &m, &k, &orig, &curr);
        double curr_p = 1.0, orig_p = 1.0;
        BLK_GETPVALUES(f.id, &curr_p, &orig_p);
        TimeStamp created = 0, modified = 0, linked = 0;
        BLK_TIMESTAMPS(f.id, &created, &modified, &linked);
        // The score divided by the number of pairs among k: 90 with k 4 is 90 / 6 = 15.0. Below
        // two there is no pair, and the test avoids dividing by zero.
        double mp = k < 2 ? 0.0 : static_cast<double>(curr) / (k * (k - 1) / 2.0);

        plain_text(fonts_.text[0], TA_LEFT | TA_TOP);
        char line1[128], line2[160], mp_text[32], p_text[32];
        std::snprintf(line1, sizeof line1, "m = %d,   length = %d,   linked?  %s", m,
                      f.end - f.start, linked != 0 ? "yes" : "no");
        std::snprintf(mp_text, sizeof mp_text, "%.1f", mp);
        std::snprintf(p_text, sizeof p_text, "P = %.1le", curr_p);
        std::snprintf(line2, sizeof line2, "SP-score = %ld,   MP-score = %s,   significant?  %s",
                      static_cast<long>(curr), mp_text, p_text);
        // The figures start 14 points down, to clear the name in the heading font.
        int y1 = y + PTSTOPIX(dc_, 14);
        dc_.text_out(2 * cw, y1, line1);
        dc_.text_out(2 * cw, y1 + m_.lh, line2);
    }

    // A chunk: for every member its name, the residues of block columns first .. first +
    // count - 1 that lie in its sequence, and the number of the last of them.
    void draw_chunk(const PrintItem& item) {
        const BlockFacts& f = blocks_[static_cast<std::size_t>(item.block)];
        const int cw = m_.cw;
        plain_text(fonts_.text[0], TA_LEFT | TA_TOP);
        std::vector<std::uint8_t> codes(static_cast<std::size_t>(item.count) + 1);
        std::string letters;
        for (int i = 0; i < f.m; ++i) {
            const ObjId seq = f.seqs[i];
            const int y = (item.line + i) * m_.lh;
            char name[kAlignmentNameRoom + 1] = "";
            SEQ_GETNAME(seq, name, kAlignmentNameRoom);
            dc_.set_text_character_extra(0);
            dc_.text_out(2 * cw, y, name);
            // 0-based positions [p0, p0 + count) of the member's sequence, clipped to it.
            const int p0 = f.start + item.first - f.offsets[i];
            // Take start 10, first 0, offset 15, count 60 and a sequence of 40: p0 is -5, a is 0
            // and b is 40, so 40 letters are drawn, starting five cells to the right.
            const int a = std::max(p0, 0);
            const int b = std::min(p0 + item.count, SEQ_LENGTH(seq));
            // A member with no residue in these columns shows its name alone, without a number.
            if (b <= a) continue;
            // SEQ_GETDATA is given 1-based positions with both ends included, hence a + 1 and b.
            if (!SEQ_GETDATA(seq, a + 1, b, codes.data())) continue;
            letters.assign(static_cast<std::size_t>(b - a), ' ');
            for (int j = 0; j < b - a; ++j) {
                int code = codes[static_cast<std::size_t>(j)];
                // A code without a symbol stays a blank, so the letters after it keep their
                // columns.
                if (code >= 1 && code <= kMaxSymbols && CSYMBOL[code - 1] != '\0')
                    letters[static_cast<std::size_t>(j)] = CSYMBOL[code - 1];
            }
            // Cell spacing is on for the residues only; the names and numbers print with normal
            // spacing.
            dc_.set_text_character_extra(cell_extra_);
            dc_.text_out(16 * cw + (a - p0) * cw, y, letters);
            dc_.set_text_character_extra(0);
            char last[16];
            // b is one past the last 0-based position and so equals the 1-based number of the last
            // residue.
            std::snprintf(last, sizeof last, "%4d", b);
            dc_.text_out((item.count + 18) * cw, y, last);
            // The answer can be ignored here, as run asks again after the item.
            dc_.query_abort();
        }
    }

    PrinterContext& dc_;
    PrintOptions options_;
    PrintFonts fonts_;
    PageMetrics m_;
    int cell_extra_ = 0;
    int R_ = 0;
    std::string date_, time_;
    std::vector<BlockFacts> blocks_;
};

}  // namespace

// ---- the dialogs and the abort procedure ---------------------------------------------------

namespace {

// The options into the dialog's controls, and back: the check boxes, and the line length
// when the field holds a whole number (clamped; no number keeps it).
void show_print_options(Window dialog, const PrintOptions& o) {
    check_dlg_button(dialog, IDC_PRINT_SCHEMATIC, o.schematic);
    check_dlg_button(dialog, IDC_PRINT_ALIGNMENT, o.alignment);
    check_dlg_button(dialog, IDC_PRINT_BLOCKS, o.blocks);
    set_dlg_item_int(dialog, IDC_PRINT_LINELEN, o.line_length, false);
}

PrintOptions read_print_options(Window dialog, PrintOptions o) {
    o.schematic = is_dlg_button_checked(dialog, IDC_PRINT_SCHEMATIC);
    o.alignment = is_dlg_button_checked(dialog, IDC_PRINT_ALIGNMENT);
    o.blocks = is_dlg_button_checked(dialog, IDC_PRINT_BLOCKS);
    bool ok = false;
    // Read as signed, so a typed -5 arrives as a number and is raised to kPrintLineMin.
    int typed = get_dlg_item_int(dialog, IDC_PRINT_LINELEN, &ok, true);
    o.line_length = print_line_length_typed(o.line_length, ok, typed);
    return o;
}

void print_opt_init(Window dialog) {
    WIN_CENTER(dialog);
    set_dlg_item_text(dialog, IDC_PRINT_PRINTER, printer_caption(print_printer()));
    // Loaded at each opening, so changes from a dialog that was cancelled do not come back.
    g_dialog_options = print_options_load();
    show_print_options(dialog, g_dialog_options);
}

void print_opt_ok(Window dialog) {
    g_dialog_options = read_print_options(dialog, g_dialog_options);
    // OK both saves the options for later sessions and leaves them in g_dialog_options, where
    // CMD_PRINT picks them up once the dialog returns 1.
    print_options_store(g_dialog_options);
    end_dialog(dialog, 1);
}

}  // namespace

int PrintOptDlgProc(Window dialog, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            print_opt_init(dialog);
            return 1;
        case WM_COMMAND:
            switch (command_params(wparam, lparam).id) {
                case IDOK:
                    print_opt_ok(dialog);
                    return 1;
                case IDCANCEL:
                    end_dialog(dialog, 0);
                    return 1;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

namespace {

// The owner, and the search results dialog it owns, take input again.
void enable_owner() {
    if (is_window(g_print_owner)) enable_window(g_print_owner, true);
    results_dialog_enable(true);
}

// Runs inside AbortProc's message handling, in the middle of a print. It only sets the flag and
// clears away the dialog; print_workspace ends the document when the printing code returns.
void cancel_printing() {
    g_abort = true;
    // The owner is enabled before the dialog goes, so that it can become the active window again.
    enable_owner();
    Window d = g_print_dialog;
    // Reset before the window is destroyed, so that code run by the destruction no longer finds a
    // dialog.
    g_print_dialog = Window::none;
    if (is_window(d)) destroy_window(d);
}

}  // namespace

int PrintDlgProc(Window dialog, unsigned msg, std::uintptr_t, std::intptr_t) {
    switch (msg) {
        case WM_INITDIALOG:
            WIN_CENTER(dialog);
            set_dlg_item_text(dialog, IDC_PRINT_JOB,
                              SZFILENAME.empty() ? "(untitled)" : SZFILENAME);
            set_dlg_item_text(dialog, IDC_PRINT_PRINTER, printer_caption(g_printing_on));
            return 1;
        case WM_COMMAND:  // Cancel, or any other command
            cancel_printing();
            return 1;
        default:
            return 0;
    }
}

int AbortProc(platform::PrinterContext&, int) {
    Msg msg;
    // Takes messages for all windows and stops as soon as one of them has led to a Cancel.
    while (!g_abort && peek_message(msg, Window::none, 0, 0, true)) {
        if (msg.message == WM_QUIT) {
            // Printing cannot end the program: the quit waits for the message loop.
            post_quit_message(static_cast<int>(msg.wparam));
            // Without leaving the loop the next peek would fetch the quit just posted, again and
            // again.
            break;
        }
        // The dialog is modeless, so its keyboard handling has to be asked for here; other
        // messages are dispatched as usual and windows keep repainting.
        if (!is_window(g_print_dialog) || !is_dialog_message(g_print_dialog, msg)) {
            translate_message(msg);
            dispatch_message(msg);
        }
    }
    return g_abort ? 0 : 1;
}

namespace {

// The lines of the Printer Setup list and the choice each stands for.
std::vector<PrinterChoice> g_setup_lines;

PrinterChoice setup_line_choice(Window dialog) {
    // Negative when no line is selected, which gives an empty choice.
    long sel = send_dlg_item_message(dialog, IDC_PRINT_PRINTER, LB_GETCURSEL);
    if (sel < 0 || sel >= static_cast<long>(g_setup_lines.size())) return {};
    return g_setup_lines[static_cast<std::size_t>(sel)];
}

void fill_setup_list(Window dialog) {
    const PrinterChoice& current = print_printer();
    g_setup_lines.clear();
    send_dlg_item_message(dialog, IDC_PRINT_PRINTER, LB_RESETCONTENT);
    // The first line is selected when the current printer is not in the list.
    int selected = 0;
    for (PrinterChoice p : printer_list()) {
        // The PDF line shows the file already chosen, or the default path when another printer is
        // current.
        if (p.is_pdf()) p.port = current.is_pdf() ? current.port : print_default_pdf_path();
        std::string line = printer_caption(p);
        send_dlg_item_message(dialog, IDC_PRINT_PRINTER, LB_ADDSTRING, 0,
                              reinterpret_cast<std::intptr_t>(line.c_str()));
        // Ports tell apart two entries of the same device; for the PDF printer the device is
        // enough.
        if (p.device == current.device && (p.port == current.port || p.is_pdf()))
            selected = static_cast<int>(g_setup_lines.size());
        // The list index is used as the index into this vector, so the lines must stay in the
        // order they were added.
        g_setup_lines.push_back(p);
    }
    send_dlg_item_message(dialog, IDC_PRINT_PRINTER, LB_SETCURSEL,
                          static_cast<std::uintptr_t>(selected));
}

}  // namespace

int PrintSetupDlgProc(Window dialog, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            WIN_CENTER(dialog);
            fill_setup_list(dialog);
            return 1;
        case WM_COMMAND: {
            CommandParams c = command_params(wparam, lparam);
            // The Setup button and a double click on a line both open the printer's own set-up
            // first; a plain OK takes the line as it is.
            bool setup =
                c.id == IDC_PRINT_SETUP || (c.id == IDC_PRINT_PRINTER && c.code == LBN_DBLCLK);
            if (c.id == IDOK || setup) {
                PrinterChoice chosen = setup_line_choice(dialog);
                if (!chosen.empty() && setup && !printer_setup_dialog(dialog, chosen)) {
                    return 1;  // the set-up was not confirmed: stay
                }
                // With no line selected the dialog still closes and the former printer stays.
                if (!chosen.empty()) print_set_printer(chosen);
                end_dialog(dialog, 1);
                return 1;
            }
            if (c.id == IDCANCEL) {
                end_dialog(dialog, 0);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- the commands ----------------------------------------------------------------------------

Window print_dialog_window() {
    return g_print_dialog;
}

const PrintReport& print_last_report() {
    return g_report;
}

int print_workspace(Window owner, const PrinterChoice& printer, const PrintOptions& options) {
    // Cleared first, so a print that fails early does not show the figures of the one before.
    g_report = PrintReport{};
    ++g_runs;
    PrinterContext dc(printer);
    // Leaves before the owner is disabled, so there is nothing to undo.
    if (!dc.ok()) return 1;
    g_report.resolution = dc.resolution();
    g_report.offset = dc.page_offset();
    // Only the Printing dialog takes input while the print runs.
    if (is_window(owner)) enable_window(owner, false);
    results_dialog_enable(false);
    // The flag, owner and printer are set before create_dialog, because PrintDlgProc reads
    // g_printing_on while the dialog is being created.
    g_abort = false;
    g_print_owner = owner;
    g_printing_on = printer;
    g_print_dialog = create_dialog("PrintDlgBox", owner, PrintDlgProc);
    dc.set_abort_proc(&kudra::AbortProc);

    bool error = false;
    if (dc.start_doc(SZAPPNAME) <= 0) {
        error = true;
    } else {
        Printout out(dc, options);
        // end_doc is reached only after a complete run; otherwise abort_doc below drops the
        // document.
        if (!out.run() || dc.end_doc() <= 0) error = true;
    }
    if (error) dc.abort_doc();
    g_report.pages = error ? 0 : dc.pages();
    // After a Cancel, cancel_printing has already enabled the owner and destroyed the dialog.
    if (!g_abort) {
        enable_owner();
        if (is_window(g_print_dialog)) destroy_window(g_print_dialog);
    }
    g_print_dialog = Window::none;
    g_print_owner = Window::none;
    // 0 stands for a finished print, 1 for a failure or a Cancel, even one that came after the
    // last page.
    return error || g_abort ? 1 : 0;
}

int CMD_PRINT(Window owner) {
    PrinterChoice printer = print_printer();
    if (dialog_box("PrintOpt", owner, PrintOptDlgProc) != 1) return 1;
    return print_workspace(owner, printer, g_dialog_options);
}

// The result is the same for OK and Cancel; a new choice is found in g_printer.
int CMD_PRINTSETUP(Window owner) {
    dialog_box("PrintSetup", owner, PrintSetupDlgProc);
    return 1;
}

void print_choose_pdf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute, so a later change of the current directory does not move the output. If that
    // fails, the path is used as given.
    fs::path target = fs::absolute(path, ec);
    print_set_printer({PDF_PRINTER, PDF_DRIVER, ec ? path : target.string()});
}

int print_runs() {
    return g_runs;
}

void print_set_page_hook(std::function<void(int)> hook) {
    g_page_hook = std::move(hook);
}

// Prints without the Print dialog, using the stored options, and leaves the PDF file as the
// current printer choice.
int print_to_pdf(const std::string& path) {
    print_choose_pdf(path);
    int result = print_workspace(HAPPWND, print_printer(), print_options_load());
    InfoContext screen;
    // Done after a failed print too, since the run may have switched the color map before it
    // stopped.
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    return result;
}

// ---- joining the frame -------------------------------------------------------------------------

namespace {

// The frame puts the color map back on the screen once a print is over.
int print_command(Window owner) {
    int result = CMD_PRINT(owner);
    InfoContext screen;
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    return result;
}

}  // namespace

void print_join_frame() {
    // Registers the wrapper instead of CMD_PRINT, so that the color map returns to the screen.
    // Printer Setup does not switch the device and needs no wrapper.
    mwin_set_command(IDM_PRINT, print_command);
    mwin_set_command(IDM_PRINTSETUP, CMD_PRINTSETUP);
}

}  // namespace kudra
