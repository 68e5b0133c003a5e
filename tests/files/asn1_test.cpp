// Tests of the structured text writer and reader: the exact bytes written, what the reader
// makes of each value kind (also of text the writer never produces), error reports with
// their lines, memory failures of the allocating reads, and writer -> reader round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/mem.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/asn1wt.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

// A temporary stream holding bytes, rewound; closed at the end of scope.
class TextFile {
  public:
    // std::tmpfile opens in binary update mode, so CR LF pairs reach the file and come back
    // unchanged. An update stream must be repositioned between writing and reading; the rewind
    // does that and puts the first read at byte 0.
    explicit TextFile(const std::string& bytes = "") : f_(std::tmpfile()) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f_);
        std::rewind(f_);
    }
    ~TextFile() { std::fclose(f_); }
    // Copying is ruled out because each object closes its stream on destruction, and two owners
    // would close it twice.
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* get() const { return f_; }
    // Reads from the start of the file whatever the current position is, and leaves the stream at
    // its end. The flush makes bytes still held in the stream's buffer part of the result.
    std::string contents() const {
        std::fflush(f_);
        std::rewind(f_);
        std::string s;
        // An int, not a char, so that a byte 0xFF stays distinct from EOF.
        int c;
        while ((c = std::getc(f_)) != EOF) s.push_back(static_cast<char>(c));
        return s;
    }

  private:
    std::FILE* f_;
};

// What the writer puts into a file while body runs.
std::string written(const std::function<void()>& body, int* lines = nullptr) {
    // The check below is an EXPECT because the fatal ASSERT macros can only be used in functions
    // returning void. Indentation is not set here: a body that depends on it calls ASNW_INDENT
    // itself, since the value carries over from one file to the next.
    TextFile f;
    EXPECT_EQ(ASNW_BEGIN(f.get(), SYM_TABLE, kSymTableSize), 1);
    body();
    // Closes the writer before the stream is read back and destroyed, and yields the line count
    // that some tests check.
    int n = ASNW_END();
    if (lines) *lines = n;
    return f.contents();
}

// The string a handle holds; the handle is freed.
std::string take(MemHandle h) {
    std::string s;
    // The lock object lives only as long as this if statement, so it is gone before the handle is
    // freed below. The text is copied as a C string, up to its terminator.
    if (MemLock<char> p{h}) s = p.get();
    MEMHNDFREE(h);
    return s;
}

// Fixture for both directions. The reader and writer functions take no context argument, so their
// open file, indentation, version and pending error are shared by all tests in the process; the
// fixture keeps one test's leftovers away from the next and owns the stream being read.
class AsnTest : public test::CoreTest {
  protected:
    // The reader is closed before file_ is released because it reads from that stream. Indentation
    // outlives ASNW_END, so it is put back to 0 here, and the ASNR_ERROR call discards a pending
    // error code, which is cleared by being fetched. Closing a reader or writer that is not open
    // is allowed, so tests need not track it.
    void TearDown() override {
        ASNR_END();
        ASNW_END();
        ASNW_INDENT(0);
        ASNR_ERROR();
        file_.reset();
        test::CoreTest::TearDown();
    }
    // Begins reading bytes; returns ASNR_BEGIN's result.
    int open(const std::string& bytes, const char* const* table = SYM_TABLE,
             int table_len = kSymTableSize) {
        // Ends the previous read first: the assignment below destroys the old stream, which the
        // reader may still be using. This lets a test call open repeatedly.
        ASNR_END();
        file_ = std::make_unique<TextFile>(bytes);
        return ASNR_BEGIN(file_->get(), table, table_len);
    }
    // Selects the form in which strings and reals are parsed, by setting the version as a caller
    // would after reading it from a file header. A failed ASSERT returns from this helper only,
    // not from the test.
    void open_version(const std::string& bytes, int major, int minor) {
        ASSERT_EQ(open(bytes), 1);
        ASN_VER_MAJ = major;
        ASN_VER_MIN = minor;
    }
    // The texts of the alerts shown so far (beeps left out).
    std::vector<std::string> texts() {
        // Everything since the last alerts().clear() is returned, in order, so a loop over cases
        // must clear first if it compares exact lists.
        std::vector<std::string> v;
        for (const auto& e : alerts().events)
            if (!e.is_beep) v.push_back(e.request.text);
        return v;
    }
    using Texts = std::vector<std::string>;

  private:
    // Must stay alive while the reader is open, since ASNR_BEGIN is given its raw FILE pointer.
    std::unique_ptr<TextFile> file_;
};

// ---- writer -------------------------------------------------------------------------------

TEST_F(AsnTest, WritesIntegerWithKeyword) {
    EXPECT_EQ(written([] { ASNW_LONGINT(kSymMajor, 1, ", "); }), "major 1, ");
    // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit an int,
    // so negating it would give a wider type.
    EXPECT_EQ(written([] { ASNW_LONGINT(-1, -2147483647 - 1, ""); }), "-2147483648");
}

// Valid ids end at kSymTableSize - 1, which is the "worksheet" entry. Both -1 and the table size
// itself fall outside, and then the separating space is dropped along with the keyword; callers
// use -1 for values without a name.
TEST_F(AsnTest, KeywordIdOutsideTableWritesNoKeywordAndNoSpace) {
    EXPECT_EQ(written([] { ASNW_LONGINT(-1, 5, ","); }), "5,");
    EXPECT_EQ(written([] { ASNW_LONGINT(kSymTableSize, 5, ","); }), "5,");
    EXPECT_EQ(written([] { ASNW_LONGINT(kSymTableSize - 1, 5, ","); }), "worksheet 5,");
}

