// The file dialogs of the File commands.
//
//   open types       which types the Open and Merge dialogs offer
//   export settings  the line length and its profile key
//   queries          the four dialogs through the layer's file chooser
#include "ui/filedlg.h"

#include <cassert>
#include <filesystem>

#include "model/aln.h"
#include "model/scr.h"
#include "platform/qt/filedlg.h"
#include "platform/services/alert.h"
#include "platform/services/profile.h"
#include "ui/filecmds.h"
#include "ui/startup.h"
#include "ui/usr.h"
#include "ui/util.h"

namespace kudra {

namespace {

constexpr const char* kLineLengthKey = "ELINELEN";
constexpr int kNucleic = 1, kAmino = 2;

// The type selected in the Open dialog, kept for the whole run.
int g_open_type = TYPE_KDR;

const platform::FileType kTypes[kOpenTypes] = {
    {"Workspace KDR", "*.kdr *.KDR"},    {"Protein FASTA PEP", "*.pep *.PEP"},
    {"DNA FASTA DNA", "*.dna *.DNA"},    {"RNA FASTA RNA", "*.rna *.RNA"},
    {"Score matrix SCR", "*.scr *.SCR"}, {"Color map CLR", "*.clr *.CLR"},
};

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
    request.types.push_back({"All files", "*"});
    auto result = platform::run_file_dialog(owner, request);
    if (!result) return std::nullopt;
    if (!merge && result->selected_type >= 0 && result->selected_type < n)
        g_open_type = offered[result->selected_type];
    return ChosenFile{base_name(result->path), result->path};
}

std::optional<ChosenFile> query_write(platform::Window owner, bool is_export) {
    platform::FileDialogRequest request;
    request.save = true;
    request.caption = is_export ? "File Export" : "File Save";
    request.accept_text = "OK";
    request.default_extension = is_export ? ".TXT" : ".KDR";
    request.types = {is_export ? platform::FileType{"Text TXT", "*.txt *.TXT"} : kTypes[TYPE_KDR],
                     {"All files", "*"}};
    if (is_export) {
        request.line_length_label = "&Line length:";
        request.line_length_text = std::to_string(export_settings_load().line_length);
        request.line_length_ok = [](const std::string& text) {
            return export_line_length_parse(text).has_value();
        };
    }
    auto result = platform::run_file_dialog(owner, request);
    if (!result) return std::nullopt;
    if (is_export) {
        // The dialog accepts only a valid length; a hook that gives another keeps the last.
        if (auto length = export_line_length_parse(result->line_length_text)) {
            NEXPLINELEN = *length;
            export_settings_save({*length});
        }
    }
    ChosenFile chosen{base_name(result->path), result->path};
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
    return s;
}

void export_settings_save(const ExportDialogSettings& settings) {
    platform::write_profile_string(platform::kProfileName, SZAPPNAME, kLineLengthKey,
                                   std::to_string(settings.line_length).c_str());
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
    return query_write(owner, false);
}
std::optional<ChosenFile> USR_QUERYEXPORTFILE(platform::Window owner) {
    return query_write(owner, true);
}

}  // namespace kudra
