// Fuzz target for profile files: any bytes are parsed, written back and parsed again with
// the same result, and edits change exactly the value they name.
//
// The whole input is the file.  Its first line, split at tabs, also names an edit: section,
// key and value (no value: a removal); besides, one of the first entries found is set to a
// new value and removed again.  The locale format reader gets the input as formats too.
//
// Looking a key up reads the lines before it, so looking up every entry after every edit
// would cost the square of the file's length per input.  Instead an edit is checked
// against the whole file in one pass: the sections and entries the file holds afterwards,
// less the entries the edit names, are exactly those it held before, less the same; and
// the named key reads back as set.  Lookups of single entries are checked for the first
// kWatched entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/profile.h"

using namespace kudra::platform;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\v\f";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct Known {
    std::string section, key;
    std::optional<std::string> value;
};

constexpr std::size_t kWatched = 8;

// The first kWatched sections and keys the file holds, with what get says of them.
std::vector<Known> known_values(const IniFile& ini) {
    std::vector<Known> out;
    for (const IniSection& s : ini.sections())
        for (const IniEntry& e : s.entries) {
            if (out.size() == kWatched) return out;
            auto v = ini.get(s.name, e.key);
            check(v.has_value());  // every listed entry can be found
            out.push_back({s.name, e.key, v});
        }
    return out;
}

// The sections and entries of a file, less the entries named key in sections named
// section (names compared as get compares them), and less the sections that leaves empty
// under that name.
std::vector<IniSection> without(std::vector<IniSection> sections, std::string_view section,
                                std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::vector<IniSection> out;
    for (IniSection& s : sections) {
        if (iequals(s.name, section)) {
            std::erase_if(s.entries, [&](const IniEntry& e) { return iequals(e.key, key); });
            if (s.entries.empty()) continue;
        }
        out.push_back(std::move(s));
    }
    return out;
}

// before_sections: before.sections().
void check_edit(const IniFile& before, const std::vector<IniSection>& before_sections,
                std::string_view section, std::string_view key, const char* value) {
    IniFile ini = before;
    ini.set(section, key, value);
    if (!ini_storable(section, key, value)) {
        check(ini.lines == before.lines);
        return;
    }
    // The file written and read back has the same lines, so what holds of the edited file
    // holds of the file read back.
    IniFile reread = parse_ini(ini.text());
    check(reread.lines == ini.lines);
    auto got = ini.get(section, key);
    if (value == nullptr)
        check(!got.has_value());
    else
        check(got.has_value() && *got == trim(value));
    // Nothing else changed.
    check(without(ini.sections(), section, key) == without(before_sections, section, key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    IniFile ini = parse_ini(input);
    // Written back and read again, the file has the same lines: the same sections, entries
    // and values, and the same text when written once more.
    check(parse_ini(ini.text()).lines == ini.lines);
    const std::vector<IniSection> sections = ini.sections();
    const std::vector<Known> known = known_values(ini);

    // The edit the first line names.
    std::string_view first = input.substr(0, input.find('\n'));
    std::size_t t1 = first.find('\t');
    if (t1 != std::string_view::npos) {
        std::string_view section = first.substr(0, t1);
        std::string_view rest = first.substr(t1 + 1);
        std::size_t t2 = rest.find('\t');
        std::string_view key = rest.substr(0, t2);
        if (t2 == std::string_view::npos) {
            check_edit(ini, sections, section, key, nullptr);
        } else {
            std::string value(rest.substr(t2 + 1));
            check_edit(ini, sections, section, key, value.c_str());
        }
    }

    // An existing entry set anew and removed: the one the input's size picks among the
    // first kWatched.
    if (!known.empty()) {
        const Known& k = known[size % known.size()];
        check_edit(ini, sections, k.section, k.key, "new value");
        check_edit(ini, sections, k.section, k.key, nullptr);
    }
    check_edit(ini, sections, "Fuzz Section", "Fuzz Key", "1");

    (void)intl_from_formats(input, input, input, input);
    return 0;
}