TEST_F(AsnTest, WritesFileHeaderWithCrLf) {
    int lines = 0;
    std::string s = written(
        [] {
            ASNW_INDENT(0);
            ASNW_SYMBOL(kSymKudraDataFile, " ::= {\n\n");
            ASNW_SYMBOL(kSymVersion, " { ");
            ASNW_LONGINT(kSymMajor, 1, ", ");
            ASNW_LONGINT(kSymMinor, 3, " },\n\n");
        },
        &lines);
    EXPECT_EQ(s, "KudraDataFile ::= {\r\n\r\nversion { major 1, minor 3 },\r\n\r\n");
    // Two breaks after "{" and two after "},", with nothing on the line that follows. A last line
    // counts only if it holds text, as WriterOpensOnceAndCountsLines shows.
    EXPECT_EQ(lines, 4);
}

TEST_F(AsnTest, LineBreakInSuffixIsFollowedByIndentation) {
    std::string s = written([] {
        // The first line is not indented: indentation is written after a break, not before a
        // value. It is therefore the value in force at the moment of the break that counts.
        ASNW_INDENT(2);
        ASNW_SYMBOL(-1, "{ ");
        ASNW_LONGINT(kSymId, 1, ", ");
        ASNW_STRING(kSymName, "SEQA", ",\n");
        // The CR LF inside the value is data and becomes "~ " within the quotes, while the "\n" in
        // the suffix is layout and becomes a real line break.
        ASNW_STRING(kSymTitle, "Title of A\r\n", ",\n");
        ASNW_NAMEDINT(kSymSeqType, STYP_TABLE, kStypTableSize, 2, ",\n");
        // Set before the suffix that opens the block, so that the break after "{" already indents
        // the storage line by 4. The last break also leaves its 4 blanks at the end of the file.
        ASNW_INDENT(4);
        ASNW_SYMBOL(kSymSeqData, " {\n");
        ASNW_NAMEDINT(kSymStorage, STOR_TABLE, kStorTableSize, 1, ",\n");
    });
    EXPECT_EQ(s,
              "{ id 1, name \"SEQA\",\r\n"
              "  title \"Title of A~ \",\r\n"
              "  seq-type amino,\r\n"
              "  seq-data {\r\n"
              "    storage internal,\r\n"
              "    ");
}

// ASNW_INDENT is called while no file is open, and the break inside the symbol's text still gets 3
// blanks.
TEST_F(AsnTest, IndentationSurvivesBegin) {
    ASNW_INDENT(3);
    EXPECT_EQ(written([] { ASNW_SYMBOL(-1, "a\nb"); }), "a\r\n   b");
}

TEST_F(AsnTest, LineBreakAfterValueEndingPastColumn68) {
    struct Case {
        int lead;  // characters written before the value
        const char* suffix;
        bool breaks;
    };
    // The suffix counts towards the column. With 59 characters before it, the value 2345678 adds 7
    // and "1," adds 2, giving 68 and no break; 60 gives 69 and a break. Without a suffix the same
    // limit lies between 61 + 7 = 68 and 62 + 7 = 69.
    const Case cases[] = {
        {59, "1,", false},  // the value ends at column 68
        {60, "1,", true},   // ... at column 69
        {61, "", false},
        {62, "", true},
    };
    for (const Case& c : cases) {
        std::string lead(static_cast<std::size_t>(c.lead), 'x');
        std::string s = written([&] {
            ASNW_INDENT(1);
            ASNW_SYMBOL(-1, lead.c_str());
            ASNW_LONGINT(-1, 2345678, c.suffix);
        });
        // The break comes after the suffix and is followed by the one blank of indentation.
        std::string expected = lead + "2345678" + c.suffix + (c.breaks ? "\r\n " : "");
        EXPECT_EQ(s, expected) << "lead " << c.lead;
    }
}

// ASNW_SYMBOL leaves even 100 characters on one line; the length check belongs to the value
// writers.
TEST_F(AsnTest, SymbolMakesNoLineLengthCheck) {
    std::string lead(100, 'x');
    EXPECT_EQ(written([&] { ASNW_SYMBOL(-1, lead.c_str()); }), lead);
}

TEST_F(AsnTest, StringIsWrappedInsideItsQuotes) {
    std::string text;
    for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('A' + i % 26));
    int lines = 0;
    std::string s = written(
        [&] {
            // Indentation is nonzero on purpose: the breaks inside the quotes must not pick it up,
            // because the added blanks would become part of the string when read.
            ASNW_INDENT(4);
            ASNW_SYMBOL(-1, "0123456789");
            ASNW_STRING(-1, text.c_str(), ",");
        },
        &lines);
    // 66 characters up to column 76, then lines of 77 (the first after a break is not
    // counted), bare line breaks without indentation.
    EXPECT_EQ(s, "0123456789\"" + text.substr(0, 66) + "\r\n" + text.substr(66, 77) + "\r\n" +
                     text.substr(143) + "\",");
    // 200 characters split into 66, 77 and 57: two breaks and a last line holding text.
    EXPECT_EQ(lines, 3);

    // The ten lead characters are cut off so that the text starts with its quote. The reader drops
    // the bare breaks inside the quotes, so 200 characters come back although the file holds four
    // bytes more between them.
    ASSERT_EQ(open(s.substr(10)), 1);
    char delim = 0;
    EXPECT_EQ(take(ASNR_STRING(200, delim)), text);
    EXPECT_EQ(delim, ',');
    // A limit one below the length stops the read before the closing quote is seen. The delimiter
    // is then the last stored character, text[198], which tells the caller that the string was
    // cut.
    ASSERT_EQ(open(s.substr(10)), 1);
    EXPECT_EQ(take(ASNR_STRING(199, delim)), text.substr(0, 199));
    EXPECT_EQ(delim, text[198]);
}

