// Printing: the print options with their defaults and clamps, the page plan on pages of
// two sizes at two resolutions, and real prints into PDF files read back with pdftotext
// and pdftoppm (the title, the footers, every residue line with its count, the block
// lines clipped to their sequences, the schematic's bars where the layout puts them), the
// Print and Printer Setup dialogs, and a Cancel that leaves no file claimed as done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/limits.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/seq.h"
#include "platform/qt/dialog.h"
#include "platform/qt/display.h"
#include "platform/qt/layer_impl.h"
#include "platform/qt/printer.h"
#include "platform/services/profile.h"
#include "resources/dlgids.h"
#include "resources/ids.h"
#include "search/rsltdlg.h"
#include "tests/ui/gui_fixture.h"
#include "ui/bwin.h"
#include "ui/clr.h"
#include "ui/filecmds.h"
#include "ui/mwin.h"
#include "ui/print.h"

namespace kudra::test {
namespace {

using namespace platform;

// ---- options ------------------------------------------------------------------------------

TEST(PrintOptions, ParsedWithDefaultsAndClamps) {
    struct Case {
        const char* text;
        PrintOptions want;
    } cases[] = {
        {"", {true, true, true, 60}},           {"1,1,1,60", {true, true, true, 60}},
        {"0,1,0,80", {false, true, false, 80}}, {"1,1,1,5", {true, true, true, 10}},
        {"1,1,1,500", {true, true, true, 160}}, {"0,0,0,-3", {false, false, false, 10}},
        {"x,0,,abc", {true, false, true, 60}},  {"2,1", {true, true, true, 60}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(print_options_parse(c.text), c.want) << c.text;
        EXPECT_EQ(print_options_parse(print_options_format(c.want)), c.want) << c.text;
    }
    EXPECT_EQ(print_options_format({false, true, true, 10}), "0,1,1,10");
}

TEST(PrintOptions, TypedLineLengthIsClampedAndNoNumberKeepsIt) {
    EXPECT_EQ(print_line_length_typed(60, true, 5), 10);
    EXPECT_EQ(print_line_length_typed(60, true, 500), 160);
    EXPECT_EQ(print_line_length_typed(60, true, 75), 75);
    EXPECT_EQ(print_line_length_typed(72, false, 0), 72);
}

// ---- the page plan --------------------------------------------------------------------------

// Letter and A4 at 300 and 600 pixels per inch, with the 12-point text font's height and
// leading and the 14-point heading's height as the fonts give them at each resolution.
struct Page {
    const char* name;
    int W, H, cw, text_height, leading, heading;
};
constexpr Page kPages[] = {
    {"Letter 300", 2400, 3150, 30, 56, 2, 66},
    {"A4 300", 2330, 3380, 30, 56, 2, 66},
    {"Letter 600", 4800, 6300, 60, 112, 4, 132},
    {"A4 600", 4660, 6760, 60, 112, 4, 132},
};

PageMetrics metrics_of(const Page& p) {
    return page_metrics(p.W, p.H, p.cw, p.text_height, p.leading, p.heading);
}

TEST(PrintPlan, PageMetricsFollowTheFonts) {
    for (const Page& p : kPages) {
        PageMetrics m = metrics_of(p);
        EXPECT_EQ(m.th, p.text_height + p.leading) << p.name;
        EXPECT_EQ(m.lh, p.text_height + 2 * p.leading) << p.name;
        EXPECT_EQ(m.N, p.H / m.lh - 6) << p.name;
    }
    // The two resolutions give the same lines per page for the same paper.
    EXPECT_EQ(metrics_of(kPages[0]).N, metrics_of(kPages[2]).N);
    EXPECT_EQ(metrics_of(kPages[1]).N, metrics_of(kPages[3]).N);
}

TEST(PrintPlan, AnEmptyWorkspacePrintsEachHeadingOnItsOwnPage) {
    for (const Page& p : kPages) {
        PrintPlan plan = plan_print(metrics_of(p), PrintOptions{}, PrintContent{});
        ASSERT_EQ(plan.items.size(), 4u) << p.name;  // three headings and the schematic
        EXPECT_EQ(plan.pages, 3) << p.name;
        EXPECT_EQ(plan.items[0].kind, PrintItem::Kind::heading);
        EXPECT_EQ(plan.items[2].page, 2);
        EXPECT_EQ(plan.items[2].line, 3);
        EXPECT_EQ(plan.items[3].page, 3);
        EXPECT_EQ(plan.items[3].section, 2);
    }
    PrintOptions none{false, false, false, 60};
    EXPECT_EQ(plan_print(metrics_of(kPages[0]), none, PrintContent{}).pages, 0);
}

TEST(PrintPlan, AGroupOfThirtyRowsStartsANewPageWhenFewerLinesAreLeft) {
    for (const Page& p : kPages) {
        PageMetrics m = metrics_of(p);
        PrintContent c;
        c.last_row = 30;
        c.columns = 600;
        PrintOptions o{false, true, false, 60};
        PrintPlan plan = plan_print(m, o, c);
        int groups = 0, expected_line = 6, expected_page = 1;
        for (const PrintItem& item : plan.items) {
            if (item.kind != PrintItem::Kind::group) continue;
            // 32 lines a group: it starts a new page when fewer than 30 lines are left.
            if (m.N - expected_line < 30) {
                expected_line = 3;
                ++expected_page;
            }
            EXPECT_EQ(item.page, expected_page) << p.name << " group " << groups;
            EXPECT_EQ(item.line, expected_line) << p.name << " group " << groups;
            EXPECT_EQ(item.first, 60 * groups);
            EXPECT_LE(item.line + 30 - 1, m.N) << p.name;
            expected_line += 32;
            ++groups;
        }
        EXPECT_EQ(groups, 10) << p.name;
        EXPECT_EQ(plan.pages, expected_page) << p.name;
    }
}

TEST(PrintPlan, ABlockOfTwentyFiveMembersNearTheBottomMovesToANewPage) {
    PageMetrics m = metrics_of(kPages[0]);  // 46 lines a page
    ASSERT_EQ(m.N, 46);
    // A first block of 10 members and 10 columns takes lines 6 .. 24; the second block
    // starts at line 25, where 25 members and the 6 lines above them no longer fit.
    for (int members : {25, 5}) {
        PrintContent c;
        c.blocks.push_back({10, 10});
        c.blocks.push_back({members, 100});
        PrintPlan plan = plan_print(m, {false, false, true, 60}, c);
        const PrintItem* second = nullptr;
        for (const PrintItem& item : plan.items)
            if (item.kind == PrintItem::Kind::block && item.block == 1) second = &item;
        ASSERT_NE(second, nullptr);
        if (members == 25) {
            EXPECT_EQ(second->page, 2);
            EXPECT_EQ(second->line, 3);
        } else {
            EXPECT_EQ(second->page, 1);
            EXPECT_EQ(second->line, 25);
        }
        // Its chunks: 60 and 40 columns, each member a line.
        std::vector<std::pair<int, int>> chunks;
        for (const PrintItem& item : plan.items)
            if (item.kind == PrintItem::Kind::chunk && item.block == 1)
                chunks.push_back({item.first, item.count});
        EXPECT_EQ(chunks, (std::vector<std::pair<int, int>>{{0, 60}, {60, 40}}));
    }
}

// Over many random workspaces: no page is empty, items of one page are in line order,
// every chunk and group that can fit on a page lies on its page, and every section starts
// a page.
TEST(PrintPlan, RandomWorkspacesKeepThePageRules) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const Page& p = kPages[round % 4];
        PageMetrics m = metrics_of(p);
        PrintContent c;
        c.last_row = static_cast<int>(rng() % 31);
        c.columns = c.last_row ? 1 + static_cast<int>(rng() % 2000) : 0;
        int blocks = static_cast<int>(rng() % 12);
        for (int b = 0; b < blocks; ++b)
            c.blocks.push_back({static_cast<int>(rng() % 31), static_cast<int>(rng() % 400)});
        PrintOptions o{rng() % 2 == 0, rng() % 3 != 0, rng() % 3 != 0,
                       10 + static_cast<int>(rng() % 151)};
        PrintPlan plan = plan_print(m, o, c);
        std::map<int, int> per_page;
        int last_page = 1, last_line = 0;
        for (const PrintItem& item : plan.items) {
            ++per_page[item.page];
            ASSERT_GE(item.page, last_page);
            if (item.page == last_page) {
                ASSERT_GE(item.line, last_line);
            }
            last_page = item.page;
            last_line = item.line;
            if (item.kind == PrintItem::Kind::heading) {
                EXPECT_EQ(item.line, 3);
            }
            if (item.kind == PrintItem::Kind::group && c.last_row <= m.N - 3) {
                EXPECT_LE(item.line + c.last_row - 1, m.N);
            }
            if (item.kind == PrintItem::Kind::chunk) {
                int members = c.blocks[static_cast<std::size_t>(item.block)].members;
                if (members <= m.N - 3) {
                    EXPECT_LE(item.line + members, m.N);
                }
                EXPECT_LE(item.count, o.line_length);
            }
        }
        for (int page = 1; page <= plan.pages; ++page)
            EXPECT_GT(per_page[page], 0) << "page " << page << " of " << plan.pages << " is empty";
        EXPECT_EQ(plan.pages, plan.items.empty() ? 0 : plan.items.back().page);
    }
}

TEST(PrintPlan, TheSchematicKeepsEveryRowAndTheRulerOnThePage) {
    for (const Page& p : kPages) {
        PageMetrics m = metrics_of(p);
        // Few rows: the pitch is three lines.
        SchematicPlace few = schematic_place(m, 6, 6);
        EXPECT_EQ(few.pitch, 3 * m.lh) << p.name;
        // Thirty rows would run off the page at three lines each: the pitch shrinks.
        SchematicPlace all = schematic_place(m, 6, 30);
        EXPECT_LT(all.pitch, 3 * m.lh) << p.name;
        EXPECT_GT(all.pitch, m.lh) << p.name;
        EXPECT_EQ(all.ruler_y, all.top + 31 * all.pitch);
        EXPECT_LE(all.caption_y + m.hh, m.H - 3 * m.lh) << p.name;
        EXPECT_EQ(all.left, 16 * m.cw);
        EXPECT_EQ(all.right, m.W - 10 * m.cw);
    }
    // A landscape page still holds all thirty.
    PageMetrics wide = page_metrics(3300, 2400, 30, 56, 2, 66);
    SchematicPlace s = schematic_place(wide, 6, 30);
    EXPECT_LE(s.caption_y + wide.hh, wide.H - 3 * wide.lh);
}

// ---- real prints ---------------------------------------------------------------------------

bool have_tool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

std::vector<std::string> split_pages(const std::string& text) {
    std::vector<std::string> pages;
    std::string cur;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && cur.find_first_not_of(" \n") != std::string::npos) pages.push_back(cur);
    return pages;
}

