// The windowing layer's clipboard: plain text with CR LF line ends.
#pragma once

#include <optional>
#include <string>

namespace kudra::platform {

// Puts the text on the clipboard; every line end (LF, CR or CR LF) becomes CR LF.
// Used by Cut and Copy.
// Used by: the clipboard commands' Copy and Cut; the block list window's Cut and Copy.
// false when there is no display or the clipboard did not take the text.
bool set_clipboard_text(const std::string& text);
// While set, every put fails as on a clipboard that will not take data (the failure
// paths' tests).
void set_clipboard_refusing(bool refusing);
// The clipboard's text with CR LF line ends, nullopt when it holds no text.  Used by Paste.
// Used by: the clipboard commands' Paste.
std::optional<std::string> get_clipboard_text();
// Whether the clipboard holds text (the Paste item's enabling).
// Used by: get_clipboard_text; the Paste item's enabling in the alignment and schematic windows.
bool clipboard_has_text();

}  // namespace kudra::platform