TEST_F(AsnTest, StringSubstitutions) {
    // A double quote would end the string, so it turns into a single quote and does not come back
    // on reading. CR LF turns into the two characters "~ ", which the reader changes back.
    EXPECT_EQ(written([] { ASNW_STRING(-1, "a\"b\r\nc", ""); }), "\"a'b~ c\"");
    EXPECT_EQ(written([] { ASNW_STRING(kSymTitle, nullptr, ""); }), "title \"\"");
    // The writer leaves '~' alone: stored files and other readers rely on it.
    EXPECT_EQ(written([] { ASNW_STRING(-1, "~x", ""); }), "\"~x\"");
}

TEST_F(AsnTest, StringChecksLineLengthBeforeItStarts) {
    // 69 characters already exceed the limit of 68, so the break goes in front of the keyword and
    // keeps keyword and value together. ASNW_SYMBOL itself did not break the line.
    std::string lead(69, 'x');
    EXPECT_EQ(written([&] {
                  ASNW_SYMBOL(-1, lead.c_str());
                  ASNW_STRING(kSymName, "a", "");
              }),
              lead + "\r\nname \"a\"");
}

TEST_F(AsnTest, WritesOctetsAsLittleEndianGroups) {
    // Two 16-bit words form one group of eight hex digits, the second word as the high half:
    // 0x0001, 0x0002 becomes 00020001. The count argument is in words, not groups.
    const std::uint16_t words[] = {0x0001, 0x0002, 0xBEEF};
    EXPECT_EQ(written([&] { ASNW_OCTETS(kSymLinkMap, words, 2, ","); }), "link-map '00020001'H,");
    // An odd count: the last group's high word is 0 (nothing is read past the words).
    EXPECT_EQ(written([&] { ASNW_OCTETS(-1, words, 3, ""); }), "'000200010000BEEF'H");
    // Starts at the last element, so reading a second word for the high half would run past the
    // array.
    EXPECT_EQ(written([&] { ASNW_OCTETS(-1, words + 2, 1, ""); }), "'0000BEEF'H");
}

// The C library's e format gives at least two exponent digits, so 0.25 would come out as
// 2.50000000e-01; the file format wants three. The value 9.999999999 checks that rounding to eight
// decimals carries into the exponent.
TEST_F(AsnTest, WritesRealsWithThreeExponentDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.25, "\"2.50000000e-001\""},        {1e6, "\"1.00000000e+006\""},
        {0.0, "\"0.00000000e+000\""},         {-1.5e-300, "\"-1.50000000e-300\""},
        {123456789.0, "\"1.23456789e+008\""}, {1.0 / 3.0, "\"3.33333333e-001\""},
        {9.999999999, "\"1.00000000e+001\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written([&] { ASNW_REAL(-1, c.value, ""); }), c.text) << c.value;
    EXPECT_EQ(written([] { ASNW_REAL(kSymSrchN, 1e6, ","); }), "srch-N \"1.00000000e+006\",");
}

// Writing the plain number keeps a value that has no name, and ASNR_NAMEDINT accepts numbers as
// well as names.
TEST_F(AsnTest, NamedIntegerOutsideItsTableIsWrittenAsNumber) {
    EXPECT_EQ(written([] { ASNW_NAMEDINT(kSymExclude, BOOL_TABLE, kBoolTableSize, 1, ""); }),
              "exclude TRUE");
    EXPECT_EQ(written([] { ASNW_NAMEDINT(kSymSeqType, STYP_TABLE, kStypTableSize, 7, ","); }),
              "seq-type 7,");
}

TEST_F(AsnTest, WriterOpensOnceAndCountsLines) {
    TextFile f;
    EXPECT_EQ(ASNW_END(), 0);
    ASSERT_EQ(ASNW_BEGIN(f.get(), SYM_TABLE, kSymTableSize), 1);
    // A second begin is refused while a file is open and leaves the first one in use, as the
    // symbol written next shows.
    EXPECT_EQ(ASNW_BEGIN(f.get(), SYM_TABLE, kSymTableSize), 0);
    ASNW_SYMBOL(-1, "a\n\nb");
    EXPECT_EQ(ASNW_END(), 3);  // two line breaks and a last line holding "b"
    EXPECT_EQ(ASNW_END(), 0);
    ASNW_LONGINT(-1, 1, "");  // closed: writes nothing
    EXPECT_EQ(f.contents(), "a\r\n\r\nb");
}

// ---- reader: tokens --------------------------------------------------------------------