// The text with every run of blanks made one blank (pdftotext spaces words its own way).
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

class PrintTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        write_profile("[KUDRA]\nMAXIMIZE=0\n");
    }
    void TearDown() override {
        print_set_page_hook(nullptr);
        print_set_printer({});
        printer_forget_page_layouts();
        GuiTest::TearDown();
    }
    void open(const std::string& fasta) {
        std::string path = dir.file("seqs.pep");
        write_file(path, fasta);
        ASSERT_EQ(start(path), 1);
    }
    PrinterChoice pdf(const std::string& name) { return {PDF_PRINTER, PDF_DRIVER, dir.file(name)}; }
    int print(const std::string& name, PrintOptions o = {}) {
        int r = print_workspace(HAPPWND, pdf(name), o);
        InfoContext screen;
        CLR_SWITCHDEVICE(screen, kScreenDevice);
        return r;
    }
};

// Three sequences: rows of 70, 25 and 64 residues.
const char* kThree =
    ">alpha first\n"
    "MKVLAAGIVGLLLAVSQAQAEDLKKCTGQWVESAKAAFEEAEKIRAEALRQLGKAVEEYFKAGEELLEKA\n"
    ">beta second\n"
    "MSTNPKPQRKTKRNTNRRPQDVKFP\n"
    ">gamma third\n"
    "GSHMASMTGGQQMGRGSEFELRRQACGRTRAPPPPPLRSGCLGKCWNNLEKYASDTSGSIKSDC\n";

