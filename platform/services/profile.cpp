// Profile files.  A profile is read whole into an IniFile (its lines, unchanged), looked up
// by classifying each line as it is passed, and written back by editing the lines in place
// and replacing the file atomically; nothing is cached, so every read sees the file as it is
// now.  File names map to paths through the override, the environment and the
// configuration directory.  The "intl" fallback asks the user's locale through its own
// locale object (newlocale, nl_langinfo_l), never through the process's global locale.
#include "platform/services/profile.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/services/paths.h"

namespace kudra::platform {

namespace fs = std::filesystem;

namespace {

// Guards profile_override: set_profile_override replaces the string and profile_path copies it
// under this lock, so a reader on another thread gets a whole path.
std::mutex override_mutex;
std::string profile_override;

// CR counts as a blank, so a line from a CR LF file is classified as if the CR were not there,
// although IniFile::lines still holds it. LF is left out because parse_ini has already split on
// it.
constexpr std::string_view kBlanks = " \t\r\v\f";

// The result is a view into s and must not outlive the text behind it. Blanks alone give an empty
// view; otherwise the second search is sure to succeed, because the first has found a non-blank
// character.
std::string_view trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// Folds A to Z only, whatever the locale. Bytes outside ASCII pass through unchanged, so accented
// letters in section and key names must match exactly.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool ends_with_cr(std::string_view line) {
    return !line.empty() && line.back() == '\r';
}

enum class LineKind { other, comment, section, entry };

// Both views point into the line given to classify. Use them before that line is moved from or
// assigned to, as the loops in IniFile::set do.
struct LineInfo {
    LineKind kind = LineKind::other;
    std::string_view name;   // section name or key
    std::string_view value;  // entries only
};

// The order of the tests decides: the first non-blank character is checked before any '=' is
// looked for, so ";a=1" is a comment and "[a=b]" a section. For an entry the first '=' divides, so
// " Name = a=b" gives the key "Name" and the value "a=b".
LineInfo classify(std::string_view line) {
    LineInfo info;
    std::string_view t = trim(line);
    if (t.empty()) return info;
    if (t.front() == ';') {
        info.kind = LineKind::comment;
        return info;
    }
    if (t.front() == '[') {
        std::string_view rest = t.substr(1);
        // Without a ']' this is npos and the substr below takes the rest of the line, so "[fonts"
        // opens the section "fonts" just as "[fonts]" does.
        std::size_t close = rest.find(']');
        info.kind = LineKind::section;
        info.name = trim(rest.substr(0, close));
        return info;
    }
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return info;
    std::string_view key = trim(t.substr(0, eq));
    if (key.empty()) return info;
    info.kind = LineKind::entry;
    info.name = key;
    info.value = trim(t.substr(eq + 1));
    return info;
}

// The line of an existing entry with its value replaced: everything up to the '=' and the
// blanks after it stays, and so does a CR at the end.
std::string replace_value(std::string_view line, std::string_view value) {
    // Callers pass only lines that classify calls entries, so an '=' is present, and the first one
    // is where classify ended the key. With the value "12", "Size =  10\r" becomes "Size =  12\r";
    // blanks that followed the old value are dropped.
    std::size_t p = line.find('=') + 1;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::string out(line.substr(0, p));
    out += value;
    if (ends_with_cr(line)) out += '\r';
    return out;
}

bool has_line_break_or_nul(std::string_view s) {
    // The explicit length 3 brings the NUL into the set; built from the literal alone, the view
    // would end before it.
    return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

// Reads a whole file.  A file that does not exist reads as empty with missing set;
// nullopt when it exists but cannot be read.
std::optional<std::string> read_whole(const std::string& path, bool& missing) {
    missing = false;
    // profile_path gives an empty path for an empty name. Treating it as a missing file lets
    // readers fall back to their defaults.
    if (path.empty()) {
        missing = true;
        return std::string();
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a component of the path is not a directory, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return std::string();
        }
        // Kept apart from the missing case for the sake of write_value_at: if an unreadable file
        // came back as empty text, a write would replace all its contents with a single entry.
        return std::nullopt;
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        // A directory can be opened for reading, but the read then fails, so it ends as nullopt
        // and not as an empty file.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// An unreadable file, a missing file and an absent key all give nullopt here, so callers apply
// their default in each case. A key with nothing after its '=' is present and gives an empty
// string.
std::optional<std::string> read_value_at(const std::string& path, std::string_view section,
                                         std::string_view key) {
    bool missing = false;
    auto text = read_whole(path, missing);
    if (!text) return std::nullopt;
    return parse_ini(*text).get(section, key);
}

bool write_value_at(const std::string& path, std::string_view section, std::string_view key,
                    const char* value) {
    // read_whole would take an empty path for a missing file, so it has to be refused before the
    // read.
    if (path.empty()) return false;
    bool missing = false;
    auto text = read_whole(path, missing);
    if (!text) return false;
    IniFile ini = parse_ini(*text);
    // Compared after the edit to detect a change. Setting a value that is already there, or
    // removing a key from a file that does not exist, leaves the lines equal and succeeds without
    // touching the disk.
    std::vector<std::string> before = ini.lines;
    ini.set(section, key, value);
    if (ini.lines == before) return true;  // nothing to change (also: no file to create)
    // write_file_atomic needs an existing directory, so it is made first. An empty parent means
    // the current directory, where there is nothing to create.
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !make_dirs(parent.string())) return false;
    return write_file_atomic(path, ini.text());
}

int parse_int(std::string_view v) {
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // Capping after each digit keeps n small enough that the next multiplication cannot
        // overflow. The cap is one above INT_MAX so that "-2147483648" still reads exactly;
        // without the sign the same digits are lowered to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

int copy_out(std::string_view text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::size_t n = text.find('\0');
    if (n == std::string_view::npos) n = text.size();
    // One byte is reserved for the terminator: "abcdef" into a buffer of size 4 stores "abc" and
    // returns 3. The test above ensures that size - 1 is not negative.
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// The platform profile's value, else for section "intl" the locale's.
std::optional<std::string> platform_value(std::string_view section, std::string_view key) {
    // A key present in the file wins even when its value is empty, so "sDate=" yields an empty
    // string and the locale is not asked.
    if (auto v = read_value_at(platform_profile_path(), section, key)) return v;
    if (!iequals(trim(section), "intl")) return std::nullopt;
    for (auto& [name, value] : intl_from_locale(""))
        if (iequals(name, trim(key))) return value;
    return std::nullopt;
}

// --- format strings of the locale -----------------------------------------------------

// A conversion of a strftime format reduced to what it shows: 'd' day, 'm' month, 'y' year,
// 'H' 24-hour hour, 'I' 12-hour hour, 'M' minute, 'S' second, 'p' the noon suffix, '?' any
// other; 0 for literal text.
struct FormatPart {
    char field = 0;
    std::string literal;
};

// Appends to out, so the parts of an expanded composite land in sequence with those around it.
// "%d.%m.%Y" becomes d, ".", m, ".", y, and "%R" gives H, ":", M.
void split_format(std::string_view f, std::vector<FormatPart>& out, int depth) {
    auto add_literal = [&](char c) {
        // Neighbouring literal characters share one part, including those from "%%", "%n" and
        // "%t"; a new part starts only after a conversion.
        if (out.empty() || out.back().field != 0) out.push_back({});
        out.back().literal += c;
    };
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            add_literal(f[i++]);
            continue;
        }
        // Flags, a width and an E or O modifier change how a conversion is padded or spelled, not
        // what it shows, so they are skipped: "%-d" counts as d and "%Ey" as y.
        ++i;
        while (i < f.size() && std::string_view("_-0^#").find(f[i]) != std::string_view::npos) ++i;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
        if (i < f.size() && (f[i] == 'E' || f[i] == 'O')) ++i;
        // A format that ends inside a conversion has nothing left to classify, so the unfinished
        // piece is dropped.
        if (i >= f.size()) break;
        char c = f[i++];
        const char* expansion = nullptr;
        char field = '?';
        switch (c) {
            case 'D':
                expansion = "%m/%d/%y";
                break;
            case 'F':
                expansion = "%Y-%m-%d";
                break;
            case 'R':
                expansion = "%H:%M";
                break;
            case 'T':
                expansion = "%H:%M:%S";
                break;
            case 'r':
                expansion = "%I:%M:%S %p";
                break;
            case '%':
                add_literal('%');
                continue;
            case 'n':
                add_literal('\n');
                continue;
            case 't':
                add_literal('\t');
                continue;
            case 'd':
            case 'e':
                field = 'd';
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                field = 'm';
                break;
            case 'y':
            case 'Y':
            case 'C':
            case 'g':
            case 'G':
                field = 'y';
                break;
            case 'H':
            case 'k':
                field = 'H';
                break;
            case 'I':
            case 'l':
                field = 'I';
                break;
            case 'M':
                field = 'M';
                break;
            case 'S':
                field = 'S';
                break;
            case 'p':
            case 'P':
                field = 'p';
                break;
            default:
                break;
        }
        if (expansion != nullptr) {
            // The expansions above contain only simple conversions, so one level is enough; the
            // depth limit keeps the recursion bounded if a composite is ever put inside another.
            if (depth < 2) split_format(expansion, out, depth + 1);
            continue;
        }
        out.push_back({field, {}});
    }
}

// The separator between the parts at indices a and b: one printable character, blanks
// around it dropped (a lone blank is a separator too).
std::optional<std::string> separator(const std::vector<FormatPart>& parts, std::size_t a,
                                     std::size_t b) {
    std::string between;
    for (std::size_t i = a + 1; i < b; ++i) {
        // A conversion in between, even an unknown '?', means the two parts are not neighbours and
        // no single separator joins them.
        if (parts[i].field != 0) return std::nullopt;
        between += parts[i].literal;
    }
    std::string_view t = trim(between);
    // The range test admits printable ASCII only. A byte of a multibyte character fails it whether
    // char is signed or not. For "%d. %m. %Y" the text ". " is trimmed to ".".
    if (t.size() == 1 && t[0] > ' ' && t[0] < 0x7f) return std::string(t);
    if (between == " ") return between;
    return std::nullopt;
}

}  // namespace

// --- the parsed file -------------------------------------------------------------------

IniFile parse_ini(std::string_view text) {
    IniFile ini;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // The last line may lack its LF. A text that does end in LF adds no empty line after it,
        // so "a\nb" and "a\nb\n" both give two lines, and text() writes both back with a final LF.
        if (nl == std::string_view::npos) {
            ini.lines.emplace_back(text.substr(start));
            break;
        }
        ini.lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return ini;
}

// Each section line sets in_section afresh, so a section that appears twice is searched in both
// places, in file order.
std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    section = trim(section);
    key = trim(key);
    bool in_section = false;
    for (const std::string& line : lines) {
        LineInfo info = classify(line);
        if (info.kind == LineKind::section)
            in_section = iequals(info.name, section);
        else if (info.kind == LineKind::entry && in_section && iequals(info.name, key))
            return std::string(info.value);
    }
    return std::nullopt;
}

