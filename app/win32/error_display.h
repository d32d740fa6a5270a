#ifndef MIRELUND_APP_WIN32_ERROR_DISPLAY_H_
#define MIRELUND_APP_WIN32_ERROR_DISPLAY_H_

#include <windows.h>

#include <string>

namespace mirelund {

// The error box's title for this program, from its executable's name.
std::wstring ApplicationTitle();

// Shows text (UTF-8) in a modal error box owned by owner; returns once it is closed.
void ShowError(HWND owner, const std::string& text);

}  // namespace mirelund

#endif  // MIRELUND_APP_WIN32_ERROR_DISPLAY_H_