TEST_F(PrintTest, APdfCarriesTitleFootersResidueLinesAndBlocks) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    open(kThree);
    std::snprintf(SZALNTITLE, sizeof SZALNTITLE, "%s", "Kinase family, draft");
    // A block whose second member's range lies partly before its sequence, and whose
    // third member is excluded.
    ObjId ids[3] = {ALN_SEQID(1), ALN_SEQID(2), ALN_SEQID(3)};
    int starts[3] = {10, 0, 5};
    ObjId block = BLK_NEW(3, ids, starts, 8, 0.0, 25);
    ASSERT_NE(block, 0);
    BLK_SETNAME(block, "motif A");
    ASSERT_EQ(BLK_SETBOUNDS(block, 4, 18), 1);  // member 2 now starts 6 residues early
    ASSERT_TRUE(BLK_SETMASK(block, 0x3));
    ASSERT_NE(BWIN_INSERT(block), 0);

    ASSERT_EQ(print("three.pdf", {true, true, true, 30}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("three.pdf.part")));
    std::string text = run("pdftotext -layout '" + dir.file("three.pdf") + "' -");
    std::vector<std::string> pages = split_pages(text);
    ASSERT_EQ(static_cast<int>(pages.size()), print_last_report().pages);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].find("Kinase family, draft"), std::string::npos) << "page " << i + 1;
        EXPECT_NE(squeeze(pages[i]).find("KUDRA, seqs.pep, "), std::string::npos)
            << "page " << i + 1;
        EXPECT_NE(pages[i].find("Page " + std::to_string(i + 1)), std::string::npos);
    }
    EXPECT_NE(pages[0].find("Schematic"), std::string::npos);
    EXPECT_NE(pages[0].find("sequence position"), std::string::npos);
    EXPECT_NE(pages[1].find("Alignment"), std::string::npos);
    EXPECT_NE(pages[2].find("Blocks"), std::string::npos);

    // Every residue line: the letters of the groups, one after another, are the row's
    // sequence, and each line's number counts the residues printed up to its end.
    std::map<std::string, std::string> letters;
    std::map<std::string, int> lines_of;
    std::istringstream in(pages[1]);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (w.size() != 3 || (w[0] != "alpha" && w[0] != "beta" && w[0] != "gamma")) continue;
        std::string& so_far = letters[w[0]];
        for (char ch : w[1])
            if (ch != '-') so_far += ch;
        EXPECT_EQ(std::stoi(w[2]), static_cast<int>(so_far.size())) << line;
        ++lines_of[w[0]];
    }
    EXPECT_EQ(lines_of["alpha"], 3);  // 70 columns at 30 a line
    EXPECT_EQ(lines_of["beta"], 3);
    EXPECT_EQ(letters["alpha"].size(), 70u);
    EXPECT_EQ(letters["beta"], "mstnpkpqrktkrntnrrpqdvkfp");
    EXPECT_EQ(letters["gamma"].size(), 64u);

    // The block: its name, its scores line, and each member clipped to its sequence.
    EXPECT_NE(pages[2].find("motif A"), std::string::npos);
    EXPECT_NE(squeeze(pages[2]).find("m = 3, length = 14, linked? no"), std::string::npos);
    EXPECT_NE(squeeze(pages[2]).find("significant? P = "), std::string::npos);
    std::map<std::string, std::vector<std::string>> member;
    std::istringstream blocks(pages[2]);
    for (std::string line; std::getline(blocks, line);) {
        std::vector<std::string> w = words(line);
        if (!w.empty() && (w[0] == "alpha" || w[0] == "beta" || w[0] == "gamma")) member[w[0]] = w;
    }
    // alpha: offset 0, positions 4..17 (1-based 5..18).
    EXPECT_EQ(member["alpha"], (std::vector<std::string>{"alpha", "AAGIVGLLLAVSQA", "18"}));
    // beta: offset 10, positions -6..7: only its first 8 residues, ending at 8.
    EXPECT_EQ(member["beta"], (std::vector<std::string>{"beta", "MSTNPKPQ", "8"}));
    // gamma (excluded): offset 5, positions -1..12: residues 1..13.
    EXPECT_EQ(member["gamma"], (std::vector<std::string>{"gamma", "GSHMASMTGGQQM", "13"}));
}

