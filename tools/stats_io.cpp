// Input and output of the statistics tool.
//
// Organisation: the plain matrix parser (line by line, tokens split at blanks); the score
// file path through READKUDRAFILE with a temporary profile; the stats-table writer over a
// memory stream.
#include "tools/stats_io.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "files/asn1sym.h"
#include "files/asn1wt.h"
#include "files/filekind.h"
#include "model/scr.h"
#include "platform/services/profile.h"

namespace kudra::stats {

namespace {

constexpr int kMinEntry = -128;  // a score file stores signed 8-bit entries
constexpr int kMaxEntry = 127;
// Checked only once the whole heading line has been read, so it limits the matrix accepted, not
// the length of the line.
constexpr std::size_t kMaxAlphabet = 64;

// Extraction skips runs of white space, so no token is ever empty and callers may read t[0]
// unchecked. A blank line gives an empty vector.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

[[noreturn]] void fail_at(int line, const std::string& what) {
    throw StatsError("line " + std::to_string(line) + ": " + what);
}

// Points the profile at a file in a fresh temporary directory for the scope, then puts
// back the override that was in effect (none, when the profile was at its usual place)
// and removes the directory.
class TemporaryProfile {
  public:
    // The usual path can only be seen with the override cleared, so the current path is read first
    // and compared afterwards. If the two differ, an override was in effect and is kept in
    // previous_; if not, previous_ stays empty.
    TemporaryProfile() {
        const std::string current = platform::profile_path(platform::kProfileName);
        platform::set_profile_override("");
        if (current != platform::profile_path(platform::kProfileName)) previous_ = current;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kudra-stats-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable string. The destructor does not
        // run when a constructor throws, so the failure branch must restore the override itself.
        if (!mkdtemp(pattern.data())) {
            platform::set_profile_override(previous_);
            throw StatsError("cannot make a temporary directory");
        }
        dir_ = pattern;
        platform::set_profile_override((dir_ / "KUDRA.INI").string());
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TemporaryProfile() {
        platform::set_profile_override(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would restore the override and remove the directory a second time.
    TemporaryProfile(const TemporaryProfile&) = delete;
    TemporaryProfile& operator=(const TemporaryProfile&) = delete;

  private:
    // Empty means that no override was in effect; passing it back clears the temporary one.
    std::string previous_;
    std::filesystem::path dir_;
};

struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The first line that is neither blank nor a comment sets the alphabet and the matrix size; each
// later one fills the row its first letter names. Rows may therefore come in any order, but each
// column letter needs exactly one. Symmetry is not checked here.
ScoreMatrix parse_matrix_text(const std::string& text) {
    ScoreMatrix matrix;
    std::vector<bool> have;
    std::istringstream in(text);
    int line_no = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tok = tokens(line);
        // The empty test must come first, since tok[0] does not exist on a blank line. Only a
        // leading '#' marks a comment, so '#' cannot label a row.
        if (tok.empty() || tok[0][0] == '#') continue;
        if (matrix.alphabet.empty()) {
            for (const auto& t : tok) {
                if (t.size() != 1)
                    fail_at(line_no, "a column heading is not one letter: '" + t + "'");
                if (matrix.alphabet.find(t[0]) != std::string::npos)
                    fail_at(line_no, "the column letter '" + t + "' comes twice");
                matrix.alphabet += t[0];
            }
            if (matrix.alphabet.size() > kMaxAlphabet) fail_at(line_no, "too many columns");
            const std::size_t n = matrix.alphabet.size();
            matrix.scores.assign(n, std::vector<int>(n, 0));
            have.assign(n, false);
            continue;
        }
        if (tok[0].size() != 1)
            fail_at(line_no, "a row does not start with one letter: '" + tok[0] + "'");
        // The search is case-sensitive: 'a' and 'A' are different letters.
        const auto row = matrix.alphabet.find(tok[0][0]);
        if (row == std::string::npos)
            fail_at(line_no, "the row letter '" + tok[0] + "' is not a column");
        if (have[row]) fail_at(line_no, "the row '" + tok[0] + "' comes twice");
        if (tok.size() != matrix.alphabet.size() + 1)
            fail_at(line_no, "the row '" + tok[0] + "' has " + std::to_string(tok.size() - 1) +
                                 " scores for " + std::to_string(matrix.alphabet.size()) +
                                 " columns");
        for (std::size_t c = 0; c < matrix.alphabet.size(); ++c) {
            const std::string& t = tok[c + 1];
            int v = 0;
            // from_chars takes a minus sign but no plus, so a leading '+' is stepped over: "+4" is
            // read from "4".
            const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
            auto [end, ec] = std::from_chars(begin, t.data() + t.size(), v);
            // Requiring the parse to reach the end of the token rejects "3.5", where it stops at
            // the point after reading 3.
            if (ec != std::errc() || end != t.data() + t.size())
                fail_at(line_no, "'" + t + "' is not an integer");
            if (v < kMinEntry || v > kMaxEntry)
                fail_at(line_no, "the score " + t + " does not fit a signed 8-bit entry");
            matrix.scores[row][c] = v;
        }
        have[row] = true;
    }
    if (matrix.alphabet.empty()) throw StatsError("no matrix in the text");
    // have tells a row that was never given from one whose scores are all 0.
    for (std::size_t r = 0; r < have.size(); ++r)
        if (!have[r])
            throw StatsError(std::string("the row '") + matrix.alphabet[r] + "' is missing");
    return matrix;
}

ScoreMatrix read_matrix_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw StatsError("cannot open '" + path + "'");
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return parse_matrix_text(text.str());
    } catch (const StatsError& e) {
        throw StatsError(path + ": " + e.what());
    }
}

// The reader leaves its result outside this function, so that state is cleared before the read,
// copied into matrix, and cleared again on success and failure alike.
ScoreMatrix read_score_file(const std::string& path) {
    scr_clear();
    int ok = 0;
    {
        // The inner scope ends right after the read, so the profile is back in place before the
        // result is examined or anything is thrown.
        TemporaryProfile profile;
        ok = READKUDRAFILE(path.c_str(), 0);
    }
    if (!ok) {
        scr_clear();
        throw StatsError("'" + path + "' does not read as a score file");
    }
    ScoreMatrix matrix;
    matrix.alphabet.assign(CSYMBOL, static_cast<std::size_t>(NSYMBOLS));
    matrix.title = SZSCORE;
    matrix.seq_type = NSEQTYPE;
    const int n = NSYMBOLS;
    matrix.scores.assign(n, std::vector<int>(n, 0));
    // The source table is indexed from 1 and matrix.scores from 0: scores[0][0] comes from
    // NSCRMATRIX[1][1].
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) matrix.scores[r][c] = NSCRMATRIX[r + 1][c + 1];
    scr_clear();
    if (matrix.alphabet.empty()) throw StatsError("'" + path + "' gives no alphabet");
    return matrix;
}

// Every kind other than a score file goes to the plain parser, which reports what it cannot read.
ScoreMatrix read_any_matrix(const std::string& path) {
    if (detect_file_kind(path.c_str()) == FileKind::score) return read_score_file(path);
    return read_matrix_file(path);
}

std::string stats_table_text(const std::vector<StatsEntry>& entries) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::unique_ptr<std::FILE, StreamCloser> out(open_memstream(&buffer, &size));
    if (!out) throw StatsError("cannot open a memory stream");
    if (!ASNW_BEGIN(out.get(), SYM_TABLE, kSymTableSize)) {
        // The stream is closed before the buffer is freed, because closing may still write to the
        // buffer and update its pointer.
        out.reset();
        std::free(buffer);
        throw StatsError("the structured text writer is busy");
    }
    ASNW_INDENT(2);
    ASNW_SYMBOL(kSymStatsTable, entries.empty() ? " { }" : " {\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The last entry also closes the table: with two entries, the first ends in " }," and a
        // newline, the second in " } }". An empty table was already closed by " { }".
        const bool last = i + 1 == entries.size();
        ASNW_SYMBOL(-1, "{ ");
        ASNW_LONGINT(-1, entries[i].m, ", ");
        ASNW_REAL(-1, entries[i].lambda, ", ");
        ASNW_REAL(-1, entries[i].K, last ? " } }" : " },\n");
    }
    ASNW_END();
    ASNW_INDENT(0);
    out.reset();  // flushes into buffer
    // buffer and size are reliable only after the close above. The text is copied because the
    // caller of open_memstream has to free the buffer.
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace kudra::stats
