// The inputs of the search benchmarks: the modules set up as start-up does, the PAM 120
// matrix read from data/pam120.scr, and for each size a set of sequences, related (a family
// evolved along a random tree) or unrelated (independent random sequences), made once.
//
// Sizes: n = 5, 15, 30 sequences of L = 100, 300, 1000 residues (the ancestor's length for
// a family, whose members then differ a little through insertions and deletions).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/family.h"
#include "core/list.h"
#include "core/obj.h"
#include "files/filekind.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "platform/services/profile.h"
#include "search/results.h"
#include "search/timebar.h"

namespace kudra::bench {

inline constexpr int kSizesN[] = {5, 15, 30};
inline constexpr int kSizesL[] = {100, 300, 1000};

// Edge length and indel rate of the families: members that share between about a third
// and three quarters of their residues with one another.
inline constexpr double kBranch = 0.1;
inline constexpr double kIndelRate = 0.05;

struct Inputs {
    int n = 0;
    int L = 0;
    bool related = false;
    family::Family family;
    std::vector<ObjId> ids;
    std::vector<int> starts, ends;              // whole sequences
    std::vector<const std::uint8_t*> residues;  // each sequence's first residue (kept locked)
    double identity = 0.0;  // mean pairwise identity over the true alignment's shared columns
};

// Sets the modules up and reads the score matrix, once.  Exits the program when the matrix
// cannot be read.
inline void setup_modules() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::set_profile_override("/nonexistent/kudra-bench/KUDRA.INI");  // write nothing
    core_setup(0, 0);
    ALN_RESET();
    TBAR_SETUP(0, 0);
    const std::string path = std::string(KUDRA_BENCH_DATA) + "/pam120.scr";
    if (!READKUDRAFILE(path.c_str(), 0)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
}

inline double mean_identity(const family::Family& f) {
    double sum = 0.0;
    int pairs = 0;
    for (std::size_t a = 0; a < f.alignment.size(); ++a)
        for (std::size_t b = a + 1; b < f.alignment.size(); ++b) {
            int shared = 0, same = 0;
            for (int c = 0; c < f.columns(); ++c) {
                const int p = f.alignment[a][static_cast<std::size_t>(c)];
                const int q = f.alignment[b][static_cast<std::size_t>(c)];
                if (p < 0 || q < 0) continue;
                ++shared;
                same += f.sequences[a][static_cast<std::size_t>(p)] ==
                        f.sequences[b][static_cast<std::size_t>(q)];
            }
            if (shared > 0) {
                sum += static_cast<double>(same) / shared;
                ++pairs;
            }
        }
    return pairs ? sum / pairs : 0.0;
}

// The inputs of one size, made on first use.
inline const Inputs& inputs(int n, int L, bool related) {
    static std::map<std::tuple<int, int, bool>, Inputs> made;
    const auto key = std::make_tuple(n, L, related);
    if (auto it = made.find(key); it != made.end()) return it->second;
    setup_modules();
    Inputs in;
    in.n = n;
    in.L = L;
    in.related = related;
    static const family::SubstitutionModel model = family::current_model();
    family::FamilyOptions options;
    options.members = n;
    options.length = L;
    options.related = related;
    options.branch = kBranch;
    options.indel_rate = kIndelRate;
    options.seed = static_cast<std::uint64_t>(n) * 7919u + static_cast<std::uint64_t>(L) * 31u +
                   (related ? 1u : 0u);
    in.family = family::make_family(model, options);
    in.identity = related ? mean_identity(in.family) : 0.0;
    in.ids = family::make_sequences(in.family.sequences);
    if (static_cast<int>(in.ids.size()) != n) {
        std::fprintf(stderr, "cannot make the sequences\n");
        std::exit(1);
    }
    for (ObjId id : in.ids) {
        in.starts.push_back(0);
        in.ends.push_back(SEQ_LENGTH(id));
        in.residues.push_back(SEQ_GETPTR(id, 0));
    }
    return made.emplace(key, std::move(in)).first->second;
}

inline std::string size_name(const char* what, int n, int L, bool related) {
    return std::string(what) + "/n:" + std::to_string(n) + "/L:" + std::to_string(L) +
           (related ? "/related" : "/unrelated");
}

// --- the hard inputs -------------------------------------------------------------------
//
// Inputs on which listing every maximal set explodes, each searched with the matrix and
// threshold it names (made once, under that matrix; use_matrix switches to it first):
//   repeat      30 copies (15 % substitutions each) of one 1000-residue ancestor whose
//               second half repeats its first half at 20 % substitutions;
//   dna80, dna1000  30 random DNA sequences of 80 / 1000 residues, dna.scr, T = 10;
//   lowcomplex  30 random sequences of 300 residues over four residue types (A, G, S, P);
//   random5000  30 random protein sequences of 5000 residues;
//   example-t1  the example family (examples/family.pep) at T = 1;
//   example-unit the example family with the signs of PAM 120 as the matrix (highest
//               score 1), at its default threshold 2.
// Protein inputs use PAM 120 at its default threshold (24) unless named otherwise.

enum class Matrix { pam120, dna, unit };

// Makes the current matrix the one named (re-reading its file; the unit matrix is written
// once to a temporary file).  Exits the program when it cannot be read.
inline void use_matrix(Matrix m) {
    setup_modules();
    static Matrix current = Matrix::pam120;
    if (m == current) return;
    std::string path;
    if (m == Matrix::pam120) path = std::string(KUDRA_BENCH_DATA) + "/pam120.scr";
    if (m == Matrix::dna) path = std::string(KUDRA_BENCH_DATA) + "/dna.scr";
    if (m == Matrix::unit) {
        // PAM 120 with every score replaced by its sign, in the same file layout.
        path = "/tmp/kudra-bench-unit.scr";
        std::FILE* in = std::fopen((std::string(KUDRA_BENCH_DATA) + "/pam120.scr").c_str(), "rb");
        std::string text;
        for (int c; in && (c = std::fgetc(in)) != EOF;) text.push_back(static_cast<char>(c));
        if (in) std::fclose(in);
        const std::size_t table = text.find("score-table"), stats = text.find("stats-table");
        std::string out = text.substr(0, table);
        for (std::size_t i = table; i < stats && i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                const bool negative = i > 0 && text[i - 1] == '-';
                std::size_t j = i;
                int value = 0;
                while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                    value = value * 10 + (text[j++] - '0');
                if (negative) out.pop_back();
                out += value == 0 ? "0" : negative ? "-1" : "1";
                i = j - 1;
            } else {
                out.push_back(c);
            }
        }
        out.replace(out.find("title \"PAM 120\""), 15, "title \"PAM 120 signs\"");
        out += text.substr(stats);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(out.data(), 1, out.size(), f);
            std::fclose(f);
        }
    }
    if (!READKUDRAFILE(path.c_str(), 0)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    current = m;
}

