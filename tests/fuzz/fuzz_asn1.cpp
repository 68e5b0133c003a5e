// Fuzz target of the structured text reader (and a writer -> reader property).
//
// Input: byte 0 selects the mode and the notation version, byte 1 an allocation to fail
// (0: none), bytes 2..9 a script of reads, the rest is the file.
// Reader mode: the file's header is read as the file reader does (type keyword, "::=",
// version record, whose numbers may become the notation version), then the script's reads
// are run in turn until the file is used up.  Every string handle must hold a terminated
// text within its size and the limit asked for; no handle may be left behind.
// Property mode: the file bytes are written as a string, an integer, a real and octets,
// and must read back as the writer's substitutions and rounding say.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/asn1wt.h"
#include "platform/services/alert.h"

using namespace kudra;

namespace {

class QuietSink final : public platform::AlertSink {
  public:
    int show(const platform::AlertRequest& r) override { return platform::default_answer(r.style); }
    void beep() override {}
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A string handle from the reader: terminated within its block, no longer than asked.
void check_string(MemHandle h, int max_len) {
    if (!h) return;
    std::uint32_t size = mem_size(h);
    check(size >= 1);
    {
        MemLock<char> p(h);
        check(p.get() != nullptr);
        std::size_t n = strnlen(p.get(), size);
        check(n < size);
        check(static_cast<long>(n) <= (max_len > 0 ? max_len : 0));
    }
    MEMHNDFREE(h);
}

void read_header(bool version_from_file) {
    char d = 0;
    ASNR_SYMBOL(d);
    if (ASNR_SYMBOL(d) != kSymAssign) return;
    if (d == ' ' && (ASNR_SYMBOL(d) != 0 || d != '{')) return;
    if (ASNR_SYMBOL(d) != kSymVersion) return;
    if (ASNR_SYMBOL(d) != 0 || d != '{') return;
    std::int32_t major = 1, minor = 3;
    d = ',';
    while (d == ',') {
        int id = ASNR_SYMBOL(d);
        if (id == kSymMajor)
            major = ASNR_LONGINT(d);
        else if (id == kSymMinor)
            minor = ASNR_LONGINT(d);
        else if (id == kSymSuffix)
            check_string(ASNR_STRING(32, d), 32);
        else
            return;
    }
    if (version_from_file) {
        ASN_VER_MAJ = major;
        ASN_VER_MIN = minor;
    }
}

void run_reader(const std::uint8_t* script, const std::uint8_t* file, std::size_t size, int mode) {
    if (size == 0) return;
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(file), size, "r");
    if (!f) return;
    if (ASNR_BEGIN(f, SYM_TABLE, kSymTableSize)) {
        if (mode == 1) {
            ASN_VER_MAJ = 1;
            ASN_VER_MIN = 2;
        }
        read_header(mode == 2);
        int zero_delims = 0;
        long budget = static_cast<long>(size) * 2 + 64;
        for (long i = 0; i < budget && zero_delims < 3; ++i) {
            std::uint8_t op = script[i % 8];
            char d = 0;
            switch (op % 7) {
                case 0: {
                    int id = ASNR_SYMBOL(d);
                    check(id >= 0 && id < kSymTableSize);
                    break;
                }
                case 1:
                    ASNR_LONGINT(d);
                    break;
                case 2: {
                    int v = ASNR_NAMEDINT(STOR_TABLE, kStorTableSize, d);
                    check(v >= -32768 && v <= 32767);
                    break;
                }
                case 3: {
                    double v = 1;
                    double r = ASNR_REAL(d, v);
                    check(r == v || (std::isnan(r) && std::isnan(v)));
                    break;
                }
                case 4: {
                    int max_len = (op >> 3) * 3 - 2;  // -2 .. 91
                    check_string(ASNR_STRING(max_len, d), max_len);
                    break;
                }
                case 5: {
                    std::uint32_t values[4] = {};
                    int max_words = (op >> 3) % 10 - 1;  // -1 .. 8 words, 4 values at most
                    int n = ASNR_OCTETS(values, max_words, d);
                    check(n >= 0 && n % 2 == 0 && n <= (max_words > 0 ? max_words : 0));
                    break;
                }
                default: {
                    // A record the way the record readers read one: '{', fields while ','.
                    if (ASNR_SYMBOL(d) != 0 || d != '{') break;
                    d = ',';
                    for (int k = 0; k < 8 && d == ','; ++k) {
                        int id = ASNR_SYMBOL(d);
                        if (id == kSymName || id == kSymTitle)
                            check_string(ASNR_STRING(32, d), 32);
                        else if (id == kSymSrchN) {
                            double v = 0;
                            ASNR_REAL(d, v);
                        } else if (id == kSymLinkMap) {
                            std::uint32_t v = 0;
                            ASNR_OCTETS(&v, 2, d);
                        } else if (id != 0)
                            ASNR_LONGINT(d);
                    }
                    break;
                }
            }
            zero_delims = d == 0 ? zero_delims + 1 : 0;
        }
    }
    ASNR_END();
    ASNR_ERROR();
    std::fclose(f);
}

// What the reader gives back for a text the writer wrote.
std::string expected_string(const std::string& text) {
    std::string w = text;
    for (char& c : w) {
        if (c == '"')
            c = '\'';
        else if (c == '\r')
            c = '~';
        else if (c == '\n')
            c = ' ';
    }
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == '~') {
            w[i] = '\r';
            w[i + 1] = '\n';
            ++i;
        }
    }
    return w;
}