TEST_F(PrintTest, AnEmptyUntitledWorkspacePrintsTheHeadingsAlone) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ASSERT_EQ(start(), 1);
    ASSERT_EQ(print("empty.pdf"), 0);
    std::vector<std::string> pages =
        split_pages(run("pdftotext -layout '" + dir.file("empty.pdf") + "' -"));
    ASSERT_EQ(pages.size(), 3u);
    const char* headings[3] = {"Schematic", "Alignment", "Blocks"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> w = words(pages[static_cast<std::size_t>(i)]);
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w[0], headings[i]);
        // The heading, the footer and nothing else ("sequence position" under the ruler of
        // the schematic, which has no columns).
        std::string page = squeeze(pages[static_cast<std::size_t>(i)]);
        EXPECT_NE(page.find("KUDRA, (untitled), "), std::string::npos) << page;
        EXPECT_NE(page.find("Page " + std::to_string(i + 1)), std::string::npos);
    }
}

TEST_F(PrintTest, TheSchematicsBarsLieWhereTheLayoutPutsThem) {
    if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    open(kThree);
    ASSERT_EQ(print("bars.pdf", {true, false, false, 60}), 0);
    const PrintReport& r = print_last_report();
    ASSERT_EQ(r.pages, 1);
    const PageMetrics& m = r.metrics;
    SchematicPlace s = schematic_place(m, 6, 3);
    // The bars' middle column, on the paper, in device pixels; render a strip of it at the
    // device's own resolution.
    int x = r.offset.x + (s.left + s.right) / 4;             // inside all three rows' residues
    int top = r.offset.y + s.top, height = s.pitch * 7 / 2;  // above the ruler
    std::string ppm = dir.file("strip");
    run("pdftoppm -gray -r " + std::to_string(r.resolution) + " -x " + std::to_string(x) + " -y " +
        std::to_string(top) + " -W 1 -H " + std::to_string(height) + " '" + dir.file("bars.pdf") +
        "' '" + ppm + "' -singlefile");
    std::string pgm = read_file(ppm + ".pgm");
    // The header "P5\n1 H\n255\n", then one byte a pixel.
    std::size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < pgm.size(); ++pos)
        if (pgm[pos] == '\n' || pgm[pos] == ' ') ++fields;
    ASSERT_GE(pgm.size(), pos + static_cast<std::size_t>(height));
    std::vector<int> dark;  // rows of the strip where a dark run starts
    for (int y = 0; y < height; ++y) {
        bool is_dark = static_cast<unsigned char>(pgm[pos + static_cast<std::size_t>(y)]) < 128;
        bool was_dark =
            y > 0 && static_cast<unsigned char>(pgm[pos + static_cast<std::size_t>(y - 1)]) < 128;
        if (is_dark && !was_dark) dark.push_back(y);
    }
    // Each row r is a framed bar centred on r * pitch: a dark edge above and below it.
    const int thin = m.lh / 3 + 1;
    ASSERT_EQ(dark.size(), 6u);
    for (int row = 1; row <= 3; ++row) {
        int centre = s.pitch * row;
        EXPECT_NEAR(dark[static_cast<std::size_t>(2 * row - 2)], centre - thin / 2, 3)
            << "row " << row;
        EXPECT_NEAR(dark[static_cast<std::size_t>(2 * row - 1)], centre - thin / 2 + thin - 1, 3)
            << "row " << row;
    }
}

