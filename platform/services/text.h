// Small text helpers the layers share.
#pragma once

#include <cctype>
#include <string>

namespace kudra::platform {

// The text with its ASCII letters in lower case (other bytes as they are): the form names,
// keys and file extensions are compared in, whatever case they were written in.
inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace kudra::platform
