// Test families: sets of sequences made the way related proteins come about, for the
// benchmarks and the differential tests of the searches.
//
// A related family starts from a random ancestor drawn from the background frequencies and
// evolves it along a random tree (a Yule tree: a leaf chosen at random splits in two until
// there are as many leaves as members) whose edges carry an expected number of
// substitutions per site.  Along an edge every site undergoes a Poisson number of
// substitutions, each replacing residue i by j != i with probability proportional to the
// score matrix's target frequency q_ij = p_i p_j exp(lambda S_ij), lambda being the
// positive root of sum p_i p_j exp(lambda S_ij) = 1; insertions (residues drawn from the
// background) and deletions of 1 to max_indel residues happen at a rate per site and per
// unit of edge length.  The leaves are the members.  An unrelated family is as many
// independent random sequences.
//
// Every residue keeps the identity of the ancestral or inserted residue it descends from,
// so the true alignment comes with the family: one column per residue identity that some
// member holds, in an order consistent with every member.
//
// Everything is seeded: the same model and options give the same family (with the same
// standard library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace kudra::family {

// The substitution model of a score matrix over the letters that have a background
// frequency.
struct SubstitutionModel {
    std::string letters;                      // residue letters, in the alphabet's order
    std::vector<double> background;           // p_i, summing to 1
    std::vector<std::vector<int>> scores;     // S_ij
    double lambda = 0.0;                      // root of sum p_i p_j exp(lambda S_ij) = 1
    std::vector<std::vector<double>> target;  // q_ij = p_i p_j exp(lambda S_ij), summing to 1
};

// The model of letters with their scores and background frequencies (letters of frequency
// 0 are left out, the others scaled to sum 1).  Throws std::invalid_argument when the sizes
// do not agree, no letter has a frequency, the expected score is not negative or no score
// is positive (then there is no lambda).
SubstitutionModel make_model(const std::string& letters,
                             const std::vector<std::vector<int>>& scores,
                             const std::vector<double>& background);

// The model of the current score matrix (CSYMBOL, NSCRMATRIX): amino acids at the
// frequencies of Robinson and Robinson (1991), or A, C, G, T at 1/4 each for a nucleic
// matrix (NSEQTYPE, or, when the matrix does not say, an alphabet of only nucleotide
// letters).  Throws as make_model does.
SubstitutionModel current_model();

struct FamilyOptions {
    int members = 5;           // number of sequences, 1..30
    int length = 300;          // residues of the ancestor (of each sequence when unrelated)
    bool related = true;       // false: independent random sequences
    double branch = 0.1;       // mean expected substitutions per site along one edge
    double indel_rate = 0.05;  // indel events per site per unit of edge length
    int max_indel = 4;         // the longest insertion or deletion
    std::uint64_t seed = 1;
};

struct Family {
    std::vector<std::string> sequences;  // the members' residues, as letters
    // The true alignment: one row per member, one entry per column, the member's residue
    // position (0-based) in that column or -1 for a gap.  Every column holds a residue of
    // at least one member; each row lists its positions in increasing order.
    std::vector<std::vector<int>> alignment;

    int columns() const { return alignment.empty() ? 0 : static_cast<int>(alignment[0].size()); }
    // The aligned rows as text, gaps shown as gap.
    std::vector<std::string> aligned_rows(char gap = '-') const;
};

// Makes a family.  Throws std::invalid_argument for members outside 1..30, a length below
// 1, a negative branch or indel rate, or max_indel below 1.
Family make_family(const SubstitutionModel& model, const FamilyOptions& options);

// A random sequence of length residues drawn from the background.
std::string random_sequence(const SubstitutionModel& model, int length, std::uint64_t seed);

// Makes a sequence of every text (SEQ_NEW, named "m1", "m2", ...), outside the alignment.
// Returns the sequence ids in order; empty when one could not be made (those made before
// stay registered).
std::vector<ObjId> make_sequences(const std::vector<std::string>& sequences);
// make_sequences, each sequence then added to the alignment as a row (ALN_INSERT); empty
// when any step failed.
std::vector<ObjId> add_to_alignment(const std::vector<std::string>& sequences);

}  // namespace kudra::family
