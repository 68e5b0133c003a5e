// Structured text writer.
//
// Organisation: one module-level writer state; put() is the output step of every character
// outside quoted strings (line breaks become CR LF plus the indentation), keyword() and
// end_value() frame every value, and the value operations format their value into a small
// buffer and pass it through put().  Quoted strings bypass put(): their characters are
// written directly with their own column rule and bare (unindented) line breaks.
#include "files/asn1wt.h"

#include <stdio.h>

#include <charconv>
#include <cstring>
#include <string>

#include "core/limits.h"

namespace kudra {

namespace {

struct Writer {
    std::FILE* out = nullptr;
    const char* const* table = nullptr;
    int table_len = 0;
    int width = limits::kAsnLineWidth;
    int margin = limits::kAsnRightMargin;
    int lines = 0;
    int column = 0;
    bool line_used = false;  // the current line holds characters
};

Writer g_writer;
int g_indent = 0;  // survives ASNW_BEGIN

bool open() {
    return g_writer.out != nullptr;
}

void line_end() {
    std::fputs("\r\n", g_writer.out);
    ++g_writer.lines;
}

// The output step.  One writer on one thread: the stream needs no lock per byte.
void put(char c) {
    if (c == '\n') {
        line_end();
        for (int i = 0; i < g_indent; ++i) putc_unlocked(' ', g_writer.out);
        g_writer.column = g_indent;
        g_writer.line_used = g_indent > 0;
    } else {
        putc_unlocked(static_cast<unsigned char>(c), g_writer.out);
        ++g_writer.column;
        g_writer.line_used = true;
    }
}

void put_text(const char* s) {
    if (!s) return;
    for (; *s; ++s) put(*s);
}

// A line break when the column has passed width - margin.
void check_line() {
    if (g_writer.column > g_writer.width - g_writer.margin) put('\n');
}

bool has_keyword(int id) {
    return id >= 0 && id < g_writer.table_len && g_writer.table[id];
}

// The keyword and one space, when id names one.
void keyword(int id) {
    if (!has_keyword(id)) return;
    put_text(g_writer.table[id]);
    put(' ');
}

void end_value(const char* suffix) {
    put_text(suffix);
    check_line();
}

// "%.8le" with a three-digit exponent, without the C locale's decimal point.
std::string format_real(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 8);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    if (e != std::string::npos && e + 2 <= s.size()) {
        std::string digits = s.substr(e + 2);
        while (digits.size() < 3) digits.insert(digits.begin(), '0');
        s = s.substr(0, e + 2) + digits;
    }
    return s;
}

}  // namespace

int ASNW_BEGIN(std::FILE* out, const char* const* table, int table_len) {
    if (open() || !out) return 0;
    g_writer = Writer{};
    g_writer.out = out;
    g_writer.table = table;
    g_writer.table_len = table ? table_len : 0;
    return 1;
}

int ASNW_END() {
    if (!open()) return 0;
    int lines = g_writer.lines + (g_writer.line_used ? 1 : 0);
    g_writer = Writer{};
    return lines;
}

void ASNW_INDENT(int spaces) {
    g_indent = spaces > 0 ? spaces : 0;
}

void ASNW_SYMBOL(int id, const char* text) {
    if (!open()) return;
    if (has_keyword(id)) put_text(g_writer.table[id]);
    put_text(text);
}

void ASNW_NAMEDINT(int id, const char* const* names, int names_len, int index, const char* suffix) {
    if (!open()) return;
    keyword(id);
    if (names && index >= 0 && index < names_len && names[index]) {
        put_text(names[index]);
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", index);
        put_text(buf);
    }
    end_value(suffix);
}

void ASNW_LONGINT(int id, std::int32_t value, const char* suffix) {
    if (!open()) return;
    keyword(id);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(value));
    put_text(buf);
    end_value(suffix);
}

void ASNW_REAL(int id, double value, const char* suffix) {
    if (!open()) return;
    keyword(id);
    put('"');
    put_text(format_real(value).c_str());
    put('"');
    end_value(suffix);
}

void ASNW_STRING(int id, const char* text, const char* suffix) {
    if (!open()) return;
    check_line();
    keyword(id);
    std::FILE* out = g_writer.out;
    putc_unlocked('"', out);
    g_writer.line_used = true;
    if (text) {
        for (const char* p = text; *p; ++p) {
            if (g_writer.column < g_writer.width) {
                ++g_writer.column;
            } else {
                // Wrap inside the string: a bare line break, and this character not counted,
                // so continuation lines carry one character more than the width.
                line_end();
                g_writer.column = 0;
            }
            char c = *p;
            if (c == '"')
                c = '\'';
            else if (c == '\r')
                c = '~';
            else if (c == '\n')
                c = ' ';
            putc_unlocked(static_cast<unsigned char>(c), out);
        }
    }
    putc_unlocked('"', out);
    end_value(suffix);
}

void ASNW_OCTETS(int id, const std::uint16_t* words, int n, const char* suffix) {
    if (!open()) return;
    keyword(id);
    put('\'');
    for (int i = 0; words && i < n; i += 2) {
        std::uint32_t low = words[i];
        std::uint32_t high = i + 1 < n ? words[i + 1] : 0;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(low | (high << 16)));
        put_text(buf);
    }
    put('\'');
    put('H');
    end_value(suffix);
}

}  // namespace kudra