void run_property(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first zero byte
    std::int32_t number = 0;
    double real = 0;
    std::uint16_t words[2] = {};
    if (size >= 8) {
        std::memcpy(&real, data, 8);
        std::memcpy(&number, data, 4);
        std::memcpy(words, data + 4, 4);
    }

    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    if (!out) return;
    ASNW_BEGIN(out, SYM_TABLE, kSymTableSize);
    ASNW_INDENT(static_cast<int>(size % 5));
    ASNW_STRING(kSymTitle, text.c_str(), ",\n");
    ASNW_LONGINT(kSymId, number, ",\n");
    ASNW_REAL(kSymSrchN, real, ",\n");
    ASNW_OCTETS(kSymLinkMap, words, 2, " }\n");
    ASNW_END();
    std::fclose(out);

    std::FILE* in = fmemopen(buf, len, "r");
    check(in != nullptr);
    check(ASNR_BEGIN(in, SYM_TABLE, kSymTableSize) == 1);
    char d = 0;
    check(ASNR_SYMBOL(d) == kSymTitle);
    std::string want = expected_string(text);
    MemHandle h = ASNR_STRING(static_cast<int>(want.size()), d);
    check(h != 0);
    {
        MemLock<char> p(h);
        check(want == p.get());
    }
    MEMHNDFREE(h);
    check(d == ',');
    check(ASNR_SYMBOL(d) == kSymId);
    check(ASNR_LONGINT(d) == number && d == ',');
    check(ASNR_SYMBOL(d) == kSymSrchN);
    double v = 0;
    ASNR_REAL(d, v);
    check(d == ',');
    if (std::isnan(real))
        check(std::isnan(v));
    else if (std::isinf(real))
        check(v == real);
    else
        check(std::fabs(v - real) <= std::fabs(real) * 1e-8 + 1e-300);
    check(ASNR_SYMBOL(d) == kSymLinkMap);
    std::uint32_t value = 0;
    check(ASNR_OCTETS(&value, 2, d) == 2 && d == '}');
    check(value == (words[0] | static_cast<std::uint32_t>(words[1]) << 16));
    check(ASNR_ERROR() == 0);
    ASNR_END();
    std::fclose(in);
    std::free(buf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSink sink;
    platform::set_alert_sink(&sink);
    if (size < 10) return 0;
    int handles = memtest::live_handles();
    int mode = data[0] % 4;
    if (mode == 3) {
        run_property(data + 10, size - 10);
    } else {
        if (data[1]) memtest::fail_nth(data[1] % 8);
        run_reader(data + 2, data + 10, size - 10, mode);
        memtest::fail_off();
    }
    check(memtest::live_handles() == handles);
    return 0;
}
