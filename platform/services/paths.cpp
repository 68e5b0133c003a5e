// Where files live.  The configuration directory follows the XDG convention; data files
// are looked for in a fixed order of directories (the two build-time ones come from the
// generated build_info.h); files are replaced by writing a temporary file beside them and
// renaming it.  Everything here is POSIX and std::filesystem, with error codes rather than
// exceptions.
#include "platform/services/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "build_info.h"

namespace kudra::platform {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> temp_counter{0};

constexpr int kMaxLinks = 40;  // symbolic links followed before giving up, as the system does

bool system_writable(const char* path) {
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}
std::atomic<WritableCheck> writable_check{system_writable};

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string home_dir() {
    std::string home = env_value("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return ".";
}

// A regular file (or anything but a directory) exists at path.
bool is_file(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string config_dir() {
    std::string xdg = env_value("XDG_CONFIG_HOME");
    if (!xdg.empty()) return (fs::path(xdg) / "kudra").string();
    return (fs::path(home_dir()) / ".config" / "kudra").string();
}

std::string find_data_file(std::string_view name) {
    if (name.empty()) return {};
    fs::path given{std::string(name)};
    if (is_file(given)) return given.string();
    if (given.is_absolute()) return {};
    for (const char* dir : {KUDRA_INSTALLED_DATA_DIR, KUDRA_SOURCE_DATA_DIR}) {
        fs::path candidate = fs::path(dir) / given;
        if (is_file(candidate)) return candidate.string();
    }
    return {};
}

bool make_dirs(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec);
}

std::string resolve_save_target(const std::string& path) {
    fs::path current(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current.string();
        if (links == kMaxLinks) break;
        std::vector<char> buffer(PATH_MAX);
        ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
        fs::path next(std::string(buffer.data(), static_cast<std::size_t>(n)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return {};
}

WritableCheck set_writable_check(WritableCheck check) {
    return writable_check.exchange(check != nullptr ? check : system_writable);
}

bool can_create(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path target(resolve_save_target(path));
    if (target.empty() || fs::is_directory(target, ec)) return false;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return fs::is_directory(dir, ec);
}

bool write_file_atomic(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    // Through a symbolic link the file it names is replaced, in that file's directory, and
    // the link stays; a dangling link gets its file made.
    const fs::path target(resolve_save_target(path));
    if (target.empty()) return false;
    mode_t mode = 0666;  // narrowed by the umask for a new file
    bool keep_mode = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return false;
        // The rename needs only the directory's permission: a file the user may not write
        // must not be replaced through it.
        if (!writable_check.load()(target.c_str())) return false;
        mode = st.st_mode & 07777;
        keep_mode = true;
    }

    fs::path dir = target.parent_path();
    std::string base = target.filename().string();
    int fd = -1;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / ("." + base + ".tmp" + std::to_string(::getpid()) + "-" +
                      std::to_string(temp_counter.fetch_add(1)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = write_all(fd, bytes);
    if (ok && keep_mode) ok = ::fchmod(fd, mode) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace kudra::platform
