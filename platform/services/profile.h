// Profile files: the private profile "KUDRA.INI" and the platform profile (sections
// "intl", "windows", "devices").
//
// Profile files are INI files: "[section]" lines, "key=value" lines, ';' comment lines.
// Sections and keys match without regard to case.  A missing file reads as the defaults;
// a write keeps the rest of the file (creating the file, the section or the key as
// needed) and replaces the file atomically.
//
// File names: "KUDRA.INI" (any case) is the override set by set_profile_override (the
// --profile option) or the environment variable KUDRA_PROFILE, else KUDRA.INI in the
// user's configuration directory; any other name without a directory lives in the
// configuration directory too; a name with a directory is used as it stands.
// The platform profile is "platform.ini" beside the private profile.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kudra::platform {

inline constexpr const char* kProfileName = "KUDRA.INI";
inline constexpr const char* kPlatformProfileName = "platform.ini";

// Names the file that stands for "KUDRA.INI" (empty: back to KUDRA_PROFILE or the default).
void set_profile_override(std::string path);
// The path a profile file name stands for (rules above).
std::string profile_path(std::string_view name);
// The path of the platform profile (always with a directory, "./platform.ini" when the
// private profile is named without one).
std::string platform_profile_path();

// Integer value of the key: optional blanks, an optional sign and decimal digits (text
// after the digits is ignored; no digits reads as 0; digits beyond the range of int read as
// the nearest limit); def when the key is absent or the file cannot be read.
int read_profile_int(std::string_view file, std::string_view section, std::string_view key,
                     int def);
// Copies the value (def when the key is absent; nullptr def is "") into buffer: at most
// size - 1 characters and never past a NUL byte in the value, terminated.  Returns the
// number of characters copied; a null buffer or size below 1 copies nothing and returns 0.
int read_profile_string(std::string_view file, std::string_view section, std::string_view key,
                        const char* def, char* buffer, int size);
// The value, or nullopt when the key is absent.
std::optional<std::string> read_profile_value(std::string_view file, std::string_view section,
                                              std::string_view key);
// Writes key=value into the section (value nullptr removes the key), creating the file and
// its directory when missing.  false when the file cannot be read or written or the names
// and value cannot be stored (ini_storable); the old file then stays as it was.  Removing
// a key that is absent writes nothing.
bool write_profile_string(std::string_view file, std::string_view section, std::string_view key,
                          const char* value);
// Makes every private profile of this process read-only (true) or writable again (false,
// the default).  While read-only, write_profile_string touches no file and returns false;
// reading is unaffected.  kudra-cli runs so: a script's read, search or conversion uses
// the user's settings as defaults but never changes them.
void set_profile_read_only(bool read_only);
bool profile_read_only();

// The platform profile.  For section "intl", a key the file does not give falls back to the
// user's locale (iDate, iTime, sDate, sTime, s1159, s2359), and then to def.
int read_platform_int(std::string_view section, std::string_view key, int def);
int read_platform_string(std::string_view section, std::string_view key, const char* def,
                         char* buffer, int size);

// The "intl" values a locale gives (name as for setlocale; "" the user's environment);
// absent entries are those the locale does not decide.  An empty map when the locale does
// not exist.  Reads the locale's own data (no change to the process's locale).
std::map<std::string, std::string> intl_from_locale(const char* locale_name);
// The same from the locale's date and time formats (strftime conversions, e.g. "%d.%m.%Y"
// and "%H:%M:%S") and its before-noon and after-noon strings.  iDate follows the order of
// day, month and year (absent for an order the setting cannot express); iTime is 1 for a
// 24-hour hour and 0 for a 12-hour one; sDate and sTime are the single character between the
// first two parts (blanks around it dropped), absent when the text between is anything else;
// s1159 and s2359 are absent when the strings are empty.
std::map<std::string, std::string> intl_from_formats(std::string_view date_format,
                                                     std::string_view time_format,
                                                     std::string_view am, std::string_view pm);

// The parsed form of a profile file, for readers and the fuzz target.
//
// Lines are split at LF only; a CR before it stays part of the line (and is kept when the
// line is rewritten), so CR LF files keep their line ends.  Any byte is accepted.  A line
// whose first non-blank character is '[' names a section (up to the first ']', blanks
// trimmed); one beginning with ';' is a comment; any other line with '=' and a non-blank
// key is an entry (key and value trimmed of blanks); other lines are ignored, and so are
// entries before the first section.  With duplicates the first matching entry counts.
struct IniEntry {
    std::string key, value;
    bool operator==(const IniEntry&) const = default;
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
    bool operator==(const IniSection&) const = default;
};
struct IniFile {
    std::vector<std::string> lines;  // the file's lines without their LF, kept for rewriting
    // The value of the first matching entry (names compared trimmed and without case).
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::vector<IniSection> sections() const;
    // Sets or removes (nullptr) a value, editing lines in place: an existing entry keeps its
    // line, key spelling and spacing; a new key goes after the last entry of the first
    // matching section; a new section is appended at the end.  Removal drops every matching
    // entry.  Does nothing when ini_storable refuses the arguments.
    void set(std::string_view section, std::string_view key, const char* value);
    // Every line followed by LF.
    std::string text() const;
};
IniFile parse_ini(std::string_view text);
// Whether a value can be stored under the names and read back: no line break or NUL
// anywhere, a non-blank section without ']', a non-blank key without '=' that does not
// begin with '[' or ';'.  value nullptr (a removal) is storable.
bool ini_storable(std::string_view section, std::string_view key, const char* value);

}  // namespace kudra::platform
