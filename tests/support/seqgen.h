// Generated sequences for the search tests: random residues, families of similar
// sequences (a random ancestor, each member copied from it with substitutions and short
// insertions and deletions), and repeats.  Everything is driven by a seeded engine, so a
// seed names an input.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace kudra::test {

class SeqGen {
  public:
    explicit SeqGen(unsigned seed, std::string letters = "ACDEFGHIKLMNPQRSTVWY")
        : rng_(seed), letters_(std::move(letters)) {}

    std::mt19937& rng() { return rng_; }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    char letter() { return letters_[uniform(0, static_cast<int>(letters_.size()) - 1)]; }
    std::string random(int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += letter();
        return s;
    }

    // A copy of ancestor in which each residue is replaced with probability subst, and
    // with probability indel an insertion or a deletion of 1..3 residues starts there.
    std::string mutate(const std::string& ancestor, double subst, double indel) {
        std::string s;
        for (std::size_t i = 0; i < ancestor.size(); ++i) {
            if (chance(indel)) {
                const int len = uniform(1, 3);
                if (chance(0.5)) {
                    s += random(len);
                } else {
                    i += len - 1;
                    continue;
                }
            }
            s += chance(subst) ? letter() : ancestor[i];
        }
        return s;
    }

    // n members of a family of about `length` residues.
    std::vector<std::string> family(int n, int length, double subst, double indel) {
        const std::string ancestor = random(length);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(mutate(ancestor, subst, indel));
        return out;
    }

    // A sequence of `length` random residues in which `motif` stands `copies` times at
    // random places (copies may overlap one another).
    std::string with_repeats(int length, const std::string& motif, int copies) {
        std::string s = random(length);
        if (motif.size() > s.size()) return s;
        for (int c = 0; c < copies; ++c) {
            const int at = uniform(0, static_cast<int>(s.size() - motif.size()));
            s.replace(at, motif.size(), motif);
        }
        return s;
    }

  private:
    std::mt19937 rng_;
    std::string letters_;
};

}  // namespace kudra::test