TEST_F(PrintTest, CancelLeavesNoFileClaimedAsDone) {
    // Thirty long rows: many pages.
    std::string fasta;
    std::mt19937 rng(3);
    const char* aa = "ACDEFGHIKLMNPQRSTVWY";
    for (int i = 0; i < 30; ++i) {
        fasta += ">s" + std::to_string(i + 1) + "\n";
        for (int j = 0; j < 4000; ++j) fasta += aa[rng() % 20];
        fasta += "\n";
    }
    open(fasta);
    std::string target = dir.file("long.pdf");
    write_file(target, "an older print\n");
    QElapsedTimer since_cancel;
    bool pressed = false;
    // Cancel is pressed once the first page is out, while the Printing dialog stands; the
    // click reaches the dialog through the abort procedure's message pumping.
    print_set_page_hook([&](int) {
        if (pressed) return;
        Window d = print_dialog_window();
        ASSERT_TRUE(is_window(d));
        EXPECT_EQ(get_dlg_item_text(d, IDC_PRINT_JOB), "seqs.pep");
        EXPECT_EQ(get_dlg_item_text(d, IDC_PRINT_PRINTER), "PDF file on " + target);
        // For contributors: KUDRA_SCREENSHOT_DIR=DIR keeps an image of the dialog.
        if (const char* shots = std::getenv("KUDRA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(save_window_image(HAPPWND, std::string(shots) + "/printing.png"));
        }
        EXPECT_FALSE(is_window_enabled(HAPPWND));
        EXPECT_FALSE(is_window_enabled(HRESULTS));
        since_cancel.start();
        pressed = true;
        post_message(d, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED),
                     window_lparam(get_dlg_item(d, IDCANCEL)));
    });
    EXPECT_EQ(print("long.pdf", {false, true, false, 60}), 1);
    print_set_page_hook(nullptr);
    ASSERT_TRUE(pressed);
    std::printf("[ info ] the print ended %lld ms after Cancel\n",
                static_cast<long long>(since_cancel.elapsed()));
    EXPECT_EQ(print_last_report().pages, 0);
    EXPECT_EQ(read_file(target), "an older print\n");
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    EXPECT_FALSE(is_window(print_dialog_window()));
    EXPECT_TRUE(is_window_enabled(HAPPWND));
    EXPECT_TRUE(is_window_enabled(HRESULTS));
}

