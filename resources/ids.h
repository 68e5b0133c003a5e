// Command ids of the menus and accelerators, shared by the resources and the windows that
// handle the commands.
#pragma once

namespace kudra {

enum CommandId : int {
    IDM_NEW = 100,
    IDM_OPEN = 101,
    IDM_MERGE = 102,
    IDM_SAVE = 103,
    IDM_SAVEAS = 104,
    IDM_EXPORT = 106,
    IDM_SETTITLE = 107,
    IDM_PRINT = 108,
    IDM_PRINTSETUP = 109,
    IDM_EXIT = 113,
    IDM_ABOUT = 114,
    IDM_CUT = 120,
    IDM_COPY = 121,
    IDM_PASTE = 122,
    IDM_CLEAR = 123,
    IDM_CASCADE = 130,
    IDM_TILE = 131,
    IDM_ARRANGE = 132,
    IDM_SHADE_NONE = 146,
    IDM_SHADE_PAIR = 147,
    IDM_SHADE_MEAN = 148,
    IDM_SHADE_LINKS = 149,
    IDM_SEARCH = 160,
    IDM_USERBLOCK = 162,
    IDM_LINK = 164,
    IDM_UNLINK = 165,
    IDM_COMPRESS = 166,
    IDM_SORT_NAME = 170,
    IDM_SORT_NUMBER = 171,
    IDM_SORT_POSITION = 172,
    IDM_SORT_LENGTH = 173,
    IDM_SORT_SPSCORE = 174,
    IDM_SORT_MPSCORE = 175,
    IDM_SORT_ASCENDING = 180,
    IDM_SORT_DESCENDING = 181,
    IDM_FIRSTCHILD = 200,  // the first entry of the window list
};

// Positions of the popups in the menu bars "KUDRA", "DRWWND" and "BLKWND" (0-based); the
// fifth popup is Shade in "DRWWND" and Sort in "BLKWND".
enum MenuPosition : int {
    MENUPOS_FILE = 0,
    MENUPOS_EDIT = 1,
    MENUPOS_WINDOW = 2,
    MENUPOS_ALIGNMENT = 3,
    MENUPOS_SHADE = 4,
    MENUPOS_SORT = 4,
};

}  // namespace kudra
