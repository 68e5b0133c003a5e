// The workbench's resources as tables: the three menus, the accelerator table "KUDRA" and
// the icons (PNG files of resources/icons/, built into the program); the dialog templates
// are the tables of resources/dialogs.cpp.
//
// The menus: "KUDRA" is the frame's own menu (File, Edit, Window, Alignment); "DRWWND"
// adds the Shade popup for the alignment and schematic windows; "BLKWND" adds the Sort
// popup for the block list window.  Texts are exact; "\t" separates the shortcut shown at
// the right.
#include "resources/resources.h"

#include "platform/qt/gdi.h"
#include "platform/qt/menu.h"
#include "platform/qt/window.h"
#include "resources/dialogs.h"
#include "resources/embedded.h"
#include "resources/ids.h"

namespace kudra {

namespace {

using platform::AcceleratorEntry;
using platform::MenuItemTemplate;
using platform::PopupTemplate;

const MenuItemTemplate kSeparator{"", 0};

PopupTemplate file_popup(const char* title) {
    return {title,
            {{"New", IDM_NEW},
             {"Open...", IDM_OPEN},
             {"Merge...", IDM_MERGE},
             {"Save", IDM_SAVE},
             {"Save As...", IDM_SAVEAS},
             {"Export...", IDM_EXPORT},
             kSeparator,
             {"Set Title...", IDM_SETTITLE},
             {"Print...", IDM_PRINT},
             {"Printer setup...", IDM_PRINTSETUP},
             kSeparator,
             {"Exit", IDM_EXIT},
             {"About KUDRA...", IDM_ABOUT}}};
}

PopupTemplate edit_popup(const char* title) {
    return {title,
            {{"Cut \tShift+Del", IDM_CUT},
             {"Copy \tCtrl+Ins", IDM_COPY},
             {"Paste \tShift+Ins", IDM_PASTE},
             {"Clear \tDel", IDM_CLEAR}}};
}

PopupTemplate window_popup() {
    return {"Window",
            {{"Cascade", IDM_CASCADE}, {"Tile", IDM_TILE}, {"Arrange icons", IDM_ARRANGE}}};
}

PopupTemplate alignment_popup(const char* title) {
    return {title,
            {{"Search for Blocks... \t^S", IDM_SEARCH},
             {"Define Block... \t^B", IDM_USERBLOCK},
             kSeparator,
             {"Link \t^L", IDM_LINK},
             {"Unlink \t^U", IDM_UNLINK},
             {"Compress \t^C", IDM_COMPRESS}}};
}

PopupTemplate shade_popup() {
    return {"Shade",
            {{"None", IDM_SHADE_NONE},
             kSeparator,
             {"By Pair-score", IDM_SHADE_PAIR},
             {"By Mean-score", IDM_SHADE_MEAN},
             {"By Links", IDM_SHADE_LINKS}}};
}

PopupTemplate sort_popup() {
    return {"Sort",
            {{"By name", IDM_SORT_NAME},
             {"By number", IDM_SORT_NUMBER},
             {"By length", IDM_SORT_LENGTH},
             {"By position", IDM_SORT_POSITION},
             {"By SP-score", IDM_SORT_SPSCORE},
             {"By MP-score", IDM_SORT_MPSCORE},
             kSeparator,
             {"Ascending", IDM_SORT_ASCENDING},
             {"Descending", IDM_SORT_DESCENDING}}};
}

void register_menus() {
    platform::register_menu_template({"KUDRA",
                                      {file_popup("&File"), edit_popup("&Edit"), window_popup(),
                                       alignment_popup("&Alignment")}});
    platform::register_menu_template({"DRWWND",
                                      {file_popup("File"), edit_popup("Edit"), window_popup(),
                                       alignment_popup("Alignment"), shade_popup()}});
    platform::register_menu_template({"BLKWND",
                                      {file_popup("File"), edit_popup("Edit"), window_popup(),
                                       alignment_popup("Alignment"), sort_popup()}});
}

void register_accelerators() {
    using platform::ACC_CONTROL;
    using platform::ACC_SHIFT;
    using platform::ACC_VIRTKEY;
    // The first four are keys with their shift state; the last five match the control
    // character typed, so Ctrl+C is Compress and Copy is Ctrl+Insert.
    platform::register_accelerator_template(
        {"KUDRA",
         {AcceleratorEntry{platform::VK_DELETE, ACC_VIRTKEY | ACC_SHIFT, IDM_CUT},
          AcceleratorEntry{platform::VK_INSERT, ACC_VIRTKEY | ACC_CONTROL, IDM_COPY},
          AcceleratorEntry{platform::VK_INSERT, ACC_VIRTKEY | ACC_SHIFT, IDM_PASTE},
          AcceleratorEntry{platform::VK_DELETE, ACC_VIRTKEY, IDM_CLEAR},
          AcceleratorEntry{19, 0, IDM_SEARCH}, AcceleratorEntry{2, 0, IDM_USERBLOCK},
          AcceleratorEntry{12, 0, IDM_LINK}, AcceleratorEntry{21, 0, IDM_UNLINK},
          AcceleratorEntry{3, 0, IDM_COMPRESS}}});
}

}  // namespace

int register_resources() {
    register_menus();
    register_accelerators();
    register_dialogs();
    int ok = 1;
    for (int i = 0; i < icon_files_count; ++i)
        if (!platform::register_icon(icon_files[i].name, icon_files[i].data, icon_files[i].size))
            ok = 0;
    return ok;
}

}  // namespace kudra
