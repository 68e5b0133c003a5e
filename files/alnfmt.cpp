// Aligned FASTA, Stockholm and Clustal, in and out.
//
// Organisation: format names; the rows as the writers see them (one string of column
// characters per row, names made fit for a format); the three writers and
// export_alignment; then reading: the import report, the aligned-FASTA test (a scan that
// tells records apart as the FASTA parser does), the Stockholm and Clustal parsers (into
// plain records, refusing a damaged file before anything is made), the layout of the new
// rows in the file's columns (aln_place_row, then aln_link_columns over all the columns
// at once), and read_alignment_file.
//
// Stockholm and Clustal records are made into sequences by handing the FASTA parser a
// FASTA text of them (">name description", the row), so that names, titles, residues and
// the parser's limits are exactly those of FASTA import.
#include "files/alnfmt.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/obj.h"
#include "core/strtab.h"
#include "files/export.h"
#include "files/fasta.h"
#include "model/aln.h"
#include "model/aln_grid.h"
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
// name is "seq" and its row number, a name that a reader would take for markup gets a
// '_' in front, and a name used before gets the first number that makes it new.
void make_names_unique(std::vector<RowText>& rows) {
    std::set<std::string> used;
    for (RowText& r : rows) {
        std::string base;
        for (char c : r.name) base += std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
        if (base.empty()) base = "seq" + std::to_string(r.row);
        // A line opening with '#' is markup to a Stockholm reader, "//" its end.
        if (base[0] == '#' || base.rfind("//", 0) == 0) base = "_" + base;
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

// ---- reading ----------------------------------------------------------------------------

namespace {

constexpr int kMaxRows = limits::kMaxRows;
// Bytes of one line kept by the line reader; a longer line cannot be part of a row the
// parser takes, and the file is refused.
constexpr std::size_t kLineMax = limits::kFastaTextMax + 256;

struct ImportReport {
    int sequences = 0;    // sequences in the file (Stockholm, Clustal) or made (aligned FASTA)
    int left_out = 0;     // of those, the ones that got no row
    bool parsed = false;  // the FASTA parser ran (its report belongs to this read)
};
ImportReport g_import;

using platform::File;

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
// A character that stands for a column in a FASTA record's residue text.
bool is_column_char(int c) {
    return !is_blank(c) && !is_digit(c);
}
// A character a Stockholm or Clustal row may hold: a residue letter, a gap, a stop.
bool is_row_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '*' ||
           c == '~';
}

// ---- the aligned-FASTA test -------------------------------------------------------------

// The record structure of FASTA text as the parser sees it: a marker opens a header, whose
// name starts at the first character that is not white space (line breaks included) and
// whose line ends the header; lines opening with a marker right after it are comments;
// everything else up to the next marker, wherever it stands, is the record's residue
// text.  Line breaks of any kind count as one.
class RecordScan {
  public:
    void take(int c) {
        const bool marker = c == '>' || c == ';';
        const bool line_end = c == '\n' || c == '\r';
        switch (state_) {
            case State::start:
                if (line_end) break;
                if (marker) {
                    state_ = State::after_marker;
                } else {
                    open_record();
                    count(c);
                    state_ = State::data;
                }
                break;
            case State::after_marker:
                if (!is_blank(c)) state_ = State::header;
                break;
            case State::header:
                if (line_end) state_ = State::line_start;
                break;
            case State::line_start:
                if (c == '\n' && last_ == '\r') break;  // the LF of a CR LF
                if (marker) {
                    state_ = State::comment;
                } else {
                    open_record();
                    count(c);
                    state_ = State::data;
                }
                break;
            case State::comment:
                if (line_end) state_ = State::line_start;
                break;
            case State::data:
                if (marker) {
                    close_record();
                    state_ = State::after_marker;
                } else {
                    count(c);
                }
                break;
        }
        last_ = c;
    }
    // Whether two records have been seen to differ in width: the text is no alignment,
    // whatever follows.
    bool differs() const { return differ_; }
    // Whether the text ended as an aligned FASTA text.
    bool aligned() {
        if (state_ == State::data) close_record();
        return records_ > 0 && !differ_ && gapped_;
    }

  private:
    enum class State { start, after_marker, header, line_start, comment, data };
    void open_record() { columns_ = 0; }
    void count(int c) {
        if (!is_column_char(c)) return;
        ++columns_;
        if (c == '-' || c == '.') gapped_ = true;
    }
    void close_record() {
        if (records_ > 0 && columns_ != width_) differ_ = true;
        width_ = columns_;
        ++records_;
    }

    State state_ = State::start;
    int last_ = 0;
    long columns_ = 0, width_ = 0;
    long records_ = 0;
    bool differ_ = false, gapped_ = false;
};

// ---- Stockholm and Clustal parsers -----------------------------------------------------

struct Record {
    std::string name;
    std::string description;
    std::string row;
};

struct Parsed {
    std::string title;
    std::vector<Record> kept;  // the first records, as many as the alignment can take
    int sequences = 0;         // every record of the file
};

// The next line without its line break; false at the end of the file.  A line longer
// than kLineMax sets too_long (and is dropped).
bool read_line(std::FILE* f, std::string& line, bool& too_long) {
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(f)) {
        if (line.size() >= kLineMax) {
            too_long = true;
            continue;
        }
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The words of a line, split at blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !is_blank(line[j])) ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// The rest of the line after its first `skip` words, blanks at either end removed.
std::string rest_after(const std::string& line, int skip) {
    std::size_t i = 0;
    for (int w = 0; w < skip; ++w) {
        while (i < line.size() && is_blank(line[i])) ++i;
        while (i < line.size() && !is_blank(line[i])) ++i;
    }
    return one_line(line.substr(i));
}

// Gathers the rows of an interleaved alignment by name, keeping the first `keep` names'
// rows whole and only the lengths of the others.
class RowGatherer {
  public:
    explicit RowGatherer(int keep) : keep_(keep) {}
    // Appends a piece of a named row; false when the piece holds another character than a
    // row may hold or the row grows past what a sequence text can hold.
    bool add(const std::string& name, const std::string& piece) {
        for (char c : piece)
            if (!is_row_char(static_cast<unsigned char>(c))) return false;
        auto [it, added] = lengths_.try_emplace(name, 0);
        if (added) {
            order_.push_back(name);
            if (static_cast<int>(kept_.size()) < keep_) {
                kept_index_[name] = kept_.size();
                kept_.push_back(Record{name, {}, {}});
            }
        }
        it->second += piece.size();
        if (it->second > kRowMax) return false;
        if (auto k = kept_index_.find(name); k != kept_index_.end()) kept_[k->second].row += piece;
        return true;
    }
    // Fills out; false when there is no row or the rows differ in length.
    bool finish(const std::map<std::string, std::string>& descriptions, Parsed& out) {
        if (order_.empty()) return false;
        const std::size_t width = lengths_[order_.front()];
        for (const auto& entry : lengths_)
            if (entry.second != width) return false;
        for (Record& r : kept_) {
            if (auto d = descriptions.find(r.name); d != descriptions.end())
                r.description = d->second;
        }
        out.kept = std::move(kept_);
        out.sequences = static_cast<int>(order_.size());
        return true;
    }

  private:
    // The record's residue text with its line breaks must fit the FASTA parser's limit.
    static constexpr std::size_t kRowMax = limits::kFastaTextMax - 2;
    int keep_;
    std::map<std::string, std::size_t> lengths_;
    std::vector<std::string> order_;
    std::map<std::string, std::size_t> kept_index_;
    std::vector<Record> kept_;
};

// A Stockholm alignment: "# STOCKHOLM 1.0", markup lines ("#=GF ID" gives the title,
// "#=GS name DE" a sequence's description; every other line opening with '#' is passed
// over), rows "name aligned-text", possibly in several blocks, closed by "//".  Only the
// first alignment of the file is read.
bool parse_stockholm(std::FILE* f, int keep, Parsed& out) {
    std::string line;
    bool too_long = false;
    if (!read_line(f, line, too_long) || line.rfind("# STOCKHOLM 1.0", 0) != 0) return false;
    RowGatherer rows(keep);
    std::map<std::string, std::string> descriptions;
    bool closed = false;
    bool have_title = false;
    while (!closed && read_line(f, line, too_long)) {
        if (too_long) return false;
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        if (words[0] == "//") {
            closed = true;
        } else if (words[0] == "#=GF") {
            if (words.size() >= 3 && words[1] == "ID" && !have_title) {
                out.title = rest_after(line, 2);
                have_title = true;
            }
        } else if (words[0] == "#=GS") {
            if (words.size() >= 4 && words[2] == "DE") {
                std::string& d = descriptions[words[1]];
                d += (d.empty() ? "" : " ") + rest_after(line, 3);
            }
        } else if (words[0][0] == '#') {
            continue;  // #=GC, #=GR and comments
        } else {
            if (words.size() != 2 || !rows.add(words[0], words[1])) return false;
        }
    }
    return closed && !too_long && rows.finish(descriptions, out);
}

// A Clustal alignment: a first line opening with "CLUSTAL" or "MUSCLE", then blocks of
// rows "name aligned-text [count]"; lines opening with a blank (the conservation marks)
// and empty lines are passed over.
bool parse_clustal(std::FILE* f, int keep, Parsed& out) {
    std::string line;
    bool too_long = false;
    if (!read_line(f, line, too_long) ||
        (line.rfind("CLUSTAL", 0) != 0 && line.rfind("MUSCLE", 0) != 0))
        return false;
    RowGatherer rows(keep);
    while (read_line(f, line, too_long)) {
        if (too_long) return false;
        if (line.empty() || is_blank(static_cast<unsigned char>(line[0]))) continue;
        const std::vector<std::string> words = words_of(line);
        if (words.size() == 3 &&
            !std::all_of(words[2].begin(), words[2].end(), [](char c) { return is_digit(c); }))
            return false;
        if ((words.size() != 2 && words.size() != 3) || !rows.add(words[0], words[1])) return false;
    }
    return !too_long && rows.finish({}, out);
}

// ---- the FASTA text of parsed records --------------------------------------------------

const std::string* g_text = nullptr;
std::size_t g_text_pos = 0;

int text_source() {
    if (!g_text || g_text_pos >= g_text->size()) return 0;
    return static_cast<unsigned char>((*g_text)[g_text_pos++]);
}

std::string fasta_of(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) {
        text += '>' + r.name;
        if (!r.description.empty()) text += ' ' + r.description;
        text += "\r\n" + r.row + "\r\n";
    }
    return text;
}

// ---- laying the new rows out -----------------------------------------------------------

enum class Layout { done, not_aligned, too_wide, no_memory };

// The column characters of a sequence's text.
bool column_chars(ObjId seq, std::string& out) {
    const MemHandle h = SEQ_TEXTHANDLE(seq);
    MemLock<const char> text(h);
    if (!text) return false;
    out.clear();
    const std::size_t size = strnlen(text.get(), mem_size(h));
    for (std::size_t i = 0; i < size; ++i)
        if (is_column_char(static_cast<unsigned char>(text[i]))) out += text[i];
    return true;
}

// Lays the rows out in the columns of their texts, drops the columns where none of them
// has a residue, and links every column holding linkable residues of two or more rows.
Layout lay_out(const std::vector<int>& rows) {
    const int count = static_cast<int>(rows.size());
    if (count == 0) return Layout::done;
    std::vector<std::string> chars(rows.size());
    for (int i = 0; i < count; ++i)
        if (!column_chars(ALN_SEQID(rows[i]), chars[i])) return Layout::no_memory;
    const std::size_t width = chars.front().size();
    for (const std::string& c : chars)
        if (c.size() != width) return Layout::not_aligned;

    // Case marks insertions unless nothing is in upper case, no '.' is used and there are
    // '-' gaps: a file an aligner wrote in lower case throughout.
    bool upper = false, dot = false, dash = false;
    for (const std::string& c : chars)
        for (char ch : c) {
            upper = upper || (ch >= 'A' && ch <= 'Z' && seq_residue_code(ch) != 0);
            dot = dot || ch == '.';
            dash = dash || ch == '-';
        }
    const bool case_marks = upper || dot || !dash;

    // The file's columns that hold a residue, numbered from 0.
    std::vector<int> column(width, -1);
    int columns = 0;
    for (std::size_t c = 0; c < width; ++c) {
        bool residue = false;
        for (const std::string& ch : chars) residue = residue || seq_residue_code(ch[c]) != 0;
        if (residue) column[c] = columns++;
    }
    if (columns > limits::kMaxColumns) return Layout::too_wide;

    // Each row's residues in their columns, and the slots whose residues are linkable in
    // every column.
    std::vector<std::uint32_t> linkable(static_cast<std::size_t>(columns), 0);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t slot_bit = std::uint32_t{1} << aln_row_slot(rows[i]);
        std::vector<int> placed;
        for (std::size_t c = 0; c < width; ++c) {
            const char ch = chars[i][c];
            if (seq_residue_code(ch) == 0) continue;
            const int col = column[c];
            placed.push_back(col);
            if (!(case_marks && ch >= 'a' && ch <= 'z')) linkable[col] |= slot_bit;
        }
        if (static_cast<int>(placed.size()) != SEQ_LENGTH(ALN_SEQID(rows[i])))
            return Layout::not_aligned;
        if (!aln_place_row(rows[i], placed.data(), static_cast<int>(placed.size())))
            return Layout::no_memory;
    }

    // The residues are already in common columns, so linking moves nothing and only
    // records them: every column's linkable residues of two or more rows become its group.
    if (!aln_link_columns(0, columns, linkable.data())) return Layout::no_memory;
    return Layout::done;
}