TEST_F(AsnTest, SymbolHandsBackTheCharacterThatEndedIt) {
    // Leading blanks are skipped, but the delimiter is the character directly after the keyword,
    // here the blank. The brace is then fetched by another ASNR_SYMBOL call that finds an empty
    // token, returns 0 and raises no alert. Numbers and strings differ: they look past blanks for
    // their delimiter.
    ASSERT_EQ(open("  version {"), 1);
    char delim = 'x';
    EXPECT_EQ(ASNR_SYMBOL(delim), kSymVersion);
    EXPECT_EQ(delim, ' ');
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(delim, '{');
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(delim, 0);  // end of file
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, UnknownSymbolIsReportedInWarningBox) {
    // Keywords match by exact case. The result 0 also stands for an empty token, so the alert and
    // the error code are what set an unknown word apart.
    ASSERT_EQ(open("Version {"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(delim, ' ');
    ASSERT_EQ(alerts().alert_count(), 1);
    EXPECT_EQ(alerts().beep_count(), 1);
    const auto* a = alerts().last_alert();
    EXPECT_EQ(a->text, "Unknown symbol\nLine 1");
    EXPECT_EQ(a->caption, "");
    EXPECT_EQ(a->style, platform::BOX_ICONEXCLAMATION | platform::BOX_TASKMODAL);
    // Fetching the error code clears it, hence 0 on the second call.
    EXPECT_EQ(ASNR_ERROR(), ASNR_ERR_SYMBOL);
    EXPECT_EQ(ASNR_ERROR(), 0);
}

TEST_F(AsnTest, EveryKeywordOfTheTableReadsAsItsId) {
    std::string text;
    // Starts at 1 because 0 is the result for "no keyword".
    for (int id = 1; id < kSymTableSize; ++id) text += std::string(SYM_TABLE[id]) + ",";
    ASSERT_EQ(open(text), 1);
    for (int id = 1; id < kSymTableSize; ++id) {
        char delim = 0;
        EXPECT_EQ(ASNR_SYMBOL(delim), id);
        EXPECT_EQ(delim, ',');
    }
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, ReadsIntegers) {
    struct Case {
        const char* text;
        std::int32_t value;
        char delim;
        bool error;
    };
    // Overflow clamps to the nearest 32-bit limit without an error. A token is an error if it is
    // empty or does not start as a number, while trailing letters are ignored. Blanks and line
    // breaks after the number are skipped to find the delimiter, so "+5 \r\n }" gives '}'; at end
    // of file it is 0.
    const Case cases[] = {
        {"12 ,", 12, ',', false},
        {"12ab,", 12, ',', false},  // conversion stops at the first non-digit
        {"x12,", 0, ',', true},
        {"-7}", -7, '}', false},
        {"+5 \r\n }", 5, '}', false},
        {"2147483647,", 2147483647, ',', false},
        {"99999999999,", 2147483647, ',', false},
        {"-99999999999,", -2147483647 - 1, ',', false},
        {" ,", 0, ',', true},  // empty token
        {"12", 12, 0, false},  // end of file
        {"12 {", 12, '{', false},
    };
    for (const Case& c : cases) {
        alerts().clear();
        ASSERT_EQ(open(c.text), 1);
        // A value that no case expects, so a read that leaves the delimiter unset is noticed.
        char delim = 'x';
        EXPECT_EQ(ASNR_LONGINT(delim), c.value) << c.text;
        EXPECT_EQ(delim, c.delim) << c.text;
        EXPECT_EQ(texts(), c.error ? Texts{"Bad integer format\nLine 1"} : Texts{}) << c.text;
    }
}

TEST_F(AsnTest, ReadsNamedIntegers) {
    struct Case {
        const char* text;
        int value;
    };
    // Names are tried, then a number, and anything else is 0 without an alert; the result cannot
    // tell "normal" from an unknown name. Numbers clamp to the 16-bit range, so 70000 gives 32767.
    const Case cases[] = {
        {"bold-italic,", 3}, {"2,", 2},           {"heavy,", 0},
        {"normal,", 0},      {"Bold,", 0},  // names match exactly
        {"70000,", 32767},   {"-70000,", -32768},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(open(c.text), 1);
        char delim = 0;
        EXPECT_EQ(ASNR_NAMEDINT(STYLE_TABLE, kStyleTableSize, delim), c.value) << c.text;
        EXPECT_EQ(delim, ',');
    }
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, TokenOfMoreThan79CharactersIsAnError) {
    // 77 zeros and "12" make 79 characters, the longest token accepted. One more leading zero
    // would not change the value, so the 0 read for digits80 comes from the length alone.
    std::string digits79 = std::string(77, '0') + "12";
    std::string digits80 = "0" + digits79;
    ASSERT_EQ(open(digits79 + ", " + digits80 + " , 7,"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_LONGINT(delim), 12);
    EXPECT_EQ(ASNR_LONGINT(delim), 0);
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_LONGINT(delim), 7);  // the long token was read to its end
    EXPECT_EQ(texts(), Texts{"Bad integer format\nLine 1"});

    alerts().clear();
    std::string real79 = "0.25" + std::string(75, '0');
    // Version 1.2 is used because reals are bare tokens there; from 1.3 on they are quoted
    // strings. "0.25" and 75 zeros make 79 characters, and the extra leading zero makes 80.
    open_version(real79 + ", 0" + real79 + ",", 1, 2);
    double v = 1;
    EXPECT_EQ(ASNR_REAL(delim, v), 0.25);
    EXPECT_EQ(ASNR_REAL(delim, v), 0.0);
    EXPECT_EQ(texts(), Texts{"Bad real number format\nLine 1"});

    alerts().clear();
    std::string key79(79, 'k');
    std::string key80(80, 'k');
    // The 80-character keyword is in the table and still does not match, so the length limit
    // applies before the lookup result can count.
    const char* table[] = {"", key79.c_str(), key80.c_str()};
    ASSERT_EQ(open(key79 + "," + key80 + ",", table, 3), 1);
    EXPECT_EQ(ASNR_SYMBOL(delim), 1);
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(texts(), Texts{"Unknown symbol\nLine 1"});

    alerts().clear();
    std::string name80(80, 'n');
    const char* names[] = {"", name80.c_str()};
    ASSERT_EQ(open(name80 + ","), 1);
    EXPECT_EQ(ASNR_NAMEDINT(names, 2, delim), 0);  // no name: no error
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, CommentsReadAsLineBreaks) {
    // A comment ends at a second "--" or at the end of its line. It acts as a blank between tokens
    // and also ends a token it touches, as in "id--x--7".
    ASSERT_EQ(open("id -- note -- 5, name -- to the end\r\n\"a--b\", id--x--7, id--x"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_SYMBOL(delim), kSymId);
    EXPECT_EQ(ASNR_LONGINT(delim), 5);
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_SYMBOL(delim), kSymName);
    EXPECT_EQ(take(ASNR_STRING(10, delim)), "a--b");  // inside quotes: no comment
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_SYMBOL(delim), kSymId);
    EXPECT_EQ(delim, '\n');  // the comment ended the token
    EXPECT_EQ(ASNR_LONGINT(delim), 7);
    EXPECT_EQ(ASNR_SYMBOL(delim), kSymId);
    EXPECT_EQ(delim, 0);  // the file ends inside the comment
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(delim, 0);
    // The end of each comment reads as '\n' but does not move the line counter, so the count is 1
    // plus the single CR LF.
    EXPECT_EQ(ASNR_END(), 2);  // only the real line break counts
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, EndOfFileInsideCommentReadsAsEnd) {
    // The search for a delimiter after 5 runs through the open comment to the end of the file,
    // which gives 0.
    ASSERT_EQ(open("5 -- no end"), 1);
    char delim = 'x';
    EXPECT_EQ(ASNR_LONGINT(delim), 5);
    EXPECT_EQ(delim, 0);
}

TEST_F(AsnTest, EmptyFileFailsAtBegin) {
    // Beginning already reads the first character as lookahead, so an empty file is found here and
    // not at the first token.
    EXPECT_EQ(open(""), 0);
    EXPECT_EQ(texts(), Texts{"Unexpected end of file\nLine 1"});
    EXPECT_EQ(ASNR_ERROR(), ASNR_ERR_EOF);
    char delim = 'x';
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);  // the reader stays closed
    EXPECT_EQ(delim, 0);
    EXPECT_EQ(ASNR_BEGIN(nullptr, SYM_TABLE, kSymTableSize), 0);
}

