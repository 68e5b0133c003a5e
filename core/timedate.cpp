// Time stamps and the national time and date strings.  TDS_SETUP copies the six "intl"
// settings of the platform profile (or of the user's locale, which the profile layer falls
// back to) into the module state; the two string operations format a stamp's local time
// with them and cut the result to the caller's length.  Text is UTF-8: a setting keeps whole
// characters (one for a separator, up to four for a suffix) and a cut never splits one.
#include "core/timedate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/limits.h"
#include "platform/services/clock.h"
#include "platform/services/profile.h"

namespace kudra {

namespace {

struct Settings {
    int date_order = 0;  // iDate
    int clock = 0;       // iTime: 1 the 24-hour clock
    std::string date_separator = "/";
    std::string time_separator = ":";
    std::string before_noon = "am";
    std::string after_noon = "pm";
};

Settings settings;

// Bytes of the UTF-8 character at s[i]; a byte that starts no valid sequence is one.
std::size_t char_length(const std::string& s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    std::size_t n = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 1;
    return n;
}

// The first count characters of s.
std::string first_chars(const std::string& s, int count) {
    std::size_t end = 0;
    for (int c = 0; c < count && end < s.size(); ++c) end += char_length(s, end);
    return s.substr(0, end);
}

// The longest prefix of s of at most max bytes that ends on a character boundary.
std::size_t cut_length(const std::string& s, std::size_t max) {
    std::size_t end = 0;
    while (end < s.size()) {
        std::size_t n = char_length(s, end);
        if (end + n > max) break;
        end += n;
    }
    return end;
}

std::string platform_text(const char* key, const char* def) {
    char buffer[256];
    platform::read_platform_string("intl", key, def, buffer, sizeof buffer);
    return buffer;
}

// Stores text cut to n bytes (n + 1 with the terminating zero).
int store(const std::string& text, int n, char* buffer) {
    if (buffer == nullptr || n < 0) return 0;
    std::size_t len = cut_length(text, static_cast<std::size_t>(n));
    std::memcpy(buffer, text.data(), len);
    buffer[len] = '\0';
    return static_cast<int>(len);
}

std::string printed(const char* format, auto... args) {
    int len = std::snprintf(nullptr, 0, format, args...);
    if (len <= 0) return {};
    std::string out(static_cast<std::size_t>(len) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

}  // namespace

int TDS_SETUP() {
    Settings s;
    s.date_order = platform::read_platform_int("intl", "iDate", 0);
    s.clock = platform::read_platform_int("intl", "iTime", 0);
    s.date_separator = first_chars(platform_text("sDate", "/"), 1);
    s.time_separator = first_chars(platform_text("sTime", ":"), 1);
    s.before_noon = first_chars(platform_text("s1159", "am"), limits::kAmPmSuffixMax);
    s.after_noon = first_chars(platform_text("s2359", "pm"), limits::kAmPmSuffixMax);
    settings = std::move(s);
    return 1;
}

TimeStamp TDS_TIMESTAMP() {
    std::int64_t now = platform::current_time();
    if (now < 0 || now > static_cast<std::int64_t>(UINT32_MAX)) return 0;
    return static_cast<TimeStamp>(now);
}

int TDS_TIMESTR(int n, char* buffer, TimeStamp stamp) {
    std::tm tm{};
    if (!platform::local_time(stamp, tm)) return store({}, n, buffer);
    const char* sep = settings.time_separator.c_str();
    std::string text;
    if (settings.clock == 1) {
        text = printed("%02d%s%02d", tm.tm_hour, sep, tm.tm_min);
    } else {
        int h12 = tm.tm_hour % 12;
        if (h12 == 0) h12 = 12;
        const std::string& suffix = tm.tm_hour < 12 ? settings.before_noon : settings.after_noon;
        text = printed("%02d%s%02d %s", h12, sep, tm.tm_min, suffix.c_str());
    }
    return store(text, n, buffer);
}

int TDS_DATESTR(int n, char* buffer, TimeStamp stamp) {
    std::tm tm{};
    if (!platform::local_time(stamp, tm)) return store({}, n, buffer);
    int d = tm.tm_mday, mo = tm.tm_mon + 1, y = (tm.tm_year + 1900) % 100;
    int first = mo, second = d, third = y;
    if (settings.date_order == 1) {
        first = d;
        second = mo;
    } else if (settings.date_order == 2) {
        first = y;
        second = mo;
        third = d;
    }
    const char* sep = settings.date_separator.c_str();
    return store(printed("%d%s%02d%s%02d", first, sep, second, sep, third), n, buffer);
}

}  // namespace kudra