// The rows whose sequences are not among before (the row numbers' sequences before the
// read), in row order.
std::vector<int> new_rows(const ObjId (&before)[kMaxRows + 1]) {
    std::vector<int> rows;
    for (int row = 1; row <= kMaxRows; ++row) {
        const ObjId seq = ALN_SEQID(row);
        if (seq == 0) continue;
        if (std::find(std::begin(before), std::end(before), seq) == std::end(before))
            rows.push_back(row);
    }
    return rows;
}

void remove_rows(const std::vector<int>& rows) {
    for (int row : rows) ALN_DELETE(row);
}

}  // namespace

bool is_aligned_fasta_file(const char* path) {
    if (!path) return false;
    File f(std::fopen(path, "rb"));
    if (!f) return false;
    RecordScan scan;
    for (int c = std::fgetc(f.get()); c != EOF && c != 0 && !scan.differs();
         c = std::fgetc(f.get()))
        scan.take(c);
    return scan.aligned();
}

int read_alignment_file(const char* path, AlnFormat format, int merge) {
    // The import is one change of the grid: builds with assertions check the grid once, when
    // it returns, not after each row is made, laid out and given its selection.
    const AlnInvariantCheck check("alignment import");
    NERRNO = 0;
    g_import = ImportReport{};
    if (format == AlnFormat::text) return 0;
    ObjId before[kMaxRows + 1] = {};
    for (int row = 1; row <= kMaxRows; ++row) before[row] = ALN_SEQID(row);

    int made = 0;
    Parsed parsed;
    if (format == AlnFormat::fasta) {
        made = READFASTAFILE(path);
        if (NERRNO == STR_CANNOT_OPEN) return 0;
        g_import.parsed = true;
        g_import.sequences = made;
    } else {
        File f(path ? std::fopen(path, "rb") : nullptr);
        if (!f) {
            NERRNO = STR_CANNOT_OPEN;
            return 0;
        }
        const int keep = kMaxRows - ALN_SEQUENCES();
        const bool ok = format == AlnFormat::stockholm ? parse_stockholm(f.get(), keep, parsed)
                                                       : parse_clustal(f.get(), keep, parsed);
        if (!ok) {
            NERRNO = STR_READ_ERROR;
            return 0;
        }
        g_import.sequences = parsed.sequences;
        const std::string text = fasta_of(parsed.kept);
        g_text = &text;
        g_text_pos = 0;
        made = PARSEFASTA(text_source);
        g_text = nullptr;
        g_import.parsed = true;
    }

    const std::vector<int> rows = new_rows(before);
    g_import.left_out = g_import.sequences - static_cast<int>(rows.size());
    if (fasta_last_report().stop != FastaStop::none) {
        remove_rows(rows);
        if (NERRNO == 0) NERRNO = STR_NO_MEMORY;
        return 0;
    }
    switch (lay_out(rows)) {
        case Layout::done:
        case Layout::not_aligned:  // read as the FASTA file it also is
            break;
        case Layout::too_wide:
            remove_rows(rows);
            NERRNO = STR_READ_ERROR;
            return 0;
        case Layout::no_memory:
            remove_rows(rows);
            NERRNO = STR_NO_MEMORY;
            return 0;
    }
    // A read that replaces the workspace gives it the file's title (Stockholm's "#=GF
    // ID"; none for the other formats).
    if (!merge) std::snprintf(SZALNTITLE, sizeof SZALNTITLE, "%s", parsed.title.c_str());
    return made;
}

bool alnfmt_import_stopped() {
    return g_import.parsed && fasta_last_report().stop != FastaStop::none;
}

std::string alnfmt_report_text() {
    std::string text = g_import.parsed ? fasta_report_text() : std::string();
    if (g_import.left_out > 0) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%d of the %d sequences were left out of the alignment (it holds at most "
                      "%d rows, and none without residues)",
                      g_import.left_out, g_import.sequences, kMaxRows);
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace kudra
