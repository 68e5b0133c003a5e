// Where files live: the configuration directory, the data file search, directory creation
// and the atomic replacement of a file.
#include "platform/services/paths.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "build_info.h"
#include "tests/support/test_support.h"

namespace kudra::platform {
namespace {

namespace fs = std::filesystem;
using kudra::test::read_file;
using kudra::test::ScopedEnv;
using kudra::test::TempDir;
using kudra::test::write_file;

// Runs the test in dir as the current directory.
class ScopedCwd {
  public:
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }

  private:
    fs::path old_;
};

int entries_in(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(Paths, ConfigDirFollowsXdgThenHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(config_dir(), "/xdg/config/kudra");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(config_dir(), "/home/someone/.config/kudra");
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_FALSE(config_dir().empty());
}

TEST(Paths, DataFileInTheCurrentDirectoryOrAsGiven) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    write_file(dir.file("local.scr"), "x");
    fs::create_directory(dir.file("adir.scr"));
    EXPECT_EQ(find_data_file("local.scr"), "local.scr");
    EXPECT_EQ(find_data_file(dir.file("local.scr")), dir.file("local.scr"));
    EXPECT_EQ(find_data_file(dir.file("missing.scr")), "");
    EXPECT_EQ(find_data_file("no-such-file-anywhere.scr"), "");
    EXPECT_EQ(find_data_file("adir.scr"), "");  // a directory is no data file
    EXPECT_EQ(find_data_file(""), "");
}

TEST(Paths, DataFilesShippedWithTheSources) {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    std::error_code ec;
    int checked = 0;
    for (auto& entry : fs::directory_iterator(KUDRA_SOURCE_DATA_DIR, ec)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        std::string found = find_data_file(name);
        ASSERT_FALSE(found.empty()) << name;
        EXPECT_EQ(fs::path(found).filename(), name);
        EXPECT_TRUE(fs::path(found).is_absolute());
        write_file(dir.file(name), "local copy");  // the current directory comes first
        EXPECT_EQ(find_data_file(name), name);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no data files in " << KUDRA_SOURCE_DATA_DIR;
}

TEST(Paths, MakeDirs) {
    TempDir dir;
    EXPECT_TRUE(make_dirs(dir.file("a/b/c")));
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    EXPECT_TRUE(make_dirs(dir.file("a/b")));  // already there
    write_file(dir.file("plain"), "x");
    EXPECT_FALSE(make_dirs(dir.file("plain")));
    EXPECT_FALSE(make_dirs(dir.file("plain/sub")));
    EXPECT_FALSE(make_dirs(""));
}

TEST(Paths, AtomicWriteCreatesAndReplaces) {
    TempDir dir;
    std::string path = dir.file("out.kdr");
    ASSERT_TRUE(write_file_atomic(path, "first"));
    EXPECT_EQ(read_file(path), "first");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_file_atomic(path, std::string("second\0bytes", 12)));
    EXPECT_EQ(read_file(path), std::string("second\0bytes", 12));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_file_atomic(path, ""));
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(entries_in(dir.path()), 1);
}

