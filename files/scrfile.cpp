// Score files: the start-up load and the reader of the scores record.
//
// The record is read field by field with the structured text reader; the two tables have
// readers of their own below.  Every value is checked against the fixed matrix storage of
// model/scr.h before it is stored, and every reading error ends the read at once.
#include "files/scrfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/limits.h"
#include "core/mem.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/filekind.h"
#include "model/scr.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"

namespace kudra {

namespace {

constexpr const char* kDefaultScoreFile = "pam120.scr";
constexpr const char* kProfileSection = "KUDRA";
constexpr const char* kScoreFileKey = "SCOREFILE";

// True when the last reading operation raised no error.
bool read_ok() {
    return ASNR_ERROR() == 0;
}

// Reads a token that must be empty and error-free; delim gets what ended it.
bool empty_token(char& delim) {
    return ASNR_SYMBOL(delim) == kSymNone && read_ok();
}

// The empty token with '{': the opening of a record or list.
bool open_brace() {
    char delim = 0;
    return empty_token(delim) && delim == '{';
}

// A string of at most max_len characters, copied into a std::string; nullopt when it
// cannot be read.
std::optional<std::string> read_string(int max_len, char& delim) {
    MemHandle h = ASNR_STRING(max_len, delim);
    if (!read_ok() || h == 0) {
        MEMHNDFREE(h);
        return std::nullopt;
    }
    std::string text;
    {
        MemLock<char> p(h);
        if (p) text.assign(p.get(), strnlen(p.get(), mem_size(h)));
    }
    MEMHNDFREE(h);
    return text;
}

void note_extremes(int value) {
    if (value > NHISCR) NHISCR = static_cast<std::int16_t>(value);
    if (value < NLOSCR) NLOSCR = static_cast<std::int16_t>(value);
}

// score-table { { s, s, ... }, ... }: rows r = 1, 2, ... of at most NSYMBOLS values each.
// Ends with delim after the table's closing '}' not yet read.
bool read_score_table() {
    NSYMBOLS = static_cast<std::int16_t>(strnlen(CSYMBOL, kMaxSymbols));
    NLOSCR = NHISCR = 0;
    std::memset(NSCRMATRIX[0], 0, sizeof NSCRMATRIX[0]);
    if (!open_brace()) return false;
    char delim = ',';
    for (int r = 1; delim == ','; ++r) {
        if (r > NSYMBOLS) return false;  // more rows than the alphabet has letters
        if (!open_brace()) return false;
        std::int8_t* row = NSCRMATRIX[r];
        std::memset(row, 0, sizeof NSCRMATRIX[r]);
        delim = ',';
        for (int c = 1; delim == ','; ++c) {
            std::int32_t value = ASNR_LONGINT(delim);
            if (!read_ok()) return false;
            if (c > NSYMBOLS) return false;  // more values than letters
            // The stored score is the integer's low byte, as a signed 8-bit number.
            auto score = static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
            row[c] = score;
            note_extremes(score);
        }
        if (delim != '}') return false;
        if (!empty_token(delim)) return false;
    }
    return delim == '}';
}

// stats-table { { m, lambda, K }, ... }: LAMBDA[m], KAPPA[m] for 2 <= m <= 30.
bool read_stats_table() {
    if (!open_brace()) return false;
    char delim = ',';
    while (delim == ',') {
        if (!open_brace()) return false;
        std::int32_t m = ASNR_LONGINT(delim);
        if (!read_ok() || delim != ',') return false;
        double lambda = 0.0, kappa = 0.0;
        ASNR_REAL(delim, lambda);
        if (!read_ok() || delim != ',') return false;
        ASNR_REAL(delim, kappa);
        if (!read_ok()) return false;
        if (m >= 2 && m <= kMaxStatsM) {
            LAMBDA[m] = lambda;
            KAPPA[m] = kappa;
        }
        if (delim != '}') return false;
        if (!empty_token(delim)) return false;
    }
    return delim == '}';
}

// Reads the file at path through the file reader; true when it was read.
bool read_score_file(const std::string& path) {
    return !path.empty() && READKUDRAFILE(path.c_str(), 0) != 0;
}

}  // namespace

int SCR_SETUP(InstanceHandle, InstanceHandle) {
    auto named =
        platform::read_profile_value(platform::kProfileName, kProfileSection, kScoreFileKey);
    if (named && read_score_file(*named)) return 1;
    if (read_score_file(platform::find_data_file(kDefaultScoreFile))) return 1;
    return 0;
}

void SCR_SHUTDOWN() {}

int SCR_READASN1(int, int) {
    SZSCORE[0] = '\0';
    (void)ASNR_ERROR();  // a fresh start for this record's error checks

    char delim = 0;
    if (!empty_token(delim) || delim != ',') return 0;
    if (ASNR_SYMBOL(delim) != kSymScores || !read_ok()) return 0;
    if (!open_brace()) return 0;

    delim = ',';
    while (delim == ',') {
        int keyword = ASNR_SYMBOL(delim);
        if (!read_ok()) return 0;
        switch (keyword) {
            case kSymTitle: {
                auto title = read_string(limits::kScoreTitleReadMax, delim);
                if (!title) return 0;
                std::size_t n = std::min<std::size_t>(title->size(), kScoreTitleMax);
                std::memcpy(SZSCORE, title->data(), n);
                SZSCORE[n] = '\0';
                break;
            }
            case kSymId:
                (void)ASNR_LONGINT(delim);
                if (!read_ok()) return 0;
                break;
            case kSymSeqType: {
                int type = ASNR_NAMEDINT(STYP_TABLE, kStypTableSize, delim);
                if (!read_ok()) return 0;
                // Other modules index STYP_TABLE with it: a number outside the table fails.
                if (type < 0 || type >= kStypTableSize) return 0;
                NSEQTYPE = static_cast<std::int16_t>(type);
                break;
            }
            case kSymSymbolSet: {
                auto symbols = read_string(limits::kSymbolSetReadMax, delim);
                if (!symbols) return 0;
                if (symbols->size() > static_cast<std::size_t>(kMaxSymbols)) return 0;
                std::memcpy(CSYMBOL, symbols->data(), symbols->size());
                CSYMBOL[symbols->size()] = '\0';
                break;
            }
            case kSymScoreTable:
                if (!read_score_table() || !empty_token(delim)) return 0;
                break;
            case kSymStatsTable:
                if (!read_stats_table() || !empty_token(delim)) return 0;
                break;
            default:
                return 0;
        }
    }
    return delim == '}' ? 1 : 0;
}

}  // namespace kudra
