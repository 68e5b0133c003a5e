// Where files live: the user's configuration directory and the data files shipped beside
// the program (searched in the current directory, the installed data directory, then the
// source tree's data/ so that a fresh build runs without installing), and the one way this
// program replaces a file: a temporary file beside it, renamed over it once complete (beside
// the file a symbolic link names, when the path is a link).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kudra::platform {

// A C stream that closes itself: File f(std::fopen(path, "rb")).
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// $XDG_CONFIG_HOME/kudra, else $HOME/.config/kudra (not created here).  Without either
// variable, the home directory of the user's account stands for $HOME.
std::string config_dir();
// The path of a data file: name itself when it exists as given (current directory, or a
// path), else in the installed data directory, else in the source tree's data/.  An empty
// string when none exists.  Only a relative name is looked for in the data directories.
std::string find_data_file(std::string_view name);
// Creates dir and its parents when missing; true when it exists afterwards.
bool make_dirs(const std::string& dir);
// The file that saving to path replaces: path itself, or, when path is a symbolic link
// (dangling or not), the path its chain of links ends at (a relative link is read from
// the link's own directory).  Empty when the links loop or go on for more than 40.
std::string resolve_save_target(const std::string& path);
// Whether the user may write the existing file at path.  The default asks the system with
// the effective ids (so root may write any file); tests install their own check.
using WritableCheck = bool (*)(const char* path);
// Installs check (nullptr: the default) and returns the one it replaces.
WritableCheck set_writable_check(WritableCheck check);
// Replaces the file at path with bytes: writes a temporary file in the directory of the
// file that is replaced (resolve_save_target: through a symbolic link, dangling or not, the
// file it names, the link itself staying), flushes it to disk and renames it over that
// file.  An existing file keeps its permission bits.  false when any step fails, when the
// links cannot be resolved, when the target is a directory, or when it exists and the user
// may not write it (WritableCheck); the old file is then unchanged and the temporary file
// removed.  The directory must exist.
bool write_file_atomic(const std::string& path, std::string_view bytes);
// Whether write_file_atomic can make or replace the file at path as far as the names go:
// the file it would replace (resolve_save_target) is no directory and its directory
// exists.  What the writing itself may still refuse (permissions, a full disk) is not
// asked.  false for an empty path or links that cannot be resolved.
bool can_create(const std::string& path);

}  // namespace kudra::platform
