// The windowing layer's file chooser: a file dialog of the widget kind (it runs the same
// on every display, offscreen included) with the caller's file types, default extension,
// button text and, for an export, a line-length field.
//
//   FileDialogRequest   what the caller asks: open or save, caption, types, extension
//   run_file_dialog     runs it modally over the owner; the chosen path or nothing
//   set_file_dialog_hook  answers in place of the dialog (tests)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/window.h"

namespace kudra::platform {

// One entry of the dialog's type list: its label and its patterns ("*.kdr *.KDR"); the
// default extension while it is the chosen type ("" the request's); whether the
// line-length field applies to it (the field is grayed, and not checked on OK, while a
// type it does not apply to is chosen).
struct FileType {
    FileType() = default;
    FileType(std::string label_, std::string patterns_, std::string extension_ = {},
             bool line_length_ = true)
        : label(std::move(label_)),
          patterns(std::move(patterns_)),
          extension(std::move(extension_)),
          line_length(line_length_) {}

    std::string label;
    std::string patterns;
    std::string extension;
    bool line_length = true;
};

struct FileDialogRequest {
    bool save = false;              // a name to write (otherwise an existing file to read)
    std::string caption;            // the window title
    std::string accept_text;        // the OK button's text ("" leaves the dialog's own)
    std::string directory;          // where it starts ("" the current directory)
    std::vector<FileType> types;    // the types offered, in order (at least one)
    std::string types_label;        // the label of the type list ("" leaves the dialog's own)
    int selected_type = 0;          // index into types
    std::string default_extension;  // ".KDR": appended to a name whose last part has no '.'
                                    // (the chosen type's own extension, when it has one)
    // The line-length field (shown when line_length_label is not empty): its starting
    // text, and the check OK makes; OK with a value the check refuses beeps and leaves
    // the dialog open.
    std::string line_length_label;
    std::string line_length_text;
    std::function<bool(const std::string&)> line_length_ok;
};

struct FileDialogResult {
    std::string path;              // the full path chosen, default extension applied
    int selected_type = 0;         // the type in force when OK was pressed
    std::string line_length_text;  // the field's text at OK (also when grayed)
};

// Runs the dialog modally over the owner.  A save dialog gives any name whose directory
// exists (the caller asks before replacing a file); an open dialog gives a file that
// exists, as typed or with the default extension.  nothing on Cancel.  The modal hook
// (set_modal_hook) runs once the dialog is shown, with Window::none, as for a message box.
std::optional<FileDialogResult> run_file_dialog(Window owner, const FileDialogRequest& request);

// Answers every run_file_dialog in place of the dialog while set (an empty function
// restores the dialog).
void set_file_dialog_hook(
    std::function<std::optional<FileDialogResult>(const FileDialogRequest&)> hook);

// The path with the default extension appended when its last component has no '.'.
std::string with_default_extension(const std::string& path, const std::string& extension);

}  // namespace kudra::platform
