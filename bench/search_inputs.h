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
#include <map>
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
    std::vector<int> starts, ends;            // whole sequences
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
                same += f.sequences[a][static_cast<std::size_t>(p)] == f.sequences[b][static_cast<std::size_t>(q)];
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
    options.seed = static_cast<std::uint64_t>(n) * 7919u + static_cast<std::uint64_t>(L) * 31u + (related ? 1u : 0u);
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

// A results list as the search command makes it (ordered by RESULT_COMPARE), made once.
inline ListHandle results() {
    static ListHandle list = 0;
    if (!list) list = LIST_NEW(0, RESULT_COMPARE, RESULT_DISPOSE);
    return list;
}

}  // namespace kudra::bench