TEST_F(PrintTest, APrinterThatCannotBeHadPrintsNothing) {
    open(kThree);
    EXPECT_EQ(print_workspace(HAPPWND, {"no such queue", CUPS_DRIVER, "CUPS"}, PrintOptions{}), 1);
    EXPECT_EQ(print_workspace(HAPPWND, {PDF_PRINTER, PDF_DRIVER, ""}, PrintOptions{}), 1);
    // A PDF file in a directory that does not exist.
    EXPECT_EQ(
        print_workspace(HAPPWND, {PDF_PRINTER, PDF_DRIVER, dir.file("none/x.pdf")}, PrintOptions{}),
        1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    EXPECT_TRUE(is_window_enabled(HAPPWND));
}

TEST_F(PrintTest, ThePrintDialogShowsAndStoresTheOptions) {
    open(kThree);
    write_profile_string(kProfileName, "KUDRA", "PRTOPTS", "1,0,1,72");
    print_set_printer(pdf("dialog.pdf"));
    std::string shown_printer;
    bool checks[3] = {};
    std::string shown_length;
    QTimer::singleShot(0, timers(), [&] {
        Window d = find_dialog("Print");
        ASSERT_TRUE(is_window(d));
        shown_printer = get_dlg_item_text(d, IDC_PRINT_PRINTER);
        checks[0] = is_dlg_button_checked(d, IDC_PRINT_SCHEMATIC);
        checks[1] = is_dlg_button_checked(d, IDC_PRINT_ALIGNMENT);
        checks[2] = is_dlg_button_checked(d, IDC_PRINT_BLOCKS);
        shown_length = get_dlg_item_text(d, IDC_PRINT_LINELEN);
        check_dlg_button(d, IDC_PRINT_SCHEMATIC, false);
        check_dlg_button(d, IDC_PRINT_ALIGNMENT, true);
        set_dlg_item_text(d, IDC_PRINT_LINELEN, "5");
        send_message(d, WM_COMMAND, command_wparam(IDOK, BN_CLICKED));
    });
    EXPECT_EQ(mwin_command(IDM_PRINT)(HAPPWND), 0);
    EXPECT_EQ(shown_printer, "PDF file on " + dir.file("dialog.pdf"));
    EXPECT_TRUE(checks[0]);
    EXPECT_FALSE(checks[1]);
    EXPECT_TRUE(checks[2]);
    EXPECT_EQ(shown_length, "72");
    char stored[64] = "";
    read_profile_string(kProfileName, "KUDRA", "PRTOPTS", "", stored, sizeof stored);
    EXPECT_STREQ(stored, "0,1,1,10");
    EXPECT_TRUE(std::filesystem::exists(dir.file("dialog.pdf")));
    EXPECT_EQ(print_last_report().pages, 2);  // alignment and blocks
    // The frame put the color map back on the screen.
    EXPECT_EQ(clr_current_device(), kScreenDevice);

    // Cancel prints nothing and stores nothing.
    QTimer::singleShot(0, timers(), [&] {
        Window d = find_dialog("Print");
        ASSERT_TRUE(is_window(d));
        check_dlg_button(d, IDC_PRINT_BLOCKS, false);
        send_message(d, WM_COMMAND, command_wparam(IDCANCEL, BN_CLICKED));
    });
    std::filesystem::remove(dir.file("dialog.pdf"));
    EXPECT_EQ(CMD_PRINT(HAPPWND), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("dialog.pdf")));
    read_profile_string(kProfileName, "KUDRA", "PRTOPTS", "", stored, sizeof stored);
    EXPECT_STREQ(stored, "0,1,1,10");
}