TEST_F(AsnTest, LineBreakAsFirstCharacterIsBlank) {
    for (const char* text : {"\r\nversion {", "\nversion {"}) {
        ASSERT_EQ(open(text), 1);
        char delim = 0;
        EXPECT_EQ(ASNR_SYMBOL(delim), kSymVersion) << text;
        EXPECT_EQ(ASNR_END(), 2);
    }
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, LoneCarriageReturnIsNoBlank) {
    // A CR without LF neither separates nor ends tokens, so "id\rname" is looked up as one word.
    ASSERT_EQ(open("id\rname,"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(texts(), Texts{"Unknown symbol\nLine 1"});
}

TEST_F(AsnTest, ErrorsNameTheLineOfTheReader) {
    struct Case {
        const char* line3;
        std::function<void()> read;
        const char* text;
    };
    char delim = 0;
    double v = 0;
    std::uint32_t values[2] = {};
    // The faulty text is the last line, with no break after it, so the lookahead cannot move the
    // counter beyond 3.
    const Case cases[] = {
        {"Version , id", [&] { ASNR_SYMBOL(delim); }, "Unknown symbol\nLine 3"},
        {"x12 , id", [&] { ASNR_LONGINT(delim); }, "Bad integer format\nLine 3"},
        {"\"abc\" , id", [&] { ASNR_REAL(delim, v); }, "Bad real number format\nLine 3"},
        {"abc , id", [&] { MEMHNDFREE(ASNR_STRING(10, delim)); }, "Bad string format\nLine 3"},
        {"'GG'H , id", [&] { ASNR_OCTETS(values, 2, delim); }, "Bad hexadecimal foramat\nLine 3"},
    };
    for (const Case& c : cases) {
        alerts().clear();
        ASSERT_EQ(open(std::string("id,\r\nid,\r\n") + c.line3), 1);
        // These two reads take the reader over both line breaks to the start of the third line.
        ASNR_SYMBOL(delim);
        ASNR_SYMBOL(delim);
        c.read();
        EXPECT_EQ(texts(), Texts{c.text});
    }
}

TEST_F(AsnTest, LineCounterRunsWithTheLookahead) {
    // The line break after the bad token is already in the lookahead when the error shows.
    ASSERT_EQ(open("x,\r\nid"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_LONGINT(delim), 0);
    EXPECT_EQ(texts(), Texts{"Bad integer format\nLine 2"});
}

// ---- reader: strings --------------------------------------------------------------------

TEST_F(AsnTest, TildeAndTheCharacterAfterItBecomeCrLf) {
    // The character after a tilde is swallowed whatever it is, even another tilde: "~~~" is one CR
    // LF and a leftover tilde. A tilde right before the closing quote has nothing to swallow and
    // stays.
    ASSERT_EQ(open("\"a~xb~\", \"~~~\" , \"~\"}"), 1);
    char delim = 0;
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "a\r\nb~");
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "\r\n~");
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "~");
    EXPECT_EQ(delim, '}');
}

TEST_F(AsnTest, StringLongerThanMaximumLeavesTheRestUnread) {
    ASSERT_EQ(open("\"abcdef\", 5"), 1);
    char delim = 0;
    EXPECT_EQ(take(ASNR_STRING(3, delim)), "abc");
    EXPECT_EQ(delim, 'c');             // the last character stored
    // The next read goes on in the middle of the string. A caller that wants to continue after a
    // cut string must therefore deal with the remainder itself; the old form skips it.
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);  // "def\"" is no keyword
    EXPECT_EQ(texts(), Texts{"Unknown symbol\nLine 1"});
}

