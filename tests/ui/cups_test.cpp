// A print through a real print queue: a cupsd of the test's own (its own configuration,
// spool and socket) with a queue of the cups-pdf backend, which the workbench finds in its
// printer list and prints to; the PDF the backend writes is read back with pdfinfo and
// pdftoppm.
//
// It needs what a developer's machine and CI have after scripts/deps.sh test: cupsd,
// lpadmin, the cups-pdf backend and its PPD, poppler's tools, and root (the backend runs only as
// root).  Without them it is skipped with the reason.  The client library chooses its
// server once per process, so the test must be the first to ask for printers in its
// process: ctest runs every test in a process of its own; a whole run of the test program
// skips it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/qt/printer.h"
#include "tests/ui/gui_fixture.h"
#include "ui/clr.h"
#include "ui/mwin.h"
#include "ui/print.h"

extern char** environ;

namespace kudra::test {
namespace {

namespace fs = std::filesystem;
using namespace platform;

constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kQueue = "KudraTestPDF";

bool have_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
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

// The share of dark pixels on a page of the PDF, rendered in gray at 40 pixels per inch.
double ink(const fs::path& pdf, int page, const fs::path& scratch) {
    fs::path out = scratch / ("ink-" + std::to_string(page));
    run("pdftoppm -gray -r 40 -f " + std::to_string(page) + " -l " + std::to_string(page) +
        " -singlefile '" + pdf.string() + "' '" + out.string() + "' 2>/dev/null");
    std::string pgm = read_file(out.string() + ".pgm");
    std::size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < pgm.size(); ++pos)
        if (pgm[pos] == '\n' || pgm[pos] == ' ') ++fields;
    if (pos >= pgm.size()) return 0.0;
    std::size_t dark = 0;
    for (std::size_t i = pos; i < pgm.size(); ++i)
        if (static_cast<unsigned char>(pgm[i]) < 128) ++dark;
    return static_cast<double>(dark) / static_cast<double>(pgm.size() - pos);
}

// The private print server: started in the constructor, stopped (by its process id) in the
// destructor.
class PrintServer {
  public:
    explicit PrintServer(const fs::path& root) : root_(root) {
        for (const char* d : {"spool", "cache", "state", "log", "tmp", "ppd"})
            fs::create_directories(root / d);
        // The filters run as the server's unprivileged user and write their temporary files
        // here.
        fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
        socket_ = (root / "cups.sock").string();
        write_file((root / "cupsd.conf").string(),
                   "Listen " + socket_ +
                       "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                       "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                       "</Location>\nDefaultAuthType None\n");
        std::string r = root.string();
        write_file((root / "cups-files.conf").string(),
                   "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                       "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nErrorLog " + r +
                       "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                       "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                       "SystemGroup root\n");
        std::string c = (root / "cupsd.conf").string(), s = (root / "cups-files.conf").string();
        char* argv[] = {const_cast<char*>("cupsd"),
                        const_cast<char*>("-f"),
                        const_cast<char*>("-c"),
                        c.data(),
                        const_cast<char*>("-s"),
                        s.data(),
                        nullptr};
        if (posix_spawnp(&pid_, "cupsd", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
        for (int i = 0; i < 100 && pid_ != 0 && !fs::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrintServer() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool running() const { return pid_ != 0 && fs::exists(socket_); }
    const std::string& socket() const { return socket_; }
    std::string log() const { return read_file((root_ / "log" / "error_log").string()); }

  private:
    fs::path root_;
    std::string socket_;
    pid_t pid_ = 0;
};

class CupsQueue : public GuiTest {};

TEST_F(CupsQueue, APrintThroughALocalPdfQueueIsReadBack) {
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "the print server is chosen once per process: run this test alone "
                        "(ctest does)";
    if (geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend runs only as root";
    for (const char* tool : {"cupsd", "lpadmin", "lpstat", "pdfinfo", "pdftoppm"})
        if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh test)";
    if (!fs::exists(kPpd) || !fs::exists(kBackend))
        GTEST_SKIP() << "printer-driver-cups-pdf is not installed (scripts/deps.sh test)";
    const char* home = std::getenv("HOME");
    if (!home) GTEST_SKIP() << "no HOME for the backend's output";

    PrintServer server(dir.path() / "cups");
    // A machine where no print server can start (a container without the rights) has
    // nothing to test against.
    if (!server.running()) GTEST_SKIP() << "cupsd did not start:\n" << server.log();
    ScopedEnv env("CUPS_SERVER", server.socket().c_str());
    std::string added =
        run(std::string("lpadmin -p ") + kQueue + " -v cups-pdf:/ -P " + kPpd + " -E 2>&1");
    std::string listed = run("lpstat -p 2>&1");
    if (listed.find(kQueue) == std::string::npos)
        GTEST_SKIP() << "the print server took no queue:\n" << added << listed;

    write_profile("[KUDRA]\nMAXIMIZE=0\nPRTOPTS=1,1,1,60\n");
    ASSERT_EQ(start(example_path()), 1);
    PrinterChoice queue;
    for (const PrinterChoice& p : printer_list())
        if (p.device == kQueue) queue = p;
    ASSERT_EQ(queue.device, kQueue) << "the queue is not in the printer list";
    EXPECT_EQ(queue.driver, CUPS_DRIVER);

    // The backend writes into ~/PDF (its configuration's Out); a job file newer than now.
    fs::path out_dir = fs::path(home) / "PDF";
    auto before = fs::file_time_type::clock::now();
    ASSERT_EQ(print_workspace(HAPPWND, queue, PrintOptions{}), 0);
    InfoContext screen;
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    fs::path written;
    for (int i = 0; i < 200 && written.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out_dir, ec))
            if (e.path().extension() == ".pdf" && e.last_write_time() >= before &&
                e.file_size() > 0)
                written = e.path();
    }
    ASSERT_FALSE(written.empty()) << "no PDF from the queue in " << out_dir << "\n" << server.log();
    // The backend has written it when the server holds no job any more (the job ends when
    // the backend exits: under load it may pause longer than any fixed wait) and its size
    // has stood still for a while.
    for (int i = 0; i < 300 && !run("lpstat -o 2>/dev/null").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::uintmax_t size = 0;
    for (int still = 0, i = 0; still < 5 && i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ec;
        std::uintmax_t now = fs::file_size(written, ec);
        still = now == size ? still + 1 : 0;
        size = now;
    }
    // The queue's file went through the server's filters and the backend's renderer, which
    // keep the pages but not the text's encoding: its pages carry about the ink of the same
    // print made straight into a PDF file.
    fs::path direct = dir.path() / "direct.pdf";
    ASSERT_EQ(print_workspace(HAPPWND, {PDF_PRINTER, PDF_DRIVER, direct.string()}, PrintOptions{}),
              0);
    CLR_SWITCHDEVICE(screen, kScreenDevice);
    fs::path queued = dir.path() / "queued.pdf";
    fs::copy_file(written, queued);
    fs::remove(written);
    EXPECT_NE(run("pdfinfo '" + queued.string() + "' 2>/dev/null").find("Pages:           3"),
              std::string::npos);
    for (int page = 1; page <= 3; ++page) {
        double a = ink(direct, page, dir.path()), b = ink(queued, page, dir.path());
        EXPECT_GT(a, 0.002) << "page " << page;
        // The backend's renderer draws the letters a little bolder.
        EXPECT_GT(b, 0.5 * a) << "page " << page;
        EXPECT_LT(b, 2.0 * a) << "page " << page;
    }
}

}  // namespace
}  // namespace kudra::test
