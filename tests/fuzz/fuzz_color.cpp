// Fuzz target: arbitrary bytes read as a color map file through the file reader.
//
// Each input is written to a scratch file of this process (fuzz_support.h) and read with
// READKUDRAFILE from the built-in map.  Whatever the bytes, the map in force must keep its
// invariants (thresholds ascending and counted within the table, styles and color slots in
// range), must be unchanged when the read failed, and no memory may be left behind.  The
// profile is a scratch file too, and read-only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/mem.h"
#include "files/filekind.h"
#include "model/clrmap.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kudra;

std::string g_path;
std::string g_profile;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "color map out of bounds: %s\n", what);
        std::abort();
    }
}

void check_map(const ColorMap& m) {
    check(m.count >= 0 && m.count <= kThresholds, "count");
    for (int i = 0; i < m.count; ++i) {
        const Threshold& t = m.thresholds[i];
        check(t.percent >= 0 && t.percent <= 100, "percent");
        check(t.attribute >= 1 && t.attribute <= kTextAttributes, "attribute number");
        if (i > 0) check(m.thresholds[i - 1].percent <= t.percent, "thresholds ascend");
    }
    for (const TextAttribute& a : m.attributes) {
        check(a.style >= 0 && a.style < kStyleCount, "style");
        check(a.fore >= 0 && a.fore < kColorSlots && a.back >= 0 && a.back < kColorSlots,
              "color slot");
    }
    for (int k = -1; k <= kTextAttributes + 1; ++k) {
        AttributeLook look = m.look(k);
        check(look.slot >= 0 && look.slot < kTextAttributes, "look slot");
    }
    for (int v : {-128, -1, 0, 50, 127}) {
        int a = m.map_value(v, -8, 12);
        check(a >= 1 && a <= kTextAttributes, "mapped attribute");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::install_silent_sink();
    g_path = fuzz::scratch_path("color", ".clr");
    g_profile = fuzz::scratch_path("color", ".ini");
    platform::set_profile_override(g_profile);
    platform::set_profile_read_only(true);  // its writes are the profile target's to fuzz
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::write_scratch(g_path, data, size)) return 0;

    clr_build_builtin();
    const ColorMap before = clr_map();
    int handles = memtest::live_handles();
    int far_blocks = memtest::live_far_blocks();
    int near_blocks = memtest::live_near_blocks();
    int result = READKUDRAFILE(g_path.c_str(), 0);
    check(result == 0 || result == 1, "result");
    check_map(clr_map());
    if (result == 0) check(clr_map() == before, "a refused file changed the map");
    check(memtest::live_handles() == handles && memtest::live_far_blocks() == far_blocks &&
              memtest::live_near_blocks() == near_blocks,
          "memory left behind");
    return 0;
}
