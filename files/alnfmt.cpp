// Aligned FASTA, Stockholm and Clustal, in and out.
//
// Organisation: format names; the rows as the writers see them (one string of column
// characters per row, names made fit for a format); the three writers and
// export_alignment.
#include "files/alnfmt.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "files/export.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/services/paths.h"

namespace kudra {

namespace {

constexpr int kLineColumns = 60;  // columns per line of aligned FASTA and Clustal

struct FormatInfo {
    AlnFormat format;
    const char* name;
    const char* caption;
    const char* extension;
};

constexpr FormatInfo kFormats[] = {
    {AlnFormat::text, "text", "text", ".txt"},
    {AlnFormat::fasta, "fasta", "aligned FASTA", ".fa"},
    {AlnFormat::stockholm, "stockholm", "Stockholm", ".sto"},
    {AlnFormat::clustal, "clustal", "Clustal", ".aln"},
};

const FormatInfo& info_of(AlnFormat format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return info;
    return kFormats[0];
}

// ---- the rows as the writers see them --------------------------------------------------

// The text of a string property of a sequence ("" when it has none).
std::string seq_text(ObjId seq, int prop) {
    const MemHandle h = OBJ_GETPROP(seq, prop);
    MemLock<const char> p(h);
    if (!p) return {};
    return std::string(p.get(), strnlen(p.get(), mem_size(h)));
}

// Text for one line: control characters (the line break a FASTA title keeps) become
// blanks, and blanks at either end go.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

struct RowText {
    int row = 0;
    std::string name;   // the sequence's name, "" for none
    std::string title;  // on one line
    std::string chars;  // one character per column
};

// Every row in row order, with its characters: a residue in upper case when linked, in
// lower case when not; a gap '-' in a column with a linked residue, '.' in one without.
// False when a row cannot be read.
bool collect_rows(std::vector<RowText>& rows) {
    const int n = ALN_COLUMNS();
    std::vector<bool> linked(static_cast<std::size_t>(n), false);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    for (int row = 1; row <= limits::kMaxRows; ++row) {
        const ObjId seq = ALN_SEQID(row);
        if (seq == 0) continue;
        RowText r;
        r.row = row;
        r.name = seq_text(seq, SEQ_PROP_NAME);
        r.title = one_line(seq_text(seq, SEQ_PROP_TITLE));
        if (n > 0) {
            r.chars.assign(static_cast<std::size_t>(n), '-');
            std::vector<std::int8_t> values(static_cast<std::size_t>(n));
            if (!ALN_FORMATTEDSEQ(row, 0, n - 1, r.chars.data(), values.data(), ALN_SHADE_NONE,
                                  '-'))
                return false;
            if (!aln_link_words(row, 0, n, words.data())) return false;
            for (int c = 0; c < n; ++c)
                if (words[static_cast<std::size_t>(c)] != 0)
                    linked[static_cast<std::size_t>(c)] = true;
        }
        rows.push_back(std::move(r));
    }
    for (RowText& r : rows)
        for (int c = 0; c < n; ++c)
            if (!linked[static_cast<std::size_t>(c)] && r.chars[static_cast<std::size_t>(c)] == '-')
                r.chars[static_cast<std::size_t>(c)] = '.';
    return true;
}

// Names as single words, unique among the rows: a blank becomes '_', a row without a
// name is "seq" and its row number, and a name used before gets the first number that
// makes it new.
void make_names_unique(std::vector<RowText>& rows) {
    std::set<std::string> used;
    for (RowText& r : rows) {
        std::string base;
        for (char c : r.name) base += std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
        if (base.empty()) base = "seq" + std::to_string(r.row);
        std::string name = base;
        for (int k = 2; used.count(name) != 0; ++k) name = base + std::to_string(k);
        used.insert(name);
        r.name = name;
    }
}

std::size_t name_width(const std::vector<RowText>& rows) {
    std::size_t width = 0;
    for (const RowText& r : rows) width = std::max(width, r.name.size());
    return width;
}

std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ') + ' ';
}

// ---- the writers -----------------------------------------------------------------------

std::string fasta_text(const std::vector<RowText>& rows) {
    std::string out;
    for (const RowText& r : rows) {
        out += '>' + (r.name.empty() ? "seq" + std::to_string(r.row) : r.name);
        if (!r.title.empty()) out += ' ' + r.title;
        out += '\n';
        for (std::size_t c = 0; c < r.chars.size(); c += kLineColumns)
            out += r.chars.substr(c, kLineColumns) + '\n';
    }
    return out;
}

std::string stockholm_text(std::vector<RowText> rows) {
    make_names_unique(rows);
    std::string out = "# STOCKHOLM 1.0\n";
    const std::string title = one_line(SZALNTITLE);
    if (!title.empty()) out += "#=GF ID " + title + '\n';
    for (const RowText& r : rows)
        if (!r.title.empty()) out += "#=GS " + r.name + " DE " + r.title + '\n';
    const std::size_t width = std::max<std::size_t>(name_width(rows), 7);  // "#=GC RF"
    for (const RowText& r : rows) out += padded(r.name, width) + r.chars + '\n';
    if (!rows.empty()) {
        std::string marks = rows.front().chars;
        for (char& c : marks) c = '.';
        for (const RowText& r : rows)
            for (std::size_t c = 0; c < r.chars.size(); ++c)
                if (std::isupper(static_cast<unsigned char>(r.chars[c]))) marks[c] = 'x';
        out += padded("#=GC RF", width) + marks + '\n';
    }
    out += "//\n";
    return out;
}

std::string clustal_text(std::vector<RowText> rows) {
    make_names_unique(rows);
    std::string out = "CLUSTAL multiple sequence alignment written by KUDRA\n\n";
    const std::size_t width = name_width(rows) + 5;
    const std::size_t n = rows.empty() ? 0 : rows.front().chars.size();
    for (std::size_t s = 0; s < n; s += kLineColumns) {
        out += '\n';
        std::string conserved;
        for (std::size_t c = s; c < std::min(n, s + kLineColumns); ++c) {
            const char first = static_cast<char>(std::toupper(rows.front().chars[c]));
            bool same = std::isalpha(static_cast<unsigned char>(first)) != 0;
            for (const RowText& r : rows)
                same = same && std::toupper(static_cast<unsigned char>(r.chars[c])) == first;
            conserved += same ? '*' : ' ';
        }
        for (const RowText& r : rows)
            out += padded(r.name, width) + r.chars.substr(s, kLineColumns) + '\n';
        out += padded("", width) + conserved + '\n';
    }
    return out;
}

}  // namespace

