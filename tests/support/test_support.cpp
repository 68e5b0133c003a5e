#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace kudra::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("kudra-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void CoreTest::SetUp() {
    memtest::fail_off();
    scoped_ = std::make_unique<platform::ScopedAlertRecorder>();
    handles_ = memtest::live_handles();
    far_ = memtest::live_far_blocks();
    near_ = memtest::live_near_blocks();
}

void CoreTest::TearDown() {
    memtest::fail_off();
    if (check_leaks) {
        EXPECT_EQ(memtest::live_handles(), handles_) << "memory handles left behind";
        EXPECT_EQ(memtest::live_far_blocks(), far_) << "far blocks left behind";
        EXPECT_EQ(memtest::live_near_blocks(), near_) << "near blocks left behind";
    }
    scoped_.reset();
}

int for_each_allocation_failure(const std::function<bool()>& op,
                                const std::function<void(bool ok, bool injected)>& check) {
    int failures = 0;
    for (long n = 1; n < 100000; ++n) {
        memtest::fail_nth(n);
        bool ok = op();
        bool injected = memtest::failure_injected();
        memtest::fail_off();
        check(ok, injected);
        if (!injected) break;
        ++failures;
    }
    return failures;
}

}  // namespace kudra::test