TEST_F(PrintTest, PrinterSetupListsThePdfPrinterAndChoosesALine) {
    open(kThree);
    std::vector<std::string> lines;
    QTimer::singleShot(0, timers(), [&] {
        Window d = find_dialog("Printer Setup");
        ASSERT_TRUE(is_window(d));
        long n = send_dlg_item_message(d, IDC_PRINT_PRINTER, LB_GETCOUNT);
        for (long i = 0; i < n; ++i) {
            char text[512] = "";
            send_dlg_item_message(d, IDC_PRINT_PRINTER, LB_GETTEXT, static_cast<std::uintptr_t>(i),
                                  reinterpret_cast<std::intptr_t>(text));
            lines.push_back(text);
        }
        send_dlg_item_message(d, IDC_PRINT_PRINTER, LB_SETCURSEL,
                              static_cast<std::uintptr_t>(n - 1));
        send_message(d, WM_COMMAND, command_wparam(IDOK, BN_CLICKED));
    });
    EXPECT_EQ(CMD_PRINTSETUP(HAPPWND), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "PDF file on " + dir.path().string() + "/seqs.pdf");
    EXPECT_EQ(print_printer(), (PrinterChoice{PDF_PRINTER, PDF_DRIVER, dir.file("seqs.pdf")}));
    // One line per queue of the print service, then the PDF printer.
    EXPECT_EQ(lines.size(), printer_list().size());
}

// "Setup..." on the PDF printer: the file is chosen first, then the page in Qt's page set-up
// dialog; confirming both makes the choice with that file, and a landscape page prints on
// pages wider than tall.
TEST_F(PrintTest, SetupChoosesThePdfFileAndThePage) {
    open(kThree);
    std::string chosen = dir.file("chosen.pdf");
    std::vector<std::string> seen;
    int steady = 0;  // ticks the file dialog has shown the file wanted
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Each dialog is answered once, from within its own loop.
        if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible()) {
            if (!seen.empty() && seen.back() == "file") return;
            // The dialog puts its own first choice into its file name field once it has read
            // the directory, and selectFile() can lose against that: type the file into the
            // field, as a user does, until the dialog reads it back steadily, then accept.
            const QString want = QString::fromStdString(chosen);
            if (files->selectedFiles().value(0) != want) {
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(want);
                else
                    files->selectFile(want);
                steady = 0;
                return;
            }
            if (++steady < 3) return;
            seen.push_back("file");
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto* page = qobject_cast<QPageSetupDialog*>(modal); page && page->isVisible()) {
            if (!seen.empty() && seen.back() == "page") return;
            seen.push_back("page");
            for (QRadioButton* b : page->findChildren<QRadioButton*>())
                if (b->text().contains("Landscape")) b->click();
            QMetaObject::invokeMethod(page, "accept", Qt::QueuedConnection);
        } else if (Window d = find_dialog("Printer Setup"); is_window(d) && seen.empty()) {
            long n = send_dlg_item_message(d, IDC_PRINT_PRINTER, LB_GETCOUNT);
            send_dlg_item_message(d, IDC_PRINT_PRINTER, LB_SETCURSEL,
                                  static_cast<std::uintptr_t>(n - 1));
            seen.push_back("setup");
            // Posted: the set-up runs its own dialogs, outside this timer's call.
            post_message(d, WM_COMMAND, command_wparam(IDC_PRINT_SETUP, BN_CLICKED));
        }
    });
    driver.start(20);
    EXPECT_EQ(CMD_PRINTSETUP(HAPPWND), 1);
    driver.stop();
    EXPECT_EQ(seen, (std::vector<std::string>{"setup", "file", "page"}));
    EXPECT_EQ(print_printer().device, PDF_PRINTER);
    EXPECT_EQ(print_printer().port, chosen);
    ASSERT_EQ(print_workspace(HAPPWND, print_printer(), {true, false, false, 60}), 0);
    const PageMetrics& m = print_last_report().metrics;
    EXPECT_GT(m.W, m.H);
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

}  // namespace
}  // namespace kudra::test
