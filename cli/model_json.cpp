// JSON and text forms of the workspace for kudra-cli.
#include "cli/model_json.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/limits.h"
#include "core/list.h"
#include "core/mem.h"
#include "core/obj.h"
#include "files/clrfile.h"
#include "model/aln.h"
#include "model/blk.h"
#include "model/scr.h"
#include "model/seq.h"
#include "model/signif.h"

namespace kudra::cli {

namespace {

constexpr char kGap = '-';

int sequence_count() {
    return seq_class() ? OBJ_COUNT(seq_class()) : 0;
}

// The rows in use, in row-number order.
std::vector<int> used_rows() {
    std::vector<int> rows;
    // Row numbers start at 1, and a row whose sequence id is 0 is empty and skipped, so the result
    // may have gaps such as 1, 2, 5.
    for (int r = 1; r <= limits::kMaxRows; ++r)
        if (ALN_SEQID(r)) rows.push_back(r);
    return rows;
}

// The whole text of a stored string, "" for none.
std::string stored_text(MemHandle h) {
    MemLock<char> text(h);
    if (!text) return {};
    // The scan for the terminator stops at the size of the memory block, so text that fills its
    // block without a final zero is not read past its end.
    return std::string(text.get(), strnlen(text.get(), mem_size(h)));
}

}  // namespace

std::vector<ObjId> block_ids() {
    std::vector<ObjId> ids;
    // A list without a compare procedure takes each id at the front, so the ids visited in
    // ascending order stand in descending order.
    ListHandle list = LIST_NEW(0, nullptr, nullptr);
    if (!list) return ids;
    BLK_FILLLIST(list);
    // List positions run from 1 to LIST_SIZE. Walking them backward undoes the front insertion:
    // blocks 3, 5 and 8 stand as 8, 5, 3 and come out ascending.
    for (int i = LIST_SIZE(list); i >= 1; --i)
        ids.push_back(static_cast<ObjId>(LIST_ELEMENT(list, i)));
    LIST_DISPOSE(list);
    return ids;
}

nlohmann::ordered_json block_json(ObjId block) {
    NUPDATE();
    int m = 0, included = 0;
    std::int32_t orig_score = 0, curr_score = 0;
    BLK_GETSCORES(block, &m, &included, &orig_score, &curr_score);
    double p = 1.0, orig_p = 1.0;
    BLK_GETPVALUES(block, &p, &orig_p);
    int start = 0, end = 0, orig_start = 0, orig_end = 0;
    BLK_GETBOUNDS(block, &start, &end, &orig_start, &orig_end);
    TimeStamp linked = 0;
    BLK_TIMESTAMPS(block, nullptr, nullptr, &linked);
    ObjId seqs[limits::kMaxMembers];
    int offsets[limits::kMaxMembers];
    const int count = BLK_MEMBERLIST(block, seqs, offsets);
    // Bit i of the mask belongs to member i in the order BLK_MEMBERLIST gave, so a mask of 5
    // (binary 101) marks members 0 and 2 as included. The mask and the two arrays must be read
    // with the same index.
    const std::uint32_t mask = BLK_GETMASK(block);

    nlohmann::ordered_json members = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i)
        members.push_back({{"seq_id", seqs[i]},
                           {"row", ALN_FINDSEQ(seqs[i])},
                           {"start", start - offsets[i]},
                           {"offset", offsets[i]},
                           {"included", (mask >> i & 1u) != 0}});
    // The plain fields describe the current bounds and the orig_ ones the original bounds. Ends
    // are exclusive, so bounds 40 to 52 give length 12. The MP-score is worked out from the
    // current score and the included members, not from all m, and the verdict follows the current
    // p-value.
    return {{"id", block},
            {"name", stored_text(OBJ_GETPROP(block, BLK_PROP_NAME))},
            {"cutoff", BLK_GETCUTOFF(block)},
            {"length", end - start},
            {"orig_length", orig_end - orig_start},
            {"m", m},
            {"m_included", included},
            {"orig_score", orig_score},
            {"curr_score", curr_score},
            {"mp_score", mp_score(curr_score, included)},
            {"p_value", p},
            {"orig_p_value", orig_p},
            {"verdict", verdict_of(p)},
            {"linked", linked != 0},
            {"members", members}};
}

std::string sequence_name(ObjId seq) {
    MemLock<char> name(OBJ_GETPROP(seq, SEQ_PROP_NAME));
    // The placeholder stands only for a name that cannot be locked; a stored but empty name comes
    // back as an empty string.
    if (!name) return "(no name)";
    MemHandle h = OBJ_GETPROP(seq, SEQ_PROP_NAME);
    return std::string(name.get(), strnlen(name.get(), mem_size(h)));
}