// Sections with the same name stay separate items here, in file order, unlike in get, which
// searches them as one.
std::vector<IniSection> IniFile::sections() const {
    std::vector<IniSection> out;
    for (const std::string& line : lines) {
        LineInfo info = classify(line);
        if (info.kind == LineKind::section)
            out.push_back({std::string(info.name), {}});
        else if (info.kind == LineKind::entry && !out.empty())
            out.back().entries.push_back({std::string(info.name), std::string(info.value)});
    }
    return out;
}

void IniFile::set(std::string_view section, std::string_view key, const char* value) {
    // Returns without telling the caller, so write_profile_string makes the same check beforehand
    // to be able to report failure.
    if (!ini_storable(section, key, value)) return;
    section = trim(section);
    key = trim(key);

    if (value == nullptr) {
        bool in_section = false;
        std::vector<std::string> kept;
        kept.reserve(lines.size());
        for (std::string& line : lines) {
            LineInfo info = classify(line);
            if (info.kind == LineKind::section) in_section = iequals(info.name, section);
            if (info.kind == LineKind::entry && in_section && iequals(info.name, key)) continue;
            // The line is moved only now because info holds views into it. Lines that are not
            // dropped keep their order.
            kept.push_back(std::move(line));
        }
        lines = std::move(kept);
        return;
    }

    // The existing entry, else the place after the last entry of the first such section.
    bool in_section = false;
    // Once set it is at least 1, since it points just past a section line or an entry; the CR test
    // before the insertion relies on that.
    std::optional<std::size_t> insert_at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineInfo info = classify(lines[i]);
        if (info.kind == LineKind::section) {
            // The first matching section has ended, so its insertion place is final.
            if (insert_at) break;
            in_section = iequals(info.name, section);
            if (in_section) insert_at = i + 1;
        } else if (info.kind == LineKind::entry && in_section) {
            if (iequals(info.name, key)) {
                lines[i] = replace_value(lines[i], value);
                return;
            }
            // Only entries move the place on, so a new key goes before blank lines or comments
            // that close the section. With "[a]", "x=1", "", "[b]" the new entry becomes line
            // index 2, directly below "x=1".
            insert_at = i + 1;
        }
    }
    // Any later duplicate of the section may hold the key.
    if (insert_at) {
        // Starting outside a section is right: the lines from insert_at to the next section line
        // hold no entries, or insert_at would lie further on.
        in_section = false;
        for (std::size_t i = *insert_at; i < lines.size(); ++i) {
            LineInfo info = classify(lines[i]);
            if (info.kind == LineKind::section)
                in_section = iequals(info.name, section);
            else if (info.kind == LineKind::entry && in_section && iequals(info.name, key)) {
                lines[i] = replace_value(lines[i], value);
                return;
            }
        }
    }

    std::string entry = std::string(key) + "=" + value;
    if (insert_at) {
        // The new line copies the line end of the one above it, so a CR LF file stays uniform.
        if (ends_with_cr(lines[*insert_at - 1])) entry += '\r';
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insert_at), std::move(entry));
        return;
    }
    // A new section has no neighbour of its own to copy, so the first line decides the line end
    // for the whole addition; an empty file gets plain LF.
    std::string eol = (!lines.empty() && ends_with_cr(lines.front())) ? "\r" : "";
    // Sets the new section off with a blank line unless the file is empty or already ends in one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back(eol);
    lines.push_back("[" + std::string(section) + "]" + eol);
    lines.push_back(entry + eol);
}

