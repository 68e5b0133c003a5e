// The file dialogs of the File commands: which file types Open and Merge offer, the format
// and line length of the Export dialog, and the four questions for a file name.
//
//   open types       the six types, which of them a dialog enables, the one it selects;
//                    the alignment formats follow them in every Open and Merge dialog
//   export settings  the format (profile key EFORMAT) and the line length (ELINELEN,
//                    clamped, parsed from the field)
//   queries          USR_QUERYOPENFILE, USR_QUERYMERGEFILE, USR_QUERYSAVEFILE,
//                    USR_QUERYEXPORTFILE through the layer's file chooser
#pragma once

#include <optional>
#include <string>

#include "files/alnfmt.h"
#include "platform/qt/window.h"

namespace kudra {

// The file types of the Open and Merge dialogs, in their order.
enum OpenType { TYPE_KDR = 0, TYPE_PEP, TYPE_DNA, TYPE_RNA, TYPE_SCR, TYPE_CLR, kOpenTypes };

struct OpenTypes {
    bool enabled[kOpenTypes] = {true, true, true, true, true, true};
    int selected = TYPE_KDR;  // always an enabled type
};
// The types a dialog offers and the one it selects, from the type selected last time:
// with sequences loaded no score files; merging offers FASTA only and starts at DNA for a
// nucleic matrix (NSEQTYPE 1), else PEP; an amino-acid matrix (2) offers no DNA or RNA, a
// nucleic one no PEP.
OpenTypes open_dialog_types(int last_selected, bool merge, int sequences, int seq_type);

// The line length of the Export dialog: whole numbers 10..100.
inline constexpr int kLineLengthMin = 10, kLineLengthMax = 100;
struct ExportDialogSettings {
    int line_length = 60;
    AlnFormat format = AlnFormat::text;
};
// ELINELEN from the profile (section KUDRA), NEXPLINELEN when absent or out of range;
// EFORMAT (a name of aln_format_name), text when absent or unknown.
ExportDialogSettings export_settings_load();
// Writes ELINELEN and EFORMAT.
void export_settings_save(const ExportDialogSettings& settings);
// The formats of the Export dialog's type list, in its order; "All files" follows them.
inline constexpr AlnFormat kExportFormats[] = {AlnFormat::text, AlnFormat::fasta,
                                               AlnFormat::stockholm, AlnFormat::clustal};
inline constexpr int kExportTypes = 4;
// The format that the type chosen in the Export dialog (an index into kExportFormats, or
// kExportTypes for "All files") and the file's name give: the type's format, or for "All
// files" the format whose patterns the name's extension matches (any case), text when none
// does.
AlnFormat export_format_of(int type, const std::string& path);
// The field's text as a line length, nothing unless it is a whole number 10..100.
std::optional<int> export_line_length_parse(const std::string& text);

// The chosen file: its name without directory and its full path.
struct ChosenFile {
    std::string name;
    std::string path;
};
// The Open dialog ("File Open", "&Open"), the Merge dialog ("File Merge", "Merge"): a file
// that exists; nothing on Cancel.  Their types are the enabled ones of open_dialog_types,
// then the alignment formats ("Aligned FASTA FA", "Stockholm STO", "Clustal ALN", the
// Export dialog's), then "All files".  Open selects the type chosen last time, an
// alignment format included; Merge selects as open_dialog_types says.
std::optional<ChosenFile> USR_QUERYOPENFILE(platform::Window owner);
std::optional<ChosenFile> USR_QUERYMERGEFILE(platform::Window owner);
// The file the Export dialog chose and the format to write it in.
struct ExportTarget : ChosenFile {
    AlnFormat format = AlnFormat::text;
};
// The Save dialog ("File Save", default extension ".KDR") and the Export dialog ("File
// Export": the formats as its types, text first and the one chosen last time selected,
// each with its default extension, ".TXT" for text; the line-length field, which applies
// to the text export only and whose accepted value becomes NEXPLINELEN and ELINELEN; the
// format chosen becomes EFORMAT).  When the chosen file exists, USR_QUERYREPLACE:
// anything but Yes is Cancel.
std::optional<ChosenFile> USR_QUERYSAVEFILE(platform::Window owner);
std::optional<ExportTarget> USR_QUERYEXPORTFILE(platform::Window owner);

}  // namespace kudra