TEST_F(AsnTest, StringOfExactlyTheMaximumReads) {
    // At the limit the reader still looks for the closing quote, also across a wrap break, which
    // is not counted as a character. Without that, a string of exactly the maximum length would be
    // taken for a cut one, and its quote would be left for the next read.
    for (const char* text : {"\"abc\", 5", "\"abc\r\n\", 5"}) {
        ASSERT_EQ(open(text), 1);
        char delim = 0;
        EXPECT_EQ(take(ASNR_STRING(3, delim)), "abc");
        EXPECT_EQ(delim, ',');
        EXPECT_EQ(ASNR_LONGINT(delim), 5);
    }
    ASSERT_EQ(open("\"\","), 1);
    char delim = 0;
    EXPECT_EQ(take(ASNR_STRING(0, delim)), "");
    EXPECT_EQ(delim, ',');
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, StringWithoutOpeningQuoteIsBadFormat) {
    ASSERT_EQ(open("abc,"), 1);
    char delim = 0;
    EXPECT_EQ(ASNR_STRING(10, delim), 0);
    EXPECT_EQ(texts(), Texts{"Bad string format\nLine 1"});
}

TEST_F(AsnTest, StringEndingWithTheFileKeepsWhatWasRead) {
    // The end of the file closes the string, and the break between the two parts is dropped.
    ASSERT_EQ(open("\"ab\r\ncd"), 1);
    char delim = 'x';
    EXPECT_EQ(take(ASNR_STRING(10, delim)), "abcd");
    EXPECT_EQ(delim, 0);
}

TEST_F(AsnTest, StringIsCutAt65534Characters) {
    std::string text(70000, 'q');
    std::string s = written([&] { ASNW_STRING(-1, text.c_str(), ","); });
    ASSERT_EQ(open(s), 1);
    char delim = 0;
    MemHandle h = ASNR_STRING(100000, delim);
    // 65534 characters plus the terminator. The requested 100000 is lowered to this cap, after
    // which the delimiter is the last stored character, as for any cut string.
    EXPECT_EQ(mem_size(h), 65535u);
    EXPECT_EQ(take(h), std::string(65534, 'q'));
    EXPECT_EQ(delim, 'q');
}

TEST_F(AsnTest, OldStringForm) {
    // Before 1.3, a backslash followed by n stands for CR LF, and a line break inside the quotes
    // is dropped together with the blanks and tabs that begin the next line.
    open_version("\"ab\\ncd\", \"x\r\n   \ty\"}", 1, 2);
    char delim = 0;
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "ab\r\ncd");
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "xy");  // a continuation line
    EXPECT_EQ(delim, '}');

    // The same text under 1.3 keeps its backslash and n as two ordinary characters.
    open_version("\"ab\\ncd\"", 1, 3);
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "ab\\ncd");
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, OldStringFormEdgeCases) {
    char delim = 0;
    // No opening quote: an empty string, and that character is the delimiter.
    open_version("  , 5", 1, 2);
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "");
    EXPECT_EQ(delim, ',');
    // Characters past the limit are read and dropped up to the closing quote.
    open_version("\"abcdef\" , 5", 1, 2);
    EXPECT_EQ(take(ASNR_STRING(3, delim)), "abc");
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_LONGINT(delim), 5);
    // No tilde substitution.
    open_version("\"a~ b\"", 1, 2);
    EXPECT_EQ(take(ASNR_STRING(100, delim)), "a~ b");
    EXPECT_TRUE(texts().empty());
    // End of file before the string.
    open_version("   \r\n ", 1, 2);
    EXPECT_EQ(ASNR_STRING(100, delim), 0);
    EXPECT_EQ(texts(), Texts{"Bad string format\nLine 2"});
}

TEST_F(AsnTest, VersionFromOneThreeOnReadsTheWrittenForm) {
    struct Case {
        int major, minor;
        bool modern;
    };
    // The version compares major first: 2.0 is modern although its minor is below 3, and 0.9 is
    // old although its minor is above 3.
    const Case cases[] = {
        {1, 3, true},  {1, 4, true},  {2, 0, true},  {3, 1, true},
        {1, 2, false}, {0, 3, false}, {0, 9, false},
    };
    for (const Case& c : cases) {
        open_version("\"a~ b\", \"2.5\"", c.major, c.minor);
        char delim = 0;
        EXPECT_EQ(take(ASNR_STRING(10, delim)), c.modern ? "a\r\nb" : "a~ b")
            << c.major << "." << c.minor;
        double v = 0;
        // Clears the list so that the comparison below sees the real's alert alone. In the old
        // form the quotes belong to the token, so "\"2.5\"" does not convert and gives 0.
        alerts().clear();
        ASNR_REAL(delim, v);
        EXPECT_EQ(v, c.modern ? 2.5 : 0.0) << c.major << "." << c.minor;
        EXPECT_EQ(texts(), c.modern ? Texts{} : Texts{"Bad real number format\nLine 1"});
    }
}

// ---- reader: reals and octets -------------------------------------------------------------

TEST_F(AsnTest, ReadsReals) {
    // The value is both returned and stored in v. Blanks around the digits inside the quotes are
    // accepted.
    ASSERT_EQ(open("\"2.50000000e-001\", \"-1.5e+300\" } \" 7 \","), 1);
    char delim = 0;
    double v = 0;
    EXPECT_EQ(ASNR_REAL(delim, v), 0.25);
    EXPECT_EQ(v, 0.25);
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_REAL(delim, v), -1.5e300);
    EXPECT_EQ(delim, '}');
    EXPECT_EQ(ASNR_REAL(delim, v), 7.0);
    EXPECT_TRUE(texts().empty());

    // Unquoted from 1.3 on: the string's error only.
    ASSERT_EQ(open("0.25,"), 1);
    // A quoted real is read through the string reader, which has already reported the missing
    // quote, so no second alert about the number follows.
    EXPECT_EQ(ASNR_REAL(delim, v), 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(texts(), Texts{"Bad string format\nLine 1"});

    alerts().clear();
    open_version("2.5e-001, x", 1, 2);
    EXPECT_EQ(ASNR_REAL(delim, v), 0.25);
    EXPECT_EQ(delim, ',');
    EXPECT_EQ(ASNR_REAL(delim, v), 0.0);
    EXPECT_EQ(texts(), Texts{"Bad real number format\nLine 1"});
}