std::string IniFile::text() const {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 1;
    std::string out;
    out.reserve(size);
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

bool ini_storable(std::string_view section, std::string_view key, const char* value) {
    // Tested before trimming, because trim would strip a CR at either end and so hide it.
    if (has_line_break_or_nul(section) || has_line_break_or_nul(key)) return false;
    if (value != nullptr && has_line_break_or_nul(value)) return false;
    std::string_view s = trim(section), k = trim(key);
    // classify ends a section name at the first ']', so a name containing one would read back
    // shortened.
    if (s.empty() || s.find(']') != std::string_view::npos) return false;
    if (k.empty() || k.find('=') != std::string_view::npos) return false;
    // Such a key would turn its line into a section or a comment. The trimmed key is tested
    // because classify also skips leading blanks.
    if (k.front() == '[' || k.front() == ';') return false;
    return true;
}

// --- file names ----------------------------------------------------------------------

void set_profile_override(std::string path) {
    std::lock_guard lock(override_mutex);
    profile_override = std::move(path);
}

std::string profile_path(std::string_view name) {
    if (name.empty()) return {};
    // Only the bare name is special; "dir/KUDRA.INI" falls through and is used as given. The
    // default path has the spelling of kProfileName whatever case the caller used.
    if (iequals(name, kProfileName)) {
        {
            std::lock_guard lock(override_mutex);
            // The copy is made before the lock is released. An override is returned as it stands,
            // so a relative one refers to the current directory and not to the configuration
            // directory.
            if (!profile_override.empty()) return profile_override;
        }
        const char* env = std::getenv("KUDRA_PROFILE");
        if (env != nullptr && *env != '\0') return env;
        return (fs::path(config_dir()) / kProfileName).string();
    }
    if (name.find('/') == std::string_view::npos)
        return (fs::path(config_dir()) / fs::path(std::string(name))).string();
    return std::string(name);
}

std::string platform_profile_path() {
    // Derived from the path now in force, so an override or KUDRA_PROFILE moves the platform
    // profile as well: "/tmp/x.ini" leads to "/tmp/platform.ini".
    fs::path dir = fs::path(profile_path(kProfileName)).parent_path();
    // With a directory in it, the result can also be passed as a file name to read_profile_value;
    // profile_path would place a bare name in the configuration directory.
    if (dir.empty()) dir = ".";
    return (dir / kPlatformProfileName).string();
}

// --- private profiles ------------------------------------------------------------------

std::optional<std::string> read_profile_value(std::string_view file, std::string_view section,
                                              std::string_view key) {
    return read_value_at(profile_path(file), section, key);
}

int read_profile_int(std::string_view file, std::string_view section, std::string_view key,
                     int def) {
    auto v = read_profile_value(file, section, key);
    return v ? parse_int(*v) : def;
}

int read_profile_string(std::string_view file, std::string_view section, std::string_view key,
                        const char* def, char* buffer, int size) {
    auto v = read_profile_value(file, section, key);
    // Both branches are views, so no temporary string is made, and v stays alive until copy_out
    // has finished.
    return copy_out(v ? std::string_view(*v) : std::string_view(def != nullptr ? def : ""), buffer,
                    size);
}

namespace {
// Atomic so that it can be switched and tested from different threads without a lock. A write that
// has already passed the test in write_profile_string is not stopped by a later switch.
std::atomic<bool> profiles_read_only{false};
}  // namespace

void set_profile_read_only(bool read_only) {
    profiles_read_only.store(read_only);
}
bool profile_read_only() {
    return profiles_read_only.load();
}

bool write_profile_string(std::string_view file, std::string_view section, std::string_view key,
                          const char* value) {
    if (profiles_read_only.load()) return false;
    // Without this test, IniFile::set would ignore the arguments, the lines would stay equal, and
    // write_value_at would report success for a value that was not stored.
    if (!ini_storable(section, key, value)) return false;
    return write_value_at(profile_path(file), section, key, value);
}

// --- the platform profile --------------------------------------------------------------

int read_platform_int(std::string_view section, std::string_view key, int def) {
    auto v = platform_value(section, key);
    return v ? parse_int(*v) : def;
}

int read_platform_string(std::string_view section, std::string_view key, const char* def,
                         char* buffer, int size) {
    auto v = platform_value(section, key);
    return copy_out(v ? std::string_view(*v) : std::string_view(def != nullptr ? def : ""), buffer,
                    size);
}

std::map<std::string, std::string> intl_from_formats(std::string_view date_format,
                                                     std::string_view time_format,
                                                     std::string_view am, std::string_view pm) {
    std::map<std::string, std::string> out;

    std::vector<FormatPart> date;
    split_format(date_format, date, 0);
    std::vector<std::size_t> order;  // indices of the first day, month and year
    std::string fields;
    for (std::size_t i = 0; i < date.size(); ++i) {
        char f = date[i].field;
        // Only the first of each kind counts, so fields has at most three letters. "%d.%m.%Y"
        // gives "dmy" with order 0, 2, 4, hence iDate "1" and sDate ".".
        if ((f == 'd' || f == 'm' || f == 'y') && fields.find(f) == std::string::npos) {
            fields += f;
            order.push_back(i);
        }
    }
    if (fields == "mdy")
        out["iDate"] = "0";
    else if (fields == "dmy")
        out["iDate"] = "1";
    else if (fields == "ymd")
        out["iDate"] = "2";
    // Two fields are enough for a separator, so sDate may be given where iDate is not, as for
    // "%d/%m".
    if (order.size() >= 2)
        if (auto sep = separator(date, order[0], order[1])) out["sDate"] = *sep;

    std::vector<FormatPart> time;
    split_format(time_format, time, 0);
    for (std::size_t i = 0; i < time.size(); ++i) {
        char f = time[i].field;
        // Passes over whatever precedes the hour, such as a leading noon suffix. The first hour
        // found settles iTime, and the loop ends with it.
        if (f != 'H' && f != 'I') continue;
        out["iTime"] = f == 'H' ? "1" : "0";
        for (std::size_t j = i + 1; j < time.size(); ++j) {
            // Looks for the next conversion after the hour. Only minutes there yield sTime: "%r"
            // expands to I, ":", M and so on, giving iTime "0" and sTime ":".
            if (time[j].field == 0) continue;
            if (time[j].field == 'M')
                if (auto sep = separator(time, i, j)) out["sTime"] = *sep;
            break;
        }
        break;
    }

    if (!am.empty()) out["s1159"] = std::string(am);
    if (!pm.empty()) out["s2359"] = std::string(pm);
    return out;
}

std::map<std::string, std::string> intl_from_locale(const char* locale_name) {
    locale_t loc = ::newlocale(LC_TIME_MASK, locale_name != nullptr ? locale_name : "",
                               static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return {};
    // Copies each string at once, because the pointers from nl_langinfo_l belong to loc and must
    // not be used after freelocale.
    auto info = [loc](nl_item item) {
        const char* s = ::nl_langinfo_l(item, loc);
        return std::string(s != nullptr ? s : "");
    };
    std::string d_fmt = info(D_FMT), t_fmt = info(T_FMT), am = info(AM_STR), pm = info(PM_STR);
    ::freelocale(loc);
    return intl_from_formats(d_fmt, t_fmt, am, pm);
}

}  // namespace kudra::platform
