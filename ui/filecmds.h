// The workspace's file name state and the file commands' operations the frame needs from
// the start: clearing the workspace, Save and the Exit check.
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
// File > Save: writes the workspace to SZPATHNAME (WRITEFILE, with the hourglass cursor);
// " File Saved" on success; on failure the error's text for SZFILENAME and " Unable to
// Save file".  The write's result; 0 while the workspace has no file name (Save As does
// not exist yet).
int CMD_SAVE(platform::Window owner);
// Installs the file commands that exist for their menu items.
void filecmds_setup();

}  // namespace kudra