struct HardInputs {
    std::string name;
    Matrix matrix = Matrix::pam120;
    int T = 0;  // 0: the matrix's default threshold
    std::vector<ObjId> ids;
    std::vector<int> starts, ends;
};

// The residues of the example family, from its FASTA file.
inline std::vector<std::string> example_family() {
    std::vector<std::string> out;
    std::FILE* f =
        std::fopen((std::string(KUDRA_BENCH_DATA) + "/../examples/family.pep").c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot read examples/family.pep\n");
        std::exit(1);
    }
    std::string line;
    for (int c = 0; c != EOF;) {
        c = std::fgetc(f);
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line[0] == '>')
            out.emplace_back();
        else if (!out.empty())
            for (char r : line)
                if (r > ' ') out.back().push_back(r);
        line.clear();
    }
    std::fclose(f);
    return out;
}

// The hard input of that name, made on first use under its matrix (which is then current).
inline const HardInputs& hard_inputs(const std::string& name) {
    static std::map<std::string, HardInputs> made;
    auto it = made.find(name);
    if (it != made.end()) {
        use_matrix(it->second.matrix);
        return it->second;
    }
    HardInputs h;
    h.name = name;
    std::vector<std::string> texts;
    std::mt19937_64 rng(std::hash<std::string>{}(name) ^ 0x5eedULL);
    auto random_text = [&](const std::string& letters, int length) {
        std::string t;
        for (int i = 0; i < length; ++i) t.push_back(letters[rng() % letters.size()]);
        return t;
    };
    auto mutate = [&](const std::string& letters, std::string t, double rate) {
        for (char& c : t)
            if (std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate)
                c = letters[rng() % letters.size()];
        return t;
    };
    const std::string amino = "ARNDCQEGHILKMFPSTWYV";
    if (name == "dna80" || name == "dna1000") {
        h.matrix = Matrix::dna;
        h.T = 10;
        use_matrix(h.matrix);
        for (int i = 0; i < 30; ++i)
            texts.push_back(random_text("ACGT", name == "dna80" ? 80 : 1000));
    } else if (name == "example-t1" || name == "example-unit") {
        h.matrix = name == "example-unit" ? Matrix::unit : Matrix::pam120;
        h.T = name == "example-t1" ? 1 : 0;
        use_matrix(h.matrix);
        texts = example_family();
    } else {
        use_matrix(h.matrix);
        static const family::SubstitutionModel model = family::current_model();
        if (name == "repeat") {
            const std::string half = family::random_sequence(model, 500, 4242);
            const std::string ancestor = half + mutate(amino, half, 0.20);
            for (int i = 0; i < 30; ++i) texts.push_back(mutate(amino, ancestor, 0.15));
        } else if (name == "lowcomplex") {
            for (int i = 0; i < 30; ++i) texts.push_back(random_text("AGSP", 300));
        } else if (name == "random5000") {
            for (int i = 0; i < 30; ++i)
                texts.push_back(family::random_sequence(model, 5000, 9000 + i));
        } else {
            std::fprintf(stderr, "no hard input %s\n", name.c_str());
            std::exit(1);
        }
    }
    h.ids = family::make_sequences(texts);
    if (h.ids.size() != texts.size()) {
        std::fprintf(stderr, "cannot make the sequences of %s\n", name.c_str());
        std::exit(1);
    }
    for (ObjId id : h.ids) {
        h.starts.push_back(0);
        h.ends.push_back(SEQ_LENGTH(id));
    }
    return made.emplace(name, std::move(h)).first->second;
}

// A results list as the search command makes it (ordered by RESULT_COMPARE), made once.
inline ListHandle results() {
    static ListHandle list = 0;
    if (!list) list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    return list;
}

}  // namespace kudra::bench
