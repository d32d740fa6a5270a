#ifndef MIRELUND_APP_WIN32_FONTS_H_
#define MIRELUND_APP_WIN32_FONTS_H_

#include <windows.h>

#include <string>

#include "app/form.h"

namespace mirelund {

// True when a font family of that name is installed.
bool Installed(const std::wstring& family);

// The designed font, or its first installed stand-in, scaled to dpi; its height keeps the design's
// sign (negative: characters', positive: cell's). The caller deletes it.
HFONT DesignedFont(const FontDesign& design, int dpi, bool fixed);

// The size text takes in font, drawn in hwnd.
SIZE TextExtent(HWND hwnd, HFONT font, const std::wstring& text);

}  // namespace mirelund

#endif  // MIRELUND_APP_WIN32_FONTS_H_
