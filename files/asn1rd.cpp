// Structured text reader.
//
// Organisation, bottom up: read_char() takes bytes from the stream (CR LF as one line
// break, end of file as 0); fill_lookahead() moves one character into the lookahead,
// counting line breaks and flipping the inside-quotes flag at every double quote; next()
// makes the lookahead current and folds a comment into one line break.  read_token() and
// the string and octets scanners sit on next(); the public operations convert what they
// scanned and report errors through fail().  All state is one module-level reader.
#include "files/asn1rd.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "platform/services/alert.h"

namespace kudra {

int ASN_VER_MAJ = 1;
int ASN_VER_MIN = 3;

namespace {

constexpr unsigned kWarningBox = ALERT_BEEP | platform::BOX_ICONEXCLAMATION;  // 0x4030
constexpr int kMaxToken = limits::kAsnTokenBuffer - 1;

constexpr const char* kErrorTexts[] = {
    "",
    "Out of memory",
    "Unknown symbol",
    "Bad integer format",
    "Bad real number format",
    "Bad string format",
    "Bad hexadecimal foramat",
    "Was expecting a comma",
    "Was expecting right bracket",
    "Was expecting left bracket",
    "Unexpected end of file",
    "Unknown error",
};

struct Reader {
    std::FILE* in = nullptr;
    const char* const* table = nullptr;
    int table_len = 0;
    long size = -1;       // bytes in the file; -1 when the stream cannot tell
    long consumed = 0;    // bytes taken from the stream, counted from its start
    int pending = -1;     // a byte taken while looking for the LF of a CR LF pair
    bool at_eof = false;  // the stream has run out
    int line = 1;
    int cur = 0;   // current character
    int look = 0;  // lookahead
    bool in_quotes = false;
};

Reader g_reader;
int g_error = 0;

void fail(int code) {
    g_error = code;
    SysMessage(kWarningBox, "%s\nLine %d", ASNR_ERRTEXT(code), g_reader.line);
}

bool modern_version() {
    return ASN_VER_MAJ > 1 || (ASN_VER_MAJ == 1 && ASN_VER_MIN >= 3);
}

int raw_byte() {
    Reader& r = g_reader;
    if (r.pending >= 0) {
        int b = r.pending;
        r.pending = -1;
        return b;
    }
    if (r.at_eof) return EOF;
    // One reader on one thread: the stream needs no lock per byte.
    int b = getc_unlocked(r.in);
    if (b == EOF) {
        r.at_eof = true;
        return EOF;
    }
    ++r.consumed;
    return b;
}

// One character of the file: CR LF as '\n', end of file as 0.
int read_char() {
    int b = raw_byte();
    if (b == EOF) return 0;
    if (b == '\r') {
        int n = raw_byte();
        if (n == '\n') return '\n';
        if (n != EOF) g_reader.pending = n;
    }
    return b;
}

void fill_lookahead() {
    Reader& r = g_reader;
    r.look = read_char();
    if (r.look == '\n' && r.line < INT_MAX) ++r.line;
    if (r.look == '"') r.in_quotes = !r.in_quotes;
}

void shift() {
    g_reader.cur = g_reader.look;
    fill_lookahead();
}

// The next character; a comment outside quotes comes out as one line break (0 when the
// file ends inside it).
int next() {
    Reader& r = g_reader;
    shift();
    if (!r.in_quotes && r.cur == '-' && r.look == '-') {
        shift();  // the comment's second dash
        for (;;) {
            shift();
            if (r.cur == 0) return 0;
            if (r.cur == '\n') break;
            if (r.cur == '-' && r.look == '-') {
                shift();
                break;
            }
        }
        r.cur = '\n';
    }
    return r.cur;
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n';
}

int skip_blanks() {
    int c;
    do c = next();
    while (is_blank(c));
    return c;
}

// After a value: the first character that is not a blank, starting with c.
int after_blanks(int c) {
    while (is_blank(c)) c = next();
    return c;
}

struct Token {
    char text[limits::kAsnTokenBuffer] = {};
    int len = 0;
    bool too_long = false;
    int end = 0;  // the character that ended it
};

void read_token(Token& t) {
    int c = skip_blanks();
    if (c == ',' || c == '{' || c == '}') {
        t.end = c;
        return;
    }
    while (!(is_blank(c) || c == ',' || c == '{' || c == '}' || c == 0)) {
        if (t.len < kMaxToken)
            t.text[t.len++] = static_cast<char>(c);
        else
            t.too_long = true;
        c = next();
    }
    t.text[t.len] = '\0';
    t.end = c;
}

// "%ld" rules: white space, a sign, digits; false when no digit follows.  Clamped to long long.
bool parse_integer(const char* s, long long& value) {
    char* end = nullptr;
    value = std::strtoll(s, &end, 10);
    return end != s;
}

// "%lf" rules in the C locale, whatever locale the program runs in.
bool parse_real(const char* s, double& value) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* end = nullptr;
    value = c_locale ? strtod_l(s, &end, c_locale) : std::strtod(s, &end);
    if (end == s) {
        value = 0.0;
        return false;
    }
    return true;
}

long bytes_left() {
    const Reader& r = g_reader;
    if (r.size < 0) return LONG_MAX;
    return r.size > r.consumed ? r.size - r.consumed : 0;
}

int string_limit(int max_len) {
    long limit = max_len > 0 ? max_len : 0;
    if (limit > limits::kAsnStringMax) limit = limits::kAsnStringMax;
    if (limit > bytes_left()) limit = bytes_left();
    return static_cast<int>(limit);
}

// Gives the text of n characters its final size.  A shrink that fails leaves the larger
// block valid and holding the text, so the text is still handed back.
MemHandle finish_string(MemHandle h, int n, int limit) {
    if (n < limit) {
        MemHandle smaller = MEMHNDSETSIZE(h, static_cast<std::uint32_t>(n) + 1, Report::plain);
        if (smaller) h = smaller;
    }
    return h;
}

// The form the writer produces (version 1.3 on).
MemHandle read_string_modern(int max_len, char& delim) {
    Reader& r = g_reader;
    int limit = string_limit(max_len);
    int c = skip_blanks();
    if (c != '"') {
        delim = static_cast<char>(c);
        fail(ASNR_ERR_STRING);
        return 0;
    }
    MemHandle h = MEMHNDNEW(static_cast<std::uint32_t>(limit) + 1, Report::plain);
    if (!h) {
        delim = '"';
        fail(ASNR_ERR_NOMEM);
        return 0;
    }
    int n = 0;
    {
        MemLock<char> text(h);
        for (;;) {
            if (n >= limit) {
                // A closing quote (after the writer's wrapping, if any) still ends the
                // string, so a string of exactly the limit reads whole.
                while (r.look == '\n') next();
                if (r.look != '"') {
                    delim = static_cast<char>(r.cur);
                    break;
                }
            }
            c = next();
            if (c == '"') {
                delim = static_cast<char>(after_blanks(next()));
                break;
            }
            if (c == 0) {
                delim = 0;
                break;
            }
            if (c == '\n') continue;
            text[n++] = static_cast<char>(c);
        }
        // Undo the writer's CR LF -> "~ ".
        for (int i = 0; i + 1 < n; ++i) {
            if (text[i] == '~') {
                text[i] = '\r';
                text[i + 1] = '\n';
                ++i;
            }
        }
    }
    return finish_string(h, n, limit);
}

// The older form (before version 1.3).
MemHandle read_string_old(int max_len, char& delim) {
    Reader& r = g_reader;
    int limit = string_limit(max_len);
    MemHandle h = MEMHNDNEW(static_cast<std::uint32_t>(limit) + 1, Report::plain);
    if (!h) {
        delim = 0;
        fail(ASNR_ERR_NOMEM);
        return 0;
    }
    int c = skip_blanks();
    if (c == 0) {
        MEMHNDFREE(h);
        delim = 0;
        fail(ASNR_ERR_STRING);
        return 0;
    }
    if (c != '"') {
        delim = static_cast<char>(c);
        return finish_string(h, 0, limit);
    }
    int n = 0;
    {
        MemLock<char> text(h);
        for (;;) {
            c = next();
            if (c == 0) {
                delim = 0;
                break;
            }
            if (c == '"') {
                delim = static_cast<char>(after_blanks(next()));
                break;
            }
            if (c == '\n') {
                while (r.look == ' ' || r.look == '\t') next();
                continue;
            }
            if (n < limit) text[n++] = static_cast<char>(c);  // past the limit: dropped
        }
        for (int i = 0; i + 1 < n; ++i) {
            if (text[i] == '\\' && text[i + 1] == 'n') {
                text[i] = '\r';
                text[i + 1] = '\n';
                ++i;
            }
        }
    }
    return finish_string(h, n, limit);
}

}  // namespace