TEST_F(AsnTest, ReadsOctets) {
    ASSERT_EQ(open("'00020001'H, '0000000100000002'H ,'0000\r\n   0003'H }"), 1);
    char delim = 0;
    // The maximum and the result count 16-bit words, so 2 stands for one element of this array.
    // The 9s reveal elements that a call left untouched.
    std::uint32_t values[3] = {9, 9, 9};
    EXPECT_EQ(ASNR_OCTETS(values, 2, delim), 2);
    EXPECT_EQ(values[0], 0x00020001u);
    EXPECT_EQ(delim, ',');
    // Only whole groups within the maximum are stored.
    EXPECT_EQ(ASNR_OCTETS(values, 3, delim), 2);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 9u);
    EXPECT_EQ(delim, ',');
    // The break and the blanks inside the quotes are skipped, which joins 0000 and 0003 into one
    // group.
    EXPECT_EQ(ASNR_OCTETS(values, 2, delim), 2);
    EXPECT_EQ(values[0], 3u);
    EXPECT_EQ(delim, '}');
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, BadOctets) {
    // In turn: no opening quote, a wrong letter after the closing quote, digits that are not hex,
    // a file that ends inside the quotes, and an incomplete group without its H. Each gives 0
    // words and one alert.
    for (const char* text : {"00000001'H,", "'00000001'X,", "'ZZ'H,", "'0000", "'1'"}) {
        alerts().clear();
        ASSERT_EQ(open(text), 1);
        char delim = 0;
        std::uint32_t values[1] = {};
        EXPECT_EQ(ASNR_OCTETS(values, 2, delim), 0) << text;
        EXPECT_EQ(texts(), Texts{"Bad hexadecimal foramat\nLine 1"}) << text;
    }
}

// On a closed reader each of these calls returns 0 and raises no alert; the delimiter 0 looks like
// the end of a file, so parsing loops that stop there also stop here.
TEST_F(AsnTest, ClosedReaderReadsNothing) {
    char delim = 'x';
    double v = 1;
    std::uint32_t values[1] = {};
    EXPECT_EQ(ASNR_SYMBOL(delim), 0);
    EXPECT_EQ(ASNR_LONGINT(delim), 0);
    EXPECT_EQ(ASNR_STRING(10, delim), 0);
    EXPECT_EQ(ASNR_REAL(delim, v), 0.0);
    EXPECT_EQ(ASNR_OCTETS(values, 2, delim), 0);
    EXPECT_EQ(delim, 0);
    EXPECT_TRUE(texts().empty());
}

// ---- memory failures ---------------------------------------------------------------------

TEST_F(AsnTest, StringReadsSurviveEveryAllocationFailure) {
    struct Case {
        int major, minor;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {1, 3, "\"a~ b\" ,", "a\r\nb"},
        {1, 2, "\"a\\nb\" ,", "a\r\nb"},
    };
    for (const Case& c : cases) {
        // The body is run again with a different allocation failing, and the callback judges each
        // run. A string read has two such points: getting the block, which fails the read, and
        // shrinking it to the final length, which does not.
        int failures = test::for_each_allocation_failure(
            [&] {
                alerts().clear();
                open_version(c.text, c.major, c.minor);
                char delim = 0;
                MemHandle h = ASNR_STRING(100, delim);
                // The test for 0 comes first so that take is not given an empty handle. Any real
                // handle is freed here, which the check for live handles relies on.
                bool ok = h != 0 && take(h) == c.expected && delim == ',';
                ASNR_END();
                return ok;
            },
            [&](bool ok, bool injected) {
                if (!injected) {
                    EXPECT_TRUE(ok);
                    EXPECT_TRUE(texts().empty());
                } else if (!ok) {
                    EXPECT_EQ(texts(), (Texts{"Ran out of memory", "Out of memory\nLine 1"}));
                    // The memory layer's report is plain: no beep, no icon.
                    EXPECT_EQ(alerts().events[0].request.style, platform::BOX_TASKMODAL);
                } else {
                    // Only the final shrink failed: the text is handed back in the larger block.
                    EXPECT_EQ(texts(), Texts{"MemHndSetSize() failure"});
                }
                EXPECT_EQ(memtest::live_handles(), 0);
            });
        EXPECT_EQ(failures, 2) << c.major << "." << c.minor;
    }
}

TEST_F(AsnTest, RealReadSurvivesEveryAllocationFailure) {
    // A quoted real is held in a string block while it is converted, so it meets the same two
    // failures and raises the same alerts. If the block cannot be had, v does not become 2.5; a
    // failed shrink does not affect the number.
    int failures = test::for_each_allocation_failure(
        [&] {
            alerts().clear();
            open("\"2.5\" }");
            char delim = 0;
            double v = 0;
            ASNR_REAL(delim, v);
            ASNR_END();
            return v == 2.5 && delim == '}';
        },
        [&](bool ok, bool injected) {
            if (!injected)
                EXPECT_TRUE(ok);
            else if (!ok)
                EXPECT_EQ(texts(), (Texts{"Ran out of memory", "Out of memory\nLine 1"}));
            else
                EXPECT_EQ(texts(), Texts{"MemHndSetSize() failure"});
        });
    EXPECT_EQ(failures, 2);
}

