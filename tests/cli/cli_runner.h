// Runs kudra-cli as a user runs it, for the command-line tests: each test has its own
// directory and profile; a run gives the exit code and both output streams.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_support.h"

namespace kudra::test {

struct CliRun {
    int rc = -1;
    std::string out, err;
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
    bool exists(const std::string& name) { return std::filesystem::exists(dir.file(name)); }
    std::string data(const char* name) { return std::string(KUDRA_TEST_DATA_DIR) + "/" + name; }

    TempDir dir;
};

}  // namespace kudra::test
