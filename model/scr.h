// The current score matrix: its alphabet, the substitution scores, their range, the
// statistical parameters per number of sequences, the title and the sequence type.
//
// This is module state read directly by the sequence, block, search and display modules.
// The score file reader fills it; a load replaces only what the file gives.
#pragma once

#include <cstdint>

namespace kudra {

inline constexpr int kMaxSymbols = 31;  // letters of an alphabet (codes 1..31)
inline constexpr int kMatrixRows = 32;  // codes 0..31
inline constexpr int kMatrixCols = kMaxSymbols + 2;
inline constexpr int kMaxStatsM = 30;  // KAPPA / LAMBDA are indexed by m = 0..30
inline constexpr int kScoreTitleMax = 31;

// The alphabet: the letter at 0-based position p has residue code p + 1.
extern char CSYMBOL[kMaxSymbols + 1];
extern std::int16_t NSYMBOLS;
// NSCRMATRIX[r][c]: score of residue codes r and c (1..NSYMBOLS).  Row 0 and entry 0 of
// every row hold 0.
extern std::int8_t NSCRMATRIX[kMatrixRows][kMatrixCols];
extern std::int16_t NLOSCR;  // lowest entry, at most 0
extern std::int16_t NHISCR;  // highest entry, at least 0
extern double KAPPA[kMaxStatsM + 1];
extern double LAMBDA[kMaxStatsM + 1];
extern char SZSCORE[kScoreTitleMax + 1];
// Index into STYP_TABLE: 1 nucleic, 2 amino, 0 none given.
extern std::int16_t NSEQTYPE;

// Empties the whole matrix state (for tests and a fresh start).
void scr_clear();

}  // namespace kudra
