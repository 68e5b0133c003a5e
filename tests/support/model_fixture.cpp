#include "tests/support/model_fixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/err.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/modules.h"
#include "model/aln.h"
#include "model/aln_grid.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"

namespace kudra::test {

int test_score(int a, int b) {
    const int n = static_cast<int>(std::strlen(CSYMBOL));
    if (a < 1 || b < 1 || a > n || b > n) return 0;
    return a == b ? kTestMatchScore : -((a + b) % 4);
}

void install_test_alphabet(const char* letters) {
    scr_clear();
    std::strncpy(CSYMBOL, letters, kMaxSymbols);
    CSYMBOL[kMaxSymbols] = '\0';
    NSYMBOLS = static_cast<std::int16_t>(std::strlen(CSYMBOL));
    NLOSCR = 0;
    NHISCR = 0;
    for (int a = 1; a <= NSYMBOLS; ++a)
        for (int b = 1; b <= NSYMBOLS; ++b) {
            const int s = test_score(a, b);
            NSCRMATRIX[a][b] = static_cast<std::int8_t>(s);
            if (s < NLOSCR) NLOSCR = static_cast<std::int16_t>(s);
            if (s > NHISCR) NHISCR = static_cast<std::int16_t>(s);
        }
}

void ModelTest::SetUp() {
    CoreTest::SetUp();
    install_test_alphabet();
    ASSERT_EQ(core_setup(0, 0), 1);
    ASSERT_EQ(ALN_RESET(), 1);
    NERRNO = 0;
    alerts().clear();
}

void ModelTest::TearDown() {
    core_shutdown();
    seq_set_gone_proc(nullptr);
    scr_clear();
    signif_clear();
    NERRNO = 0;
    CoreTest::TearDown();
}

ObjId ModelTest::new_sequence(const std::string& text, const char* name, const char* title) {
    MemHandle n = name ? STRHNDNEW(name, Report::warning) : 0;
    MemHandle t = title ? STRHNDNEW(title, Report::warning) : 0;
    MemHandle x = STRHNDNEW(text.c_str(), Report::warning);
    ObjId id = (x != 0 && (n != 0 || !name) && (t != 0 || !title)) ? SEQ_NEW(n, t, x, 0) : 0;
    if (id == 0) {
        MEMHNDFREE(n);
        MEMHNDFREE(t);
        MEMHNDFREE(x);
    }
    return id;
}

int ModelTest::add_row(const std::string& text, const char* name) {
    ObjId id = new_sequence(text, name);
    if (id == 0 || !ALN_INSERT(id)) return 0;
    return ALN_FINDSEQ(id);
}

std::string ModelTest::row_text(int row, char gap) {
    const int n = ALN_COLUMNS();
    if (n <= 0) return "";
    std::string chars(static_cast<std::size_t>(n), '\0');
    std::vector<std::int8_t> values(static_cast<std::size_t>(n));
    if (!ALN_FORMATTEDSEQ(row, 0, n - 1, chars.data(), values.data(), ALN_SHADE_NONE, gap))
        return "";
    return chars;
}

std::string ModelTest::row_residues(int row) {
    const int length = SEQ_LENGTH(ALN_SEQID(row));
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(length) + 1);
    if (!ALN_SEQDATA(row, 0, length, codes.data())) return "";
    std::string s;
    for (int i = 0; i < length; ++i) s += codes[i] ? CSYMBOL[codes[i] - 1] : '?';
    return s;
}

void ModelTest::link_cells(int column, std::initializer_list<int> rows) {
    std::uint32_t group = 0;
    for (int r : rows) group |= std::uint32_t{1} << aln_slot_of_row(r);
    for (int r : rows) {
        const int s = aln_slot_of_row(r);
        MemLock<std::uint32_t> links(aln_grid().slots[s].links);
        links[column] = group & ~(std::uint32_t{1} << s);
    }
}

void ModelTest::set_row_cells(int row, const std::string& cells, char gap) {
    const int s = aln_slot_of_row(row);
    ASSERT_GE(s, 0) << "row " << row << " is empty";
    ASSERT_LE(static_cast<int>(cells.size()), ALN_COLUMNS());
    MemLock<std::uint8_t> p(aln_grid().slots[s].cells);
    for (int c = 0; c < ALN_COLUMNS(); ++c)
        p[c] =
            c < static_cast<int>(cells.size()) && cells[c] != gap ? seq_residue_code(cells[c]) : 0;
}

std::uint32_t ModelTest::link_word(int row, int column) {
    const int s = aln_slot_of_row(row);
    if (s < 0) return 0;
    MemLock<const std::uint32_t> links(aln_grid().slots[s].links);
    return links ? links[column] : 0;
}

::testing::AssertionResult grid_ok() {
    std::string why;
    if (aln_check_invariants(&why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "grid invariant broken: " << why;
}

}  // namespace kudra::test
