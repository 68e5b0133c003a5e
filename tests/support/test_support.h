// Test helpers: a fixture that installs an alert recorder and checks that a test leaves
// no memory behind, temporary directories, and a loop that runs an operation with each of
// its allocations failing in turn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/mem.h"
#include "platform/services/alert.h"

namespace kudra::test {

// A fresh directory under the system's temporary directory, removed at the end of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Installs an alert recorder, turns failure injection off around each test, and checks at
// the end that the test freed every handle, far and near block it made.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    platform::AlertRecorder& alerts() { return scoped_->recorder; }
    // Skip the leak check (for tests that leave module state set up on purpose).
    bool check_leaks = true;

  private:
    std::unique_ptr<platform::ScopedAlertRecorder> scoped_;
    int handles_ = 0, far_ = 0, near_ = 0;
};

// Runs op with the 1st, 2nd, ... allocation failing until a run sees no injected failure.
// op returns whether it succeeded; check is called after every run with that result and
// whether a failure was injected.  Returns the number of runs with a failure.
int for_each_allocation_failure(const std::function<bool()>& op,
                                const std::function<void(bool ok, bool injected)>& check);

}  // namespace kudra::test
