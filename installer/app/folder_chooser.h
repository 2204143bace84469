// The custom folder chooser: the system's folder browser.
#pragma once

#include <windows.h>

#include <string>

namespace quivera {

// Shows the folder browser owned by the window, starting at the initial folder (UTF-8, any
// separators). Returns the chosen folder in normal form (see NormalizePath), or an empty
// string when the user cancels or picks something that is not a file-system folder.
std::string ChooseFolder(HWND owner, const std::string& initial);

}  // namespace quivera
