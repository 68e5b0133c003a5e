// The file dialogs of the File commands.
//
//   open types       which types the Open and Merge dialogs offer
//   export settings  the format and the line length and their profile keys
//   queries          the four dialogs through the layer's file chooser
#include "ui/filedlg.h"

#include <cassert>
#include <filesystem>
#include <sstream>

#include "model/aln.h"
#include "model/scr.h"
#include "platform/qt/filedlg.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "platform/services/text.h"
#include "ui/filecmds.h"
#include "ui/startup.h"
#include "ui/usr.h"
#include "ui/util.h"

namespace kudra {

namespace {

using platform::lower;

constexpr const char* kLineLengthKey = "ELINELEN";
constexpr const char* kFormatKey = "EFORMAT";
constexpr int kNucleic = 1, kAmino = 2;

// The type selected in the Open dialog, kept for the whole run: one of the six, or with
// g_open_alignment >= 0 the alignment format of that index into kExportFileTypes.
int g_open_type = TYPE_KDR;
int g_open_alignment = -1;

const platform::FileType kTypes[kOpenTypes] = {
    {"Workspace KDR", "*.kdr *.KDR"},    {"Protein FASTA PEP", "*.pep *.PEP"},
    {"DNA FASTA DNA", "*.dna *.DNA"},    {"RNA FASTA RNA", "*.rna *.RNA"},
    {"Score matrix SCR", "*.scr *.SCR"}, {"Color map CLR", "*.clr *.CLR"},
};

// The Export dialog's types, in the order of kExportFormats.  The alignment formats among
// them (all but text) are also the Open and Merge dialogs' types after the six.
const platform::FileType kExportFileTypes[kExportTypes] = {
    {"Text TXT", "*.txt *.TXT", ".TXT", true},
    {"Aligned FASTA FA", "*.fa *.fasta *.afa *.FA *.FASTA *.AFA", ".fa", false},
    {"Stockholm STO", "*.sto *.stk *.sth *.STO *.STK *.STH", ".sto", false},
    {"Clustal ALN", "*.aln *.clustal *.ALN *.CLUSTAL", ".aln", false},
};
constexpr int kFirstAlignmentType = 1;  // in kExportFileTypes

std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::optional<ChosenFile> query_open(platform::Window owner, bool merge) {
    const OpenTypes types = open_dialog_types(g_open_type, merge, ALN_SEQUENCES(), NSEQTYPE);
    platform::FileDialogRequest request;
    request.caption = merge ? "File Merge" : "File Open";
    request.accept_text = merge ? "Merge" : "&Open";
    request.default_extension = ".KDR";
    int offered[kOpenTypes];
    int n = 0;
    for (int t = 0; t < kOpenTypes; ++t) {
        if (!types.enabled[t]) continue;
        if (t == types.selected) request.selected_type = n;
        offered[n++] = t;
        request.types.push_back(kTypes[t]);
    }
    // The alignment formats, in every Open and Merge dialog whatever the matrix: a file
    // of any of them may hold protein or nucleic-acid sequences.
    for (int t = kFirstAlignmentType; t < kExportTypes; ++t)
        request.types.push_back({kExportFileTypes[t].label, kExportFileTypes[t].patterns});
    constexpr int kAlignmentTypes = kExportTypes - kFirstAlignmentType;
    if (!merge && g_open_alignment >= 0) request.selected_type = n + g_open_alignment;
    request.types.push_back({"All files", "*"});
    auto result = platform::run_file_dialog(owner, request);
    if (!result) return std::nullopt;
    const int chosen = result->selected_type;
    if (!merge && chosen >= 0 && chosen < n) {
        g_open_type = offered[chosen];
        g_open_alignment = -1;
    } else if (!merge && chosen >= n && chosen < n + kAlignmentTypes) {
        g_open_alignment = chosen - n;
    }
    return ChosenFile{base_name(result->path), result->path};
}

// The Save dialog, or with export the Export dialog; the format is the export's.
std::optional<ExportTarget> query_write(platform::Window owner, bool is_export) {
    platform::FileDialogRequest request;
    request.save = true;
    request.caption = is_export ? "File Export" : "File Save";
    request.accept_text = "OK";
    request.default_extension = is_export ? ".TXT" : ".KDR";
    if (is_export) {
        const ExportDialogSettings settings = export_settings_load();
        request.types.assign(std::begin(kExportFileTypes), std::end(kExportFileTypes));
        request.types.push_back({"All files", "*"});
        request.types_label = "Format:";
        for (int t = 0; t < kExportTypes; ++t)
            if (kExportFormats[t] == settings.format) request.selected_type = t;
        request.line_length_label = "&Line length:";
        request.line_length_text = std::to_string(settings.line_length);
        request.line_length_ok = [](const std::string& text) {
            return export_line_length_parse(text).has_value();
        };
    } else {
        request.types = {kTypes[TYPE_KDR], {"All files", "*"}};
    }
    auto result = platform::run_file_dialog(owner, request);
    if (!result) return std::nullopt;
    ExportTarget chosen;
    chosen.name = base_name(result->path);
    chosen.path = result->path;
    if (is_export) {
        ExportDialogSettings settings = export_settings_load();
        chosen.format = export_format_of(result->selected_type, result->path);
        // "All files" leaves the format last chosen for the next export as it was.
        if (result->selected_type >= 0 && result->selected_type < kExportTypes)
            settings.format = chosen.format;
        // The dialog accepts only a valid length where it applies; a length it did not
        // check (another format, or a hook) that is not valid keeps the last.
        if (auto length = export_line_length_parse(result->line_length_text)) {
            NEXPLINELEN = *length;
            settings.line_length = *length;
        }
        export_settings_save(settings);
    }
    std::error_code ec;
    if (std::filesystem::exists(chosen.path, ec) &&
        USR_QUERYREPLACE(owner, chosen.name.c_str()) != platform::ANSWER_YES)
        return std::nullopt;
    return chosen;
}

}  // namespace

OpenTypes open_dialog_types(int last_selected, bool merge, int sequences, int seq_type) {
    OpenTypes t;
    t.selected = last_selected >= 0 && last_selected < kOpenTypes ? last_selected : TYPE_KDR;
    if (sequences > 0) t.enabled[TYPE_SCR] = false;
    if (merge) {
        t.selected = seq_type == kNucleic ? TYPE_DNA : TYPE_PEP;
        t.enabled[TYPE_KDR] = t.enabled[TYPE_CLR] = t.enabled[TYPE_SCR] = false;
    }
    if (seq_type == kAmino) {
        t.enabled[TYPE_DNA] = t.enabled[TYPE_RNA] = false;
        if (t.selected == TYPE_DNA || t.selected == TYPE_RNA) t.selected = TYPE_PEP;
    } else if (seq_type == kNucleic) {
        t.enabled[TYPE_PEP] = false;
        if (t.selected == TYPE_PEP) t.selected = TYPE_DNA;
    }
    if (!t.enabled[t.selected]) t.selected = merge ? TYPE_PEP : TYPE_KDR;
    assert(t.enabled[t.selected]);
    return t;
}

ExportDialogSettings export_settings_load() {
    ExportDialogSettings s;
    const int fallback = export_line_length_parse(std::to_string(NEXPLINELEN)).value_or(60);
    const int value =
        platform::read_profile_int(platform::kProfileName, SZAPPNAME, kLineLengthKey, fallback);
    s.line_length = value >= kLineLengthMin && value <= kLineLengthMax ? value : fallback;
    if (auto name = platform::read_profile_value(platform::kProfileName, SZAPPNAME, kFormatKey))
        aln_format_from_name(lower(*name).c_str(), &s.format);
    return s;
}

void export_settings_save(const ExportDialogSettings& settings) {
    platform::write_profile_string(platform::kProfileName, SZAPPNAME, kLineLengthKey,
                                   std::to_string(settings.line_length).c_str());
    platform::write_profile_string(platform::kProfileName, SZAPPNAME, kFormatKey,
                                   aln_format_name(settings.format));
}

AlnFormat export_format_of(int type, const std::string& path) {
    if (type >= 0 && type < kExportTypes) return kExportFormats[type];
    const std::string extension = lower(std::filesystem::path(path).extension().string());
    if (extension.empty()) return AlnFormat::text;
    for (int t = 0; t < kExportTypes; ++t) {
        std::istringstream patterns(lower(kExportFileTypes[t].patterns));
        for (std::string pattern; patterns >> pattern;)
            if (pattern == "*" + extension) return kExportFormats[t];
    }
    return AlnFormat::text;
}

std::optional<int> export_line_length_parse(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < kLineLengthMin || value > kLineLengthMax) return std::nullopt;
    return value;
}

std::optional<ChosenFile> USR_QUERYOPENFILE(platform::Window owner) {
    return query_open(owner, false);
}
std::optional<ChosenFile> USR_QUERYMERGEFILE(platform::Window owner) {
    return query_open(owner, true);
}
std::optional<ChosenFile> USR_QUERYSAVEFILE(platform::Window owner) {
    auto chosen = query_write(owner, false);
    if (!chosen) return std::nullopt;
    return static_cast<const ChosenFile&>(*chosen);
}
std::optional<ExportTarget> USR_QUERYEXPORTFILE(platform::Window owner) {
    return query_write(owner, true);
}

}  // namespace kudra
