// File kinds and the common header: READFILE, READKUDRAFILE and the display hooks.
//
// The kind is decided from the first bytes alone.  The header reader follows the record
// protocol of the structured text reader: each step reads one keyword or value and checks
// the delimiter that ended it; the first mismatch fails the file.
#include "files/filekind.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/err.h"
#include "core/limits.h"
#include "core/mem.h"
#include "core/strtab.h"
#include "files/alnfmt.h"
#include "files/asn1rd.h"
#include "files/asn1sym.h"
#include "files/clrfile.h"
#include "files/fasta.h"
#include "files/scrfile.h"
#include "files/workspace.h"
#include "model/aln.h"
#include "model/scr.h"
#include "platform/services/paths.h"
#include "platform/services/profile.h"

namespace kudra {

namespace {

constexpr const char* kProfileSection = "KUDRA";
constexpr const char* kMinNumKey = "MINNUM";
constexpr const char* kScoreFileKey = "SCOREFILE";
constexpr const char* kColorFileKey = "COLORFILE";
constexpr std::size_t kTagLength = 8;  // bytes of a type keyword that name the kind

FileKind g_last_kind = FileKind::unknown;
FileReadHooks g_hooks;

using platform::File;

// The wait cursor for one scope.
class WaitCursor {
  public:
    WaitCursor() {
        if (g_hooks.begin_wait) g_hooks.begin_wait();
    }
    ~WaitCursor() {
        if (g_hooks.end_wait) g_hooks.end_wait();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void clear_workspace() {
    if (g_hooks.clear_workspace)
        g_hooks.clear_workspace();
    else
        ALN_RESET();
}

void rebuild_block_list() {
    if (g_hooks.rebuild_block_list) g_hooks.rebuild_block_list();
}

bool read_ok() {
    return ASNR_ERROR() == 0;
}

// The version record after the keyword version: { major M, minor N [, suffix "..."] }.
bool read_version(int& major, int& minor) {
    char delim = 0;
    if (ASNR_SYMBOL(delim) != kSymNone || !read_ok() || delim != '{') return false;
    if (ASNR_SYMBOL(delim) != kSymMajor || !read_ok()) return false;
    std::int32_t maj = ASNR_LONGINT(delim);
    if (!read_ok() || delim != ',') return false;
    if (ASNR_SYMBOL(delim) != kSymMinor || !read_ok()) return false;
    std::int32_t min = ASNR_LONGINT(delim);
    if (!read_ok()) return false;
    if (delim == ',') {
        if (ASNR_SYMBOL(delim) != kSymSuffix || !read_ok()) return false;
        MemHandle suffix = ASNR_STRING(limits::kVersionSuffixMax, delim);
        MEMHNDFREE(suffix);
        if (!read_ok() || suffix == 0) return false;
    }
    if (delim != '}') return false;
    major = maj;
    minor = min;
    return true;
}

// The common header up to the end of the version record; the type keyword's id, or -1.
int read_header(int& major, int& minor) {
    char delim = 0;
    int type = ASNR_SYMBOL(delim);
    if (!read_ok()) return -1;
    if (ASNR_SYMBOL(delim) != kSymAssign || !read_ok()) return -1;
    // "::=" is followed by a space and then '{', or directly by '{'.
    if (delim == ' ') {
        if (ASNR_SYMBOL(delim) != kSymNone || !read_ok()) return -1;
    }
    if (delim != '{') return -1;
    if (ASNR_SYMBOL(delim) != kSymVersion || !read_ok()) return -1;
    if (!read_version(major, minor)) return -1;
    return type;
}

// The body of a file of the given type; true when it was read.
bool read_body(int type, int major, int minor, const char* path) {
    switch (type) {
        case kSymKudraScoreFile:
            if (!SCR_READASN1(major, minor)) return false;
            platform::write_profile_string(platform::kProfileName, kProfileSection, kScoreFileKey,
                                           path);
            return true;
        case kSymKudraDataFile:
            return read_workspace_body(major, minor) != 0;
        case kSymKudraColorFile:
            if (!CLR_READASN1(major, minor)) return false;
            platform::write_profile_string(platform::kProfileName, kProfileSection, kColorFileKey,
                                           path);
            if (g_hooks.color_map_read) g_hooks.color_map_read();
            return true;
        default:
            return false;
    }
}

}  // namespace

const char* file_kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::old_workspace:
            return "old-workspace";
        case FileKind::workspace:
            return "workspace";
        case FileKind::score:
            return "score";
        case FileKind::color:
            return "color";
        case FileKind::fasta:
            return "fasta";
        case FileKind::aligned_fasta:
            return "aligned-fasta";
        case FileKind::stockholm:
            return "stockholm";
        case FileKind::clustal:
            return "clustal";
        case FileKind::unknown:
            break;
    }
    return "unknown";
}

FileKind detect_file_kind(const char* path) {
    if (!path) return FileKind::unknown;
    File f(std::fopen(path, "rb"));
    if (!f) return FileKind::unknown;
    char head[kTagLength + 1] = {};
    std::size_t n = std::fread(head, 1, kTagLength, f.get());
    head[n] = '\0';
    // Compared as texts: the zero byte after "KUDRA" ends it, as the end of the file does.
    if (std::strcmp(head, "KUDRA") == 0) return FileKind::old_workspace;
    if (n == kTagLength) {
        if (std::memcmp(head, "KudraDat", kTagLength) == 0) return FileKind::workspace;
        if (std::memcmp(head, "KudraSco", kTagLength) == 0) return FileKind::score;
        if (std::memcmp(head, "KudraCol", kTagLength) == 0) return FileKind::color;
    }
    // The alignment formats: the opening of the first line.
    {
        char line[16] = {};
        std::rewind(f.get());
        const std::size_t got = std::fread(line, 1, sizeof line - 1, f.get());
        line[got] = '\0';
        if (std::strncmp(line, "# STOCKHOLM 1.0", 15) == 0) return FileKind::stockholm;
        if (std::strncmp(line, "CLUSTAL", 7) == 0 || std::strncmp(line, "MUSCLE", 6) == 0)
            return FileKind::clustal;
        std::fseek(f.get(), static_cast<long>(n), SEEK_SET);
    }
    // FASTA: the first character that is not a line break.
    std::size_t i = 0;
    while (i < n && (head[i] == '\r' || head[i] == '\n')) ++i;
    int c = i < n ? static_cast<unsigned char>(head[i]) : EOF;
    if (i == n && n == kTagLength) {
        do c = std::fgetc(f.get());
        while (c == '\r' || c == '\n');
    }
    if (c != '>' && c != ';') return FileKind::unknown;
    f.reset();
    return is_aligned_fasta_file(path) ? FileKind::aligned_fasta : FileKind::fasta;
}

bool is_sequence_kind(FileKind kind) {
    return kind == FileKind::fasta || kind == FileKind::aligned_fasta ||
           kind == FileKind::stockholm || kind == FileKind::clustal;
}

FileKind last_file_kind() {
    return g_last_kind;
}

FileReadHooks set_file_read_hooks(FileReadHooks hooks) {
    return std::exchange(g_hooks, std::move(hooks));
}

int READFILE(const char* path, int merge) {
    if (g_hooks.select_row) g_hooks.select_row(0);
    WaitCursor wait;

    g_last_kind = detect_file_kind(path);
    int result = 0;
    switch (g_last_kind) {
        case FileKind::fasta:
            if (!merge) clear_workspace();
            result = READFASTAFILE(path);
            rebuild_block_list();
            if (g_hooks.import_report) {
                const std::string report = fasta_report_text();
                if (!report.empty()) g_hooks.import_report(report);
            }
            break;
        case FileKind::aligned_fasta:
        case FileKind::stockholm:
        case FileKind::clustal: {
            if (!merge) clear_workspace();
            const AlnFormat format = g_last_kind == FileKind::stockholm ? AlnFormat::stockholm
                                     : g_last_kind == FileKind::clustal ? AlnFormat::clustal
                                                                        : AlnFormat::fasta;
            result = read_alignment_file(path, format, merge);
            if (!result && !merge) {
                const int error = NERRNO;
                clear_workspace();  // a damaged or unreadable alignment leaves nothing
                NERRNO = error;
            }
            rebuild_block_list();
            if (g_hooks.import_report) {
                const std::string report = alnfmt_report_text();
                if (!report.empty()) g_hooks.import_report(report);
            }
            break;
        }
        case FileKind::workspace:
            clear_workspace();  // a workspace replaces the current one, also when merging
            result = READKUDRAFILE(path, merge);
            rebuild_block_list();
            break;
        case FileKind::score:
        case FileKind::color:
            result = READKUDRAFILE(path, merge);
            rebuild_block_list();
            break;
        case FileKind::old_workspace:
        case FileKind::unknown:
            result = 0;
            NERRNO = STR_UNKNOWN_FORMAT;
            break;
    }

    int sequences = ALN_SEQUENCES();
    if (sequences > 0) {
        platform::write_profile_string(platform::kProfileName, kProfileSection, kMinNumKey,
                                       std::to_string(sequences).c_str());
    }
    return result;
}

int READKUDRAFILE(const char* path, int) {
    if (!path) return 0;
    File f(std::fopen(path, "rb"));
    if (!f) return 0;
    if (!ASNR_BEGIN(f.get(), SYM_TABLE, kSymTableSize)) return 0;

    int major = 0, minor = 0;
    int type = read_header(major, minor);
    bool ok = false;
    if (type >= 0) {
        ASN_VER_MAJ = major;
        ASN_VER_MIN = minor;
        ok = read_body(type, major, minor, path);
    }
    ASNR_END();
    f.reset();

    if (!ok) return 0;
    if (g_hooks.show_score_title) g_hooks.show_score_title(SZSCORE);
    return 1;
}

}  // namespace kudra