const char* aln_format_name(AlnFormat format) {
    return info_of(format).name;
}

bool aln_format_from_name(const char* name, AlnFormat* format) {
    if (!name || !format) return false;
    for (const FormatInfo& info : kFormats)
        if (std::strcmp(info.name, name) == 0) {
            *format = info.format;
            return true;
        }
    return false;
}

const char* aln_format_caption(AlnFormat format) {
    return info_of(format).caption;
}

const char* aln_format_extension(AlnFormat format) {
    return info_of(format).extension;
}

int export_alignment(const char* path, AlnFormat format, int line_length) {
    if (format == AlnFormat::text) return export_text(path, line_length);
    NERRNO = 0;
    if (!path || !*path || !platform::can_create(path)) {
        NERRNO = STR_CANNOT_OPEN;
        return 0;
    }
    std::vector<RowText> rows;
    if (!collect_rows(rows)) {
        NERRNO = STR_NO_MEMORY;
        return 0;
    }
    std::string text;
    switch (format) {
        case AlnFormat::fasta:
            text = fasta_text(rows);
            break;
        case AlnFormat::stockholm:
            text = stockholm_text(std::move(rows));
            break;
        case AlnFormat::clustal:
            text = clustal_text(std::move(rows));
            break;
        case AlnFormat::text:
            break;
    }
    if (!platform::write_file_atomic(path, text)) {
        NERRNO = STR_WRITE_ERROR;
        return 0;
    }
    return 1;
}

}  // namespace kudra
