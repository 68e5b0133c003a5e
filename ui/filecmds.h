// The File menu's commands: New, Open, Merge, Save, Save As, Export and the Exit check,
// with the workspace's file name state and clearing the workspace.
//
//   name state       SZFILENAME, SZPATHNAME, NEXPLINELEN
//   commands         CMD_NEW, CMD_OPEN, CMD_SAVE, CMD_SAVEAS, CMD_EXPORT, CMD_EXIT
//   set-up           filecmds_setup installs them for their menu items
//
// Every command takes the owner window of its messages and returns nonzero when it was
// carried out.  A modified workspace is offered for saving before New and Open replace it.
//
// SZFILENAME is the current workspace file's name without its directory and SZPATHNAME
// its full path; both are empty while the workspace is untitled.  NEXPLINELEN is the line
// length of the text export.
#pragma once

#include <string>

#include "platform/qt/window.h"

namespace kudra {

extern std::string SZFILENAME;
extern std::string SZPATHNAME;
extern int NEXPLINELEN;  // initially 60

// Empties the workspace: every row's range cleared, the alignment reset (all sequences and
// blocks disposed of), the block list rebuilt, no title, no file name, FSCALE 1.0; then
// the title-changed and drawing-changed notifications.
void CLEARWORKSPACE();
// Whether the program may end: 1 when the workspace is not modified; otherwise the answer
// to "Save changes to '%s' ?": Cancel 0, No 1, Yes the result of saving (the Save
// command's operation; 0 while there is none).
int CMD_EXIT(platform::Window owner);
// File > New: offers to save a modified workspace (Cancel: 0; Yes: the save's result,
// the workspace stays); then clears it.
int CMD_NEW(platform::Window owner);
// File > Open (merge 0) and File > Merge (merge 1): Open offers to save a modified
// workspace as New does, picks a file and reads it (READFILE).  A workspace file read
// becomes the current file.  Merge takes FASTA files only; Open refuses, while sequences
// are loaded, a score file whose symbol set differs from the matrix in force (the loaded
// sequences are coded in its symbols).  A refused or failed read shows why and
// " Unable to Open file %s"; on success " File %s Opened".
int CMD_OPEN(platform::Window owner, int merge);
// File > Save: writes the workspace to SZPATHNAME (WRITEFILE, with the hourglass cursor);
// " File Saved" on success; on failure the error's text for SZFILENAME and " Unable to
// Save file" (the old file and the modified flag stay).  Save As while the workspace has
// no file name, or while its file exists and is no workspace file (a FASTA file the
// workbench was started with is never written over).
int CMD_SAVE(platform::Window owner);
// File > Save As: picks a name (asking before replacing a file) and writes the workspace
// there, which then takes that name; " File %s Saved", or the error and " Unable to Save
// file '%s'" (the old name stays).
int CMD_SAVEAS(platform::Window owner);
// File > Export: picks a file name, a format (text, aligned FASTA, Stockholm, Clustal)
// and for text a line length, and writes the alignment so (files/alnfmt.h); " Exported to
// file %s as %s" with the format's caption ("text", "aligned FASTA", ...), or the error and
// " Unable to Export file '%s'".  The workspace's name does not change.
int CMD_EXPORT(platform::Window owner);
// Installs the file commands that exist for their menu items.
void filecmds_setup();

}  // namespace kudra
