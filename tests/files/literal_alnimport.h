// The linking of an imported alignment in its literal form, for the differential test and
// the import benchmark: every run of columns with the same linkable rows linked by one
// ALN_LINK over those rows' residues there (each link copies the whole grid, so a file
// whose columns change their set of rows at every column costs one grid copy a column);
// and random alignment files to feed the import and the literal form alike.
#pragma once

#include <bit>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/aln.h"

namespace kudra::test::literal {

// The rows of a random alignment file of the twenty amino-acid letters: per column, with
// probability `repeat`, the previous column's pattern of upper case, lower case, '-' and
// '.' again (so that runs of columns link the same rows), else a new one (residues in upper
// case half the time, lower case 3 in 20, '-' 1 in 4, '.' 1 in 10).  With lower_only the
// file is in lower case throughout with '-' gaps.  Every row holds a residue.
inline std::vector<std::string> random_alignment(std::mt19937& rng, int rows, int width,
                                                 double repeat, bool lower_only = false) {
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> texts(static_cast<std::size_t>(rows), std::string(width, '-'));
    std::vector<int> kind(static_cast<std::size_t>(rows), 0);  // 0 upper, 1 lower, 2 '-', 3 '.'
    for (int c = 0; c < width; ++c) {
        if (c == 0 || unit(rng) >= repeat)
            for (int& k : kind) {
                const unsigned draw = rng() % 20;
                k = draw < 10 ? 0 : draw < 13 ? 1 : draw < 18 ? 2 : 3;
                if (lower_only) k = k <= 1 ? 1 : 2;
            }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const char letter = letters[rng() % letters.size()];
            texts[i][static_cast<std::size_t>(c)] =
                kind[i] == 0   ? letter
                : kind[i] == 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))
                : kind[i] == 2 ? '-'
                               : '.';
        }
    }
    for (std::string& t : texts)
        if (t.find_first_not_of("-.") == std::string::npos) t[0] = lower_only ? 'a' : 'A';
    return texts;
}

// A Stockholm file of the rows, named r0, r1, ...
inline std::string stockholm_of(const std::vector<std::string>& texts) {
    std::string file = "# STOCKHOLM 1.0\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        file += "r" + std::to_string(i) + " " + texts[i] + "\n";
    return file + "//\n";
}

// Links the rows (row numbers, in the order of the file's texts), laid out in the file's
// columns and holding no link, as the file's letters say: case marks insertions (a lower
// case residue is not linked) unless no residue is in upper case, no '.' is used and there
// are '-' gaps; every run of columns with the same two or more linkable rows is linked by
// one ALN_LINK.  The selected ranges are left empty.  False when a link failed.
inline bool link_runs_one_at_a_time(const std::vector<int>& rows,
                                    const std::vector<std::string>& texts) {
    bool upper = false, dot = false, dash = false;
    for (const std::string& t : texts)
        for (char ch : t) {
            upper = upper || std::isupper(static_cast<unsigned char>(ch));
            dot = dot || ch == '.';
            dash = dash || ch == '-';
        }
    const bool case_marks = upper || dot || !dash;
    std::vector<std::uint32_t> sets;                       // by column holding a residue
    std::vector<std::vector<int>> positions(rows.size());  // by row, by such column
    std::vector<int> counted(rows.size(), 0);
    for (std::size_t c = 0; c < texts.front().size(); ++c) {
        bool residue = false;
        for (const std::string& t : texts) residue = residue || std::isalpha(t[c]);
        if (!residue) continue;
        std::uint32_t set = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const char ch = texts[i][c];
            positions[i].push_back(counted[i]);
            if (!std::isalpha(static_cast<unsigned char>(ch))) continue;
            ++counted[i];
            if (!case_marks || std::isupper(static_cast<unsigned char>(ch))) set |= 1u << i;
        }
        sets.push_back(std::popcount(set) < 2 ? 0 : set);
    }
    for (std::size_t a = 0; a < sets.size();) {
        std::size_t b = a + 1;
        while (b < sets.size() && sets[b] == sets[a]) ++b;
        if (sets[a] != 0) {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (sets[a] & (1u << i))
                    ALN_SETRANGE(rows[i], positions[i][a],
                                 positions[i][a] + static_cast<int>(b - a));
            const int linked = ALN_LINK();
            for (int row : rows) ALN_SETRANGE(row, 0, 0);
            if (!linked) return false;
        }
        a = b;
    }
    return true;
}

}  // namespace kudra::test::literal
