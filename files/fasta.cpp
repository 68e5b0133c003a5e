// FASTA import: a state machine over the characters of a text source that makes one
// sequence per record and appends it to the alignment.
//
// Organisation: the text accumulator (a 64-byte staging buffer in front of a growing
// memory handle), the character source GETCHAR1 over an open file, the import report, the
// parser PARSEFASTA, and the file entry point READFASTAFILE.
//
// The parser checks no residues: the residue text goes to SEQ_NEW whole, which keeps only
// the letters of the current alphabet.  Every line break reaches the parser as CR LF,
// whatever the file used (CR LF, a lone LF or a lone CR).
//
// Running out: while the parser runs, an error handler takes the memory layer's reports
// ("Ran out of memory", code 3) and only notes them.  The first one stops the import; the
// parser then goes on through the rest of the text in counting mode (no texts, no
// sequences) to tell how many records were left.
#include "files/fasta.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/strtab.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/seq.h"

namespace kudra {
namespace {

// ---- text accumulator ----------------------------------------------------------------

constexpr int kStage = 64;
// Texts are counted in 16 bits: a text that would pass this many bytes is given up, so
// that no sequence is made from a cut text.
constexpr std::uint32_t kMaxText = limits::kFastaTextMax;

// How the text being accumulated stands.
enum class TextState { ok, too_long, no_memory };

char PLOCAL[kStage];
int I = 0;            // bytes staged
std::uint32_t B = 0;  // bytes moved into HGLOBAL
std::uint32_t C = 0;  // bytes HGLOBAL holds: at least B, grown by doubling
MemHandle HGLOBAL = 0;
TextState g_text_state = TextState::ok;

void text_release() {
    HGLOBAL = MEMHNDFREE(HGLOBAL);
    I = 0;
    B = 0;
    C = 0;
    g_text_state = TextState::ok;
}

void text_start() {
    text_release();
    HGLOBAL = MEMHNDNEW(1, Report::warning);
    if (HGLOBAL == 0) g_text_state = TextState::no_memory;
    C = HGLOBAL ? 1 : 0;
}

void text_add(char c) {
    if (g_text_state != TextState::ok) return;
    if (B + static_cast<std::uint32_t>(I) + 1 > kMaxText) {
        g_text_state = TextState::too_long;
        return;
    }
    PLOCAL[I++] = c;
    if (I == kStage) {
        // The block grows by doubling (to the text limit at most), so that a long text is
        // moved a few times rather than once per stage; text_finish trims it to the text.
        if (B + kStage > C) {
            const std::uint32_t grown = std::max(B + kStage, std::min(2 * C, kMaxText));
            MemHandle h = MEMHNDSETSIZE(HGLOBAL, grown, Report::warning);
            if (h == 0) {
                g_text_state =
                    TextState::no_memory;  // the old block stays ours, released with the text
                return;
            }
            HGLOBAL = h;
            C = grown;
        }
        std::memcpy(static_cast<char*>(mem_lock(HGLOBAL)) + B, PLOCAL, kStage);
        mem_unlock(HGLOBAL);
        B += kStage;
        I = 0;
    }
}

// Gives the finished text away, or 0 for an empty or failed text; state tells which.
MemHandle text_finish(TextState& state) {
    state = g_text_state;
    if (state != TextState::ok || B + static_cast<std::uint32_t>(I) == 0) {
        text_release();
        return 0;
    }
    MemHandle h = MEMHNDSETSIZE(HGLOBAL, B + static_cast<std::uint32_t>(I) + 1, Report::warning);
    if (h == 0) {
        text_release();
        state = TextState::no_memory;
        return 0;
    }
    char* p = static_cast<char*>(mem_lock(h));
    std::memcpy(p + B, PLOCAL, static_cast<std::size_t>(I));
    p[B + static_cast<std::uint32_t>(I)] = '\0';
    mem_unlock(h);
    HGLOBAL = 0;
    I = 0;
    B = 0;
    C = 0;
    return h;
}

// ---- the file source -----------------------------------------------------------------

std::FILE* g_file = nullptr;
bool g_pending_lf = false;
bool g_file_done = false;

// ---- the report ----------------------------------------------------------------------

FastaReport g_report;
bool g_memory_reported = false;  // the memory layer reported a failure during this import
constexpr const char* kHandlerName = "fasta import";

int hold_memory_report(Report, int code, const char*) {
    if (code != kMemErrorCode) return 0;
    g_memory_reported = true;
    return 1;
}

// 'NAME' (a long name cut), or the record's number for a record without a name.
std::string record_label(MemHandle name, int number) {
    constexpr std::size_t kShown = 40;
    MemLock<const char> p(name);
    if (!p) return std::to_string(number);
    std::string text(p.get());
    if (text.size() > kShown) text = text.substr(0, kShown) + "...";
    return "'" + text + "'";
}

void add_notice(const char* format, const std::string& label, int limit) {
    if (static_cast<int>(g_report.notices.size()) >= limits::kFastaNoticesMax) {
        ++g_report.notices_dropped;
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, format, label.c_str(), limit);
    g_report.notices.emplace_back(text);
}

// ---- parser ---------------------------------------------------------------------------

enum class State { start, after_marker, name, after_name, title, line_start, comment, data };

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool is_alnum(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_marker(int c) {
    return c == '>' || c == ';';
}

// The texts of the record being read, and what went wrong with them.
struct Record {
    MemHandle name = 0, title = 0, comment = 0;
    bool name_too_long = false, title_too_long = false;
    void release() {
        name = MEMHNDFREE(name);
        title = MEMHNDFREE(title);
        comment = MEMHNDFREE(comment);
        name_too_long = title_too_long = false;
    }
};

// One run of the parser over a source.
class Parser {
  public:
    int run(FastaSource source);
    // Stops the import: the record's texts released, the rest of the text only counted.
    // this_record_left: the record being ended is counted as left.
    void stop(FastaStop why, bool this_record_left);

  private:
    void take(int c);
    void start_text() {
        if (!counting_) text_start();
    }
    void add(int c) {
        if (!counting_) text_add(static_cast<char>(c));
    }
    MemHandle finish(TextState& state) {
        if (counting_) {
            state = TextState::ok;
            return 0;
        }
        return text_finish(state);
    }
    void note(TextState state) {
        if (state == TextState::no_memory) out_of_memory_ = true;
    }
    void end_record();

    State state_ = State::start;
    Record rec_;
    int created_ = 0;
    int ended_ = 0;          // records ended before a stop
    bool counting_ = false;  // stopped: records are only counted
    bool out_of_memory_ = false;
};

void Parser::stop(FastaStop why, bool this_record_left) {
    assert(!counting_ && why != FastaStop::none);  // an import stops once
    g_report.stop = why;
    g_report.records_read = ended_;
    g_report.records_left = this_record_left ? 1 : 0;
    if (why == FastaStop::memory) NERRNO = STR_NO_MEMORY;
    rec_.release();
    text_release();
    counting_ = true;
    assert(HGLOBAL == 0);  // counting holds no text
}

void Parser::end_record() {
    if (counting_) {
        ++g_report.records_left;
        return;
    }
    TextState text_state = TextState::ok;
    MemHandle residues = finish(text_state);
    note(text_state);
    if (out_of_memory_ || g_memory_reported) {
        MEMHNDFREE(residues);
        stop(FastaStop::memory, true);
        return;
    }
    const int number = ended_ + 1;
    if (rec_.name_too_long || rec_.title_too_long || text_state == TextState::too_long) {
        // The record is skipped whole: a sequence is never made from a cut text.
        if (rec_.name_too_long)
            add_notice("The name of sequence %s is longer than %d characters",
                       std::to_string(number), limits::kFastaTextMax);
        else if (rec_.title_too_long)
            add_notice("The title of sequence %s is longer than %d characters",
                       record_label(rec_.name, number), limits::kFastaTextMax);
        else
            add_notice("Sequence %s is longer than %d characters", record_label(rec_.name, number),
                       limits::kFastaTextMax);
        MEMHNDFREE(residues);
        rec_.release();
        ++ended_;
        return;
    }
    const MemHandle name = rec_.name;  // the sequence's from here on, and alive with it
    ObjId id = SEQ_NEW(rec_.name, rec_.title, residues, 0);
    if (id == 0) {
        // The texts were whole, so what failed is memory or the registry.
        const bool memory = g_memory_reported || NERRNO == STR_NO_MEMORY;
        MEMHNDFREE(residues);
        stop(memory ? FastaStop::memory : FastaStop::object_ids, true);
        return;
    }
    // Owned by the sequence now.
    rec_.name = rec_.title = 0;
    rec_.comment = MEMHNDFREE(rec_.comment);
    rec_.name_too_long = rec_.title_too_long = false;
    ++created_;
    ++ended_;
    if (SEQ_LENGTH(id) > limits::kMaxColumns)
        add_notice("Sequence %s has more than %d residues", record_label(name, number),
                   limits::kMaxColumns);
    ALN_INSERT(id);  // a sequence the alignment does not take stays without a row
    if (g_memory_reported) stop(FastaStop::memory, false);
}

void Parser::take(int c) {
    TextState text_state = TextState::ok;
    switch (state_) {
        case State::start:
            if (c == '\r' || c == '\n') break;
            start_text();
            if (is_marker(c)) {
                state_ = State::after_marker;
            } else {
                add(c);
                state_ = State::data;
            }
            break;
        case State::after_marker:
            if (is_space(c)) break;
            state_ = State::name;
            [[fallthrough]];
        case State::name:
            if (is_alnum(c)) {
                add(c);
            } else {
                rec_.name = finish(text_state);
                rec_.name_too_long = text_state == TextState::too_long;
                note(text_state);
                start_text();
                state_ = State::after_name;
            }
            break;
        case State::after_name:
            if (c == '\n') {
                state_ = State::line_start;
            } else if (is_alnum(c)) {
                add(c);
                state_ = State::title;
            }
            break;
        case State::title:
            add(c);
            if (c == '\n') {
                rec_.title = finish(text_state);
                rec_.title_too_long = text_state == TextState::too_long;
                note(text_state);
                start_text();
                state_ = State::line_start;
            }
            break;
        case State::line_start:
            if (is_marker(c)) {
                add(c);
                state_ = State::comment;
            } else {
                // Comment lines past the limit are lost with nothing else: they are
                // released once the sequence exists anyway.
                rec_.comment = finish(text_state);
                note(text_state);
                start_text();
                add(c);
                state_ = State::data;
            }
            break;
        case State::comment:
            add(c);
            if (c == '\n') state_ = State::line_start;
            break;
        case State::data:
            if (is_marker(c)) {
                end_record();
                start_text();
                state_ = State::after_marker;
            } else {
                add(c);
            }
            break;
    }
}

int Parser::run(FastaSource source) {
    for (;;) {
        int c = source();
        if (c == 0) break;
        take(c);
        if (!counting_ &&
            (out_of_memory_ || g_memory_reported || g_text_state == TextState::no_memory))
            stop(FastaStop::memory, false);  // the record is counted as left when it ends
    }
    if (state_ == State::data) end_record();
    // A header without a residue line makes nothing: its texts belong to no sequence.
    rec_.release();
    text_release();
    if (!counting_) g_report.records_read = ended_;
    return created_;
}

}  // namespace

int GETCHAR1() {
    if (g_pending_lf) {
        g_pending_lf = false;
        return '\n';
    }
    if (g_file_done || !g_file) return 0;
    int c = std::fgetc(g_file);
    if (c == EOF || c == 0) {
        g_file_done = true;
        return 0;
    }
    if (c == '\r') {
        int next = std::fgetc(g_file);
        if (next != '\n' && next != EOF) std::ungetc(next, g_file);
        g_pending_lf = true;
        return '\r';
    }
    if (c == '\n') {
        g_pending_lf = true;
        return '\r';
    }
    return c;
}

int PARSEFASTA(FastaSource source) {
    // The import is one change of the grid: builds with assertions check the grid once,
    // when it returns, instead of after each of its rows (and each row refused past the
    // 30th), which made checking an import of many records quadratic.
    const AlnInvariantCheck check("FASTA import");
    g_report = FastaReport{};
    g_memory_reported = false;
    // When even the handler finds no memory (the memory layer has shown its report), the
    // import stops before its first record.
    const bool holding = ERRADDHANDLER(kHandlerName, hold_memory_report) != 0;
    Parser parser;
    if (!holding) parser.stop(FastaStop::memory, false);
    const int created = parser.run(source);
    if (holding) ERRDELHANDLER(kHandlerName);
    g_memory_reported = false;
    return created;
}

int READFASTAFILE(const char* path) {
    NERRNO = 0;
    g_report = FastaReport{};
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        NERRNO = STR_CANNOT_OPEN;
        return 0;
    }
    g_file = f;
    g_pending_lf = false;
    g_file_done = false;
    int n = PARSEFASTA(GETCHAR1);
    g_file = nullptr;
    std::fclose(f);
    return n;
}

const FastaReport& fasta_last_report() {
    return g_report;
}

std::string fasta_report_text() {
    std::string text;
    for (const std::string& notice : g_report.notices) text += notice + "\n";
    char line[200];
    if (g_report.notices_dropped > 0) {
        std::snprintf(line, sizeof line, "%d more sequences were over a limit\n",
                      g_report.notices_dropped);
        text += line;
    }
    if (g_report.stop != FastaStop::none) {
        std::snprintf(
            line, sizeof line,
            "%s: the import stopped at record %d. %d records were read, %d were "
            "left unread.\n",
            g_report.stop == FastaStop::memory ? "Ran out of memory" : "Ran out of object ids",
            g_report.records_read + 1, g_report.records_read, g_report.records_left);
        text += line;
    }
    if (!text.empty()) text.pop_back();  // no line break after the last line
    return text;
}

}  // namespace kudra
