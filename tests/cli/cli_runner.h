// Runs kudra-cli as a user runs it, for the command-line tests: each test has its own
// directory and profile; a run gives the exit code and both output streams.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kudra::test {

struct CliRun {
    int rc = -1;
    std::string out, err;
};

// A run on a terminal of its own that was sent Ctrl-C.
struct InterruptedRun {
    std::string shown;  // what the terminal showed (standard error, and output not sent to a file)
    bool interrupted = false;  // the awaited text appeared and SIGINT was sent
    bool exited = false;       // the program ended through exit, not by a signal
    int rc = -1;
};

class CliFixture : public ::testing::Test {
  protected:
    // Runs kudra-cli with this test's profile; arguments are passed as written (no quoting).
    CliRun cli(const std::string& args) {
        const std::string err_path = dir.file("stderr.txt");
        const std::string cmd = std::string(KUDRA_CLI) + " --profile " + dir.file("KUDRA.INI") +
                                " " + args + " 2>" + err_path;
        CliRun r;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = pclose(p);
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = read_file(err_path);
        return r;
    }
    // `dump --json` of a file, which must succeed.
    nlohmann::json dump(const std::string& file) {
        CliRun r = cli("dump --json " + file);
        EXPECT_EQ(r.rc, 0) << r.err;
        return r.rc == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    // Runs kudra-cli with args on a new terminal, standard output going to out (a file
    // name; "" for /dev/null), and sends it SIGINT once the terminal has shown `when`.
    InterruptedRun interrupt_when(const std::vector<std::string>& args, const std::string& when,
                                  const std::string& out = "") {
        const std::string profile = dir.file("KUDRA.INI");
        std::vector<const char*> argv = {KUDRA_CLI, "--profile", profile.c_str()};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        InterruptedRun run;
        int terminal = -1;
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid < 0) return run;
        if (pid == 0) {
            const int file = out.empty() ? open("/dev/null", O_WRONLY)
                                         : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, 1);
            execv(KUDRA_CLI, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        // What the terminal shows, read until the awaited text, then until the end.
        char buf[4096];
        for (;;) {
            const ssize_t n = read(terminal, buf, sizeof buf);
            if (n <= 0) break;  // EIO once the program has ended
            run.shown.append(buf, static_cast<std::size_t>(n));
            if (!run.interrupted && run.shown.find(when) != std::string::npos) {
                kill(pid, SIGINT);
                run.interrupted = true;
            }
        }
        close(terminal);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return run;
        run.exited = WIFEXITED(status);
        run.rc = run.exited ? WEXITSTATUS(status) : -1;
        return run;
    }
    // Writes count random protein sequences of length residues ("s0", "s1", ...) to path.
    static void write_random_proteins(const std::string& path, int count, int length,
                                      unsigned seed) {
        std::mt19937 rng(seed);
        const std::string letters = "ARNDCQEGHILKMFPSTWYV";
        std::uniform_int_distribution<int> letter(0, 19);
        std::string text;
        for (int k = 0; k < count; ++k) {
            text += ">s" + std::to_string(k) + "\n";
            for (int i = 0; i < length; ++i) text += letters[letter(rng)];
            text += "\n";
        }
        write_file(path, text);
    }
    bool exists(const std::string& name) { return std::filesystem::exists(dir.file(name)); }
    std::string data(const char* name) { return std::string(KUDRA_TEST_DATA_DIR) + "/" + name; }

    TempDir dir;
};

}  // namespace kudra::test
