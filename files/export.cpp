// The plain-text export.
//
// Organisation: the text of one row line, then export_text, which builds the whole text in
// memory (line breaks as CR LF) and replaces the target only once it is complete.
#include "files/export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/seq.h"
#include "platform/services/paths.h"

namespace kudra {

namespace {

constexpr char kGap = '-';
constexpr int kNameWidth = limits::kExportNameWidth;

// Appends text with every '\n' written as CR LF.
void append_lines(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
}

// The line of one row for columns s .. e (e may lie past the last column n - 1); false when
// the row cannot be read.
bool row_line(int row, int s, int e, int line_length, std::string& out) {
    const int n = ALN_COLUMNS();
    char name[kNameWidth + 1] = {};
    SEQ_GETNAME(ALN_SEQID(row), name, kNameWidth);

    // The characters of the columns that exist; the formatted row needs a last column above
    // 0, so a one-column group at column 0 is asked for with one column more.
    const int last = std::min(e, n - 1);
    const int shown = last - s + 1;
    std::vector<char> chars(static_cast<std::size_t>(std::max(line_length, 2)) + 1, ' ');
    std::vector<std::int8_t> values(chars.size());
    if (!ALN_FORMATTEDSEQ(row, s, std::max(last, 1), chars.data(), values.data(), ALN_SHADE_LINKS,
                          kGap))
        return false;
    std::fill(chars.begin() + shown, chars.end(), ' ');
    chars[static_cast<std::size_t>(line_length)] = '\0';

    // The number of the row's residues in columns 0 .. e: the residues before column e + 1
    // (the whole length once e + 1 passes the last column).
    const int residues = ALN_POSFROMCOL(row, e + 1);

    std::vector<char> line(static_cast<std::size_t>(line_length) + kNameWidth + 32);
    std::snprintf(line.data(), line.size(), "%-14s %s %5d\n", name, chars.data(), residues);
    append_lines(out, line.data());
    return true;
}

}  // namespace

int export_text(const char* path, int line_length) {
    NERRNO = 0;
    if (line_length < 1 || line_length > limits::kMaxColumns) return 0;
    const int n = ALN_COLUMNS();
    if (!path || !*path || !platform::can_create(path)) {
        NERRNO = STR_CANNOT_OPEN;
        return 0;
    }
    std::string text;
    append_lines(text, SZALNTITLE);
    append_lines(text, "\n\n");
    for (int s = 0; s < n; s += line_length) {
        const int e = s + line_length - 1;
        for (int row = 1; row <= limits::kMaxRows; ++row) {
            if (ALN_SEQID(row) == 0) continue;
            if (!row_line(row, s, e, line_length, text)) {
                NERRNO = STR_NO_MEMORY;
                return 0;
            }
        }
        append_lines(text, "\n\n");
    }
    if (!platform::write_file_atomic(path, text)) {
        NERRNO = STR_WRITE_ERROR;
        return 0;
    }
    return 1;
}

}  // namespace kudra