// ---- round trips -------------------------------------------------------------------------

TEST_F(AsnTest, EveryValueKindSurvivesWriteAndRead) {
    // Contains no double quote or tilde, since neither would come back unchanged. The "--" and
    // braces check that nothing inside quotes is taken for a comment or a delimiter.
    const std::string title =
        "A title with CR LF\r\nand 'single quotes', commas, {braces} and -- dashes, "
        "long enough to be wrapped twice inside its quotes by the writer, which puts bare "
        "line breaks in.";
    const std::uint16_t words[] = {0xBEEF, 0xDEAD};
    const double reals[] = {0.25, -1.5e-300, 1e6, 0.0, 123456789.0};
    std::string s = written([&] {
        ASNW_INDENT(0);
        ASNW_SYMBOL(kSymKudraScoreFile, " ::= {\n");
        ASNW_SYMBOL(kSymVersion, " { ");
        ASNW_LONGINT(kSymMajor, 1, ", ");
        ASNW_LONGINT(kSymMinor, 3, " },\n");
        ASNW_INDENT(2);
        ASNW_SYMBOL(kSymScores, " {\n");
        ASNW_STRING(kSymTitle, title.c_str(), ",\n");
        ASNW_NAMEDINT(kSymSeqType, STYP_TABLE, kStypTableSize, 2, ",\n");
        ASNW_LONGINT(kSymId, -2147483647 - 1, ",\n");
        ASNW_SYMBOL(kSymStatsTable, " { ");
        for (double r : reals) ASNW_REAL(-1, r, ", ");
        ASNW_LONGINT(-1, 7, " },\n");
        ASNW_OCTETS(kSymLinkMap, words, 2, ",\n");
        ASNW_STRING(kSymSymbolSet, nullptr, " }\n");
        ASNW_INDENT(0);
        ASNW_SYMBOL(-1, "\n}\n");
    });

    ASSERT_EQ(open(s), 1);
    char d = 0;
    EXPECT_EQ(ASNR_SYMBOL(d), kSymKudraScoreFile);
    // "::=" is itself a keyword of the table, whereas the brace after it arrives as the delimiter
    // of an empty token.
    EXPECT_EQ(ASNR_SYMBOL(d), kSymAssign);
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, '{');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymVersion);
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, '{');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymMajor);
    // The version is set from the header before the first string is read, because it decides how
    // strings and reals are parsed.
    ASN_VER_MAJ = ASNR_LONGINT(d);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymMinor);
    ASN_VER_MIN = ASNR_LONGINT(d);
    EXPECT_EQ(d, '}');
    EXPECT_EQ(ASN_VER_MAJ * 10 + ASN_VER_MIN, 13);
    // The brace that closes the version group was consumed as the delimiter of 3, so the comma
    // after it needs a read of its own.
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymScores);
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, '{');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymTitle);
    EXPECT_EQ(take(ASNR_STRING(1000, d)), title);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymSeqType);
    EXPECT_EQ(ASNR_NAMEDINT(STYP_TABLE, kStypTableSize, d), 2);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymId);
    EXPECT_EQ(ASNR_LONGINT(d), -2147483647 - 1);
    EXPECT_EQ(ASNR_SYMBOL(d), kSymStatsTable);
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, '{');
    for (double r : reals) {
        double v = -1;
        // Exact equality holds because each of these values can be written in nine significant
        // digits, 123456789 just so, and converts back to the same double.
        EXPECT_EQ(ASNR_REAL(d, v), r);
        EXPECT_EQ(d, ',');
    }
    EXPECT_EQ(ASNR_LONGINT(d), 7);
    EXPECT_EQ(d, '}');
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymLinkMap);
    std::uint32_t value = 0;
    EXPECT_EQ(ASNR_OCTETS(&value, 2, d), 2);
    // The second word is the high half: 0xBEEF, 0xDEAD comes back as 0xDEADBEEF.
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(d, ',');
    EXPECT_EQ(ASNR_SYMBOL(d), kSymSymbolSet);
    EXPECT_EQ(take(ASNR_STRING(10, d)), "");
    EXPECT_EQ(d, '}');
    // The inner brace already ended the empty string above; this one closes the file's outer
    // group, and the read after it meets the end of the file.
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, '}');
    EXPECT_EQ(ASNR_SYMBOL(d), 0);
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(texts().empty());
}

TEST_F(AsnTest, RealsRoundTripToEightDigits) {
    // Includes the largest double, the smallest subnormal and the smallest normal one, where
    // rounding to nine digits could overflow or underflow. The largest is written as
    // 1.79769313e+308, rounded down, and so stays finite.
    const double values[] = {1.0 / 3.0,
                             2.718281828459045,
                             -6.02214076e23,
                             1.7976931348623157e308,
                             4.9406564584124654e-324,
                             2.2250738585072014e-308};
    for (double x : values) {
        std::string s = written([&] { ASNW_REAL(-1, x, ","); });
        ASSERT_EQ(open(s), 1);
        char d = 0;
        double v = 0;
        ASNR_REAL(d, v);
        // Strips the opening quote and the closing quote with its comma, three characters in all.
        std::string text = s.substr(1, s.size() - 3);
        EXPECT_EQ(v, std::strtod(text.c_str(), nullptr)) << s;
        // Nine digits allow a relative error of at most 5e-9, within the 1e-8 allowed. For the
        // smallest subnormal the tolerance itself underflows to 0, so that value must come back
        // exactly.
        EXPECT_NEAR(v, x, std::fabs(x) * 1e-8) << s;
        EXPECT_EQ(d, ',');
    }
    EXPECT_TRUE(texts().empty());
}

}  // namespace
}  // namespace kudra