const char* ASNR_ERRTEXT(int code) {
    if (code >= 0) return kErrorTexts[0];
    if (code < ASNR_ERR_UNKNOWN) code = ASNR_ERR_UNKNOWN;
    return kErrorTexts[-code];
}

int ASNR_ERROR() {
    int e = g_error;
    g_error = 0;
    return e;
}

int ASNR_BEGIN(std::FILE* in, const char* const* table, int table_len) {
    g_reader = Reader{};
    g_error = 0;  // an error of an earlier file says nothing about this one
    ASN_VER_MAJ = 1;
    ASN_VER_MIN = 3;
    if (!in) return 0;
    Reader& r = g_reader;
    r.in = in;
    r.table = table;
    r.table_len = table ? table_len : 0;
    long start = std::ftell(in);
    if (start >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
        r.size = std::ftell(in);
        if (std::fseek(in, start, SEEK_SET) != 0) r.size = -1;
    }
    r.consumed = start >= 0 ? start : 0;
    fill_lookahead();
    if (r.look == 0 && r.at_eof) {
        fail(ASNR_ERR_EOF);
        r.in = nullptr;
        return 0;
    }
    return 1;
}

int ASNR_END() {
    int line = g_reader.line;
    g_reader.in = nullptr;
    return line;
}

int ASNR_SYMBOL(char& delim) {
    delim = 0;
    if (!g_reader.in) return 0;
    Token t;
    read_token(t);
    delim = static_cast<char>(t.end);
    if (t.too_long) {
        fail(ASNR_ERR_SYMBOL);
        return 0;
    }
    if (t.len == 0) return 0;
    // The first character rules out nearly every keyword before a whole comparison.
    for (int id = 0; id < g_reader.table_len; ++id) {
        const char* k = g_reader.table[id];
        if (k && k[0] == t.text[0] && std::strcmp(k, t.text) == 0) return id;
    }
    fail(ASNR_ERR_SYMBOL);
    return 0;
}