TEST(Paths, AtomicWriteThroughASymbolicLink) {
    TempDir dir;
    write_file(dir.file("real.ini"), "old");
    fs::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    ASSERT_TRUE(write_file_atomic(dir.file("link.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(read_file(dir.file("real.ini")), "new");
}

TEST(Paths, AtomicWriteFailuresLeaveTheOldFile) {
    TempDir dir;
    EXPECT_FALSE(write_file_atomic(dir.file("missing/out.txt"), "x"));
    fs::create_directory(dir.file("adir"));
    EXPECT_FALSE(write_file_atomic(dir.file("adir"), "x"));
    EXPECT_FALSE(write_file_atomic("", "x"));

    std::string path = dir.file("keep.txt");
    write_file(path, "previous contents");
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &limit);
    bool ok = write_file_atomic(path, std::string(5000, 'z'));  // cannot be written whole
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_file(path), "previous contents");
    EXPECT_EQ(entries_in(dir.path()), 2);  // keep.txt and adir, no temporary file
}

// Two writers replacing one file at once, again and again: each round leaves one of the two
// contents whole, never the shorter written over the start of the longer, and no
// temporary file beside it.
TEST(Paths, TwoWritersAtOnceLeaveOneWholeFile) {
    TempDir dir;
    const std::string path = dir.file("both.txt");
    const std::string longer(1 << 20, 'a'), shorter(1 << 18, 'b');
    for (int round = 0; round < 20; ++round) {
        bool first_ok = false, second_ok = false;
        std::thread first([&] { first_ok = write_file_atomic(path, longer); });
        std::thread second([&] { second_ok = write_file_atomic(path, shorter); });
        first.join();
        second.join();
        ASSERT_TRUE(first_ok && second_ok) << "round " << round;
        const std::string now = read_file(path);
        ASSERT_TRUE(now == longer || now == shorter)
            << "round " << round << ": " << now.size() << " bytes, a mixture";
        ASSERT_EQ(entries_in(dir.path()), 1) << "round " << round;
    }
}

// Saving through a symbolic link writes the file at the end of its chain, in that file's
// directory, and leaves every link as it was; a dangling link gets its file made.
TEST(Paths, AtomicWriteThroughLinksDanglingOrNot) {
    TempDir dir;
    fs::create_directory(dir.file("data"));
    fs::create_directory(dir.file("work"));
    write_file(dir.file("data/real.kdr"), "old");
    struct Case {
        std::string link;    // in work/
        std::string points;  // what the link holds
        std::string target;  // the file that must hold the new bytes
    } cases[] = {
        {"abs.kdr", dir.file("data/real.kdr"), dir.file("data/real.kdr")},
        {"rel.kdr", "../data/real.kdr", dir.file("data/real.kdr")},
        {"dangling-abs.kdr", dir.file("data/new1.kdr"), dir.file("data/new1.kdr")},
        {"dangling-rel.kdr", "../data/new2.kdr", dir.file("data/new2.kdr")},
        // A chain: a link to a dangling link, relative to each link's own directory.
        {"chain.kdr", "dangling-rel.kdr", dir.file("data/new2.kdr")},
    };
    for (const Case& c : cases) {
        const std::string link = dir.file("work/" + c.link);
        fs::create_symlink(c.points, link);
        const std::string bytes = "saved through " + c.link;
        ASSERT_TRUE(write_file_atomic(link, bytes)) << c.link;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(fs::read_symlink(link).string(), c.points) << c.link;
        EXPECT_EQ(read_file(c.target), bytes) << c.link;
        // ".." is left for the system to follow: a directory on the way may be a link.
        EXPECT_TRUE(fs::equivalent(resolve_save_target(link), c.target)) << c.link;
    }
    // No temporary file was left, and nothing was made beside the links.
    EXPECT_EQ(entries_in(dir.file("work")), 5);
    EXPECT_EQ(entries_in(dir.file("data")), 3);
    EXPECT_EQ(resolve_save_target(dir.file("data/real.kdr")), dir.file("data/real.kdr"));
}

TEST(Paths, LinksThatLoopOrLeadNowhereAreRefused) {
    TempDir dir;
    fs::create_symlink("b.kdr", dir.file("a.kdr"));
    fs::create_symlink("a.kdr", dir.file("b.kdr"));
    EXPECT_EQ(resolve_save_target(dir.file("a.kdr")), "");
    EXPECT_FALSE(write_file_atomic(dir.file("a.kdr"), "x"));
    // A dangling link into a directory that does not exist.
    fs::create_symlink(dir.file("missing/x.kdr"), dir.file("nowhere.kdr"));
    EXPECT_FALSE(write_file_atomic(dir.file("nowhere.kdr"), "x"));
    // A link to a directory.
    fs::create_directory(dir.file("adir"));
    fs::create_symlink(dir.file("adir"), dir.file("dirlink"));
    EXPECT_FALSE(write_file_atomic(dir.file("dirlink"), "x"));
    EXPECT_TRUE(fs::is_symlink(dir.file("a.kdr")));
    EXPECT_TRUE(fs::is_symlink(dir.file("nowhere.kdr")));
    EXPECT_EQ(entries_in(dir.file("adir")), 0);
    EXPECT_EQ(entries_in(dir.path()), 5);
}

// A check that refuses the files it is told of, as the system refuses an ordinary user.
std::string g_refused;
bool refuse_one(const char* path) {
    return g_refused != path;
}

class ScopedWritableCheck {
  public:
    explicit ScopedWritableCheck(WritableCheck check) : old_(set_writable_check(check)) {}
    ~ScopedWritableCheck() { set_writable_check(old_); }

  private:
    WritableCheck old_;
};

TEST(Paths, AFileTheUserMayNotWriteIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("locked.kdr");
    write_file(path, "previous contents");
    fs::create_symlink(path, dir.file("link.kdr"));
    {
        g_refused = path;
        ScopedWritableCheck check(refuse_one);
        EXPECT_FALSE(write_file_atomic(path, "new"));
        // Through a link the check is made on the file the link names.
        EXPECT_FALSE(write_file_atomic(dir.file("link.kdr"), "new"));
        EXPECT_EQ(read_file(path), "previous contents");
        // A new file needs no such check.
        EXPECT_TRUE(write_file_atomic(dir.file("other.kdr"), "new"));
    }
    EXPECT_EQ(entries_in(dir.path()), 3);  // no temporary file
    EXPECT_TRUE(write_file_atomic(path, "new"));
    EXPECT_EQ(read_file(path), "new");
}

// The system's own check, where the tests can make it refuse: run as an ordinary user a
// file of mode 444 in a writable directory is refused; root may write it.
TEST(Paths, AReadOnlyFileIsRefusedExceptToRoot) {
    TempDir dir;
    const std::string path = dir.file("readonly.kdr");
    write_file(path, "previous contents");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const bool ok = write_file_atomic(path, "new");
    if (::geteuid() == 0) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(read_file(path), "new");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(read_file(path), "previous contents");
    }
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
}  // namespace kudra::platform