std::string row_cells(int row) {
    int n = ALN_COLUMNS();
    if (n <= 0) return {};
    std::vector<char> chars(static_cast<std::size_t>(n));
    std::vector<std::int8_t> values(static_cast<std::size_t>(n));
    // The last column is passed inclusively, hence n - 1, and both buffers need n elements. The
    // values are requested along with the characters but not used. A row that cannot be formatted
    // gives an empty string, as does an alignment without columns.
    if (!ALN_FORMATTEDSEQ(row, 0, n - 1, chars.data(), values.data(), 0, kGap)) return {};
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char can hold. The gap character passes through unchanged.
    for (char& c : chars) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::string(chars.begin(), chars.end());
}

nlohmann::ordered_json info_json(FileKind kind) {
    // BLK_FILLLIST gets no list here and is called just for the block count it returns.
    nlohmann::ordered_json j = {{"kind", file_kind_name(kind)}, {"sequences", sequence_count()},
                                {"rows", ALN_SEQUENCES()},      {"columns", ALN_COLUMNS()},
                                {"blocks", BLK_FILLLIST(0)},    {"score_title", SZSCORE}};
    // The color map's counts are added only when the file read was a color file, so other kinds
    // lack these three keys.
    if (kind == FileKind::color) {
        const ColorMapCounts n = clr_counts(clr_map());
        j["colors"] = n.colors;
        j["attributes"] = n.attributes;
        j["thresholds"] = n.thresholds;
    }
    return j;
}

nlohmann::ordered_json dump_json() {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    int n = ALN_COLUMNS();
    for (int r : used_rows()) {
        ObjId seq = ALN_SEQID(r);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
        // One link word is fetched for each column from 0 to n - 1, so entry c of links belongs to
        // character c of cells.
        aln_link_words(r, 0, n, words.data());
        nlohmann::ordered_json links = nlohmann::ordered_json::array();
        for (std::uint32_t word : words) links.push_back(word);
        rows.push_back({{"row", r},
                        {"slot", aln_row_slot(r)},
                        {"seq_id", seq},
                        {"name", sequence_name(seq)},
                        {"length", SEQ_LENGTH(seq)},
                        {"cells", row_cells(r)},
                        {"links", links}});
    }
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    for (ObjId b : block_ids()) blocks.push_back(block_json(b));
    return {{"title", SZALNTITLE}, {"columns", n}, {"rows", rows}, {"blocks", blocks}};
}

std::string info_text(FileKind kind) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "kind: %s\nsequences: %d\nrows: %d\ncolumns: %d\nblocks: %d\nscore matrix: %s\n",
                  file_kind_name(kind), sequence_count(), ALN_SEQUENCES(), ALN_COLUMNS(),
                  BLK_FILLLIST(0), SZSCORE);
    std::string out = buf;
    if (kind == FileKind::color) {
        const ColorMapCounts n = clr_counts(clr_map());
        std::snprintf(buf, sizeof buf, "colors: %d\nattributes: %d\nthresholds: %d\n", n.colors,
                      n.attributes, n.thresholds);
        out += buf;
    }
    return out;
}

std::string dump_text() {
    std::string out = "columns: " + std::to_string(ALN_COLUMNS()) + "\n";
    for (int r : used_rows()) {
        ObjId seq = ALN_SEQID(r);
        char head[96];
        // The name is padded to 16 characters but not cut there, so a longer one pushes the cells
        // right; snprintf cuts the whole head at 95 characters. The cells are appended outside
        // this buffer, so a wide alignment is not shortened by it.
        std::snprintf(head, sizeof head, "%2d  %-16s %5d  ", r, sequence_name(seq).c_str(),
                      SEQ_LENGTH(seq));
        out += head + row_cells(r) + "\n";
    }
    const std::vector<ObjId> blocks = block_ids();
    if (!blocks.empty()) out += "blocks: " + std::to_string(blocks.size()) + "\n";
    for (ObjId b : blocks) {
        // The line is built from the JSON form, so both outputs show the same figures. The keys
        // and types read below must match those block_json writes; the compiler does not check a
        // renamed key. The m column shows included over all members, such as 3/5.
        const nlohmann::ordered_json j = block_json(b);
        char line[160];
        std::snprintf(line, sizeof line, "%5d  m %2d/%-2d  len %4d  SP %6d  MP %6.1f  p %.1e  %s\n",
                      int(b), j["m_included"].get<int>(), j["m"].get<int>(), j["length"].get<int>(),
                      j["curr_score"].get<int>(), j["mp_score"].get<double>(),
                      j["p_value"].get<double>(), j["verdict"].get<std::string>().c_str());
        out += line;
    }
    return out;
}

}  // namespace kudra::cli