std::int32_t ASNR_LONGINT(char& delim) {
    delim = 0;
    if (!g_reader.in) return 0;
    Token t;
    read_token(t);
    delim = static_cast<char>(after_blanks(t.end));
    long long v = 0;
    if (t.too_long || !parse_integer(t.text, v)) {
        fail(ASNR_ERR_INTEGER);
        return 0;
    }
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<std::int32_t>(v);
}

int ASNR_NAMEDINT(const char* const* names, int names_len, char& delim) {
    delim = 0;
    if (!g_reader.in) return 0;
    Token t;
    read_token(t);
    delim = static_cast<char>(after_blanks(t.end));
    if (t.too_long) return 0;
    long long v = 0;
    if (parse_integer(t.text, v)) {
        if (v > INT16_MAX) v = INT16_MAX;
        if (v < INT16_MIN) v = INT16_MIN;
        return static_cast<int>(v);
    }
    for (int i = 0; names && i < names_len; ++i) {
        if (names[i] && std::strcmp(names[i], t.text) == 0) return i;
    }
    return 0;
}

double ASNR_REAL(char& delim, double& value) {
    delim = 0;
    value = 0.0;
    if (!g_reader.in) return 0.0;
    if (modern_version()) {
        MemHandle h = read_string_modern(limits::kAsnRealStringMax, delim);
        if (!h) return 0.0;
        bool ok;
        {
            MemLock<char> text(h);
            ok = parse_real(text.get(), value);
        }
        MEMHNDFREE(h);
        if (!ok) fail(ASNR_ERR_REAL);
        return value;
    }
    Token t;
    read_token(t);
    delim = static_cast<char>(after_blanks(t.end));
    if (t.too_long || !parse_real(t.text, value)) {
        value = 0.0;
        fail(ASNR_ERR_REAL);
    }
    return value;
}

MemHandle ASNR_STRING(int max_len, char& delim) {
    delim = 0;
    if (!g_reader.in) return 0;
    return modern_version() ? read_string_modern(max_len, delim) : read_string_old(max_len, delim);
}

namespace {

// Eight hexadecimal digits as their value (what strtoul gives for them); false for any
// other group.
bool hex_group(const char* p, std::size_t n, std::uint32_t& v) {
    if (n != 8) return false;
    v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = p[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
}

}  // namespace

int ASNR_OCTETS(std::uint32_t* dest, int max_words, char& delim) {
    delim = 0;
    if (!g_reader.in) return 0;
    Reader& r = g_reader;
    int c = skip_blanks();
    if (c != '\'') {
        delim = static_cast<char>(c);
        fail(ASNR_ERR_HEX);
        return 0;
    }
    // Only the digits of the groups that fit are kept; the rest is read and dropped.
    long groups = dest && max_words > 0 ? max_words / 2 : 0;
    std::size_t keep = static_cast<std::size_t>(groups) * 8;
    std::string digits;
    for (;;) {
        c = next();
        if (c == '\'' || c == 0) break;
        if (c == '\n') {
            while (r.look == ' ' || r.look == '\t') next();
            continue;
        }
        if (digits.size() < keep) digits.push_back(static_cast<char>(c));
    }
    if (c == '\'') c = next();
    if (c != 'H') {
        delim = static_cast<char>(c);
        fail(ASNR_ERR_HEX);
        return 0;
    }
    delim = static_cast<char>(after_blanks(next()));
    int stored = 0;
    for (std::size_t i = 0; i < digits.size(); i += 8) {
        const std::size_t n = std::min<std::size_t>(8, digits.size() - i);
        std::uint32_t v = 0;
        if (!hex_group(digits.data() + i, n, v)) {
            // Anything but eight hexadecimal digits converts by strtoul's rules.
            char group[9] = {};
            std::memcpy(group, digits.data() + i, n);
            char* end = nullptr;
            unsigned long u = std::strtoul(group, &end, 16);
            if (end == group) {
                fail(ASNR_ERR_HEX);
                return 0;
            }
            v = static_cast<std::uint32_t>(u);
        }
        dest[stored / 2] = v;
        stored += 2;
    }
    return stored;
}

}  // namespace kudra
