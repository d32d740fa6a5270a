/*
 * Chooses, creates and measures GDI fonts, taking a family from the design only when enumeration
 * finds it installed.
 */
#include "app/win32/fonts.h"

#include "engine/platform/windows_text.h"

namespace mirelund {

bool Installed(const std::wstring& family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 units; the zeroed structure supplies the terminator.
  family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        // One match is enough, and 0 ends the enumeration.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

HFONT DesignedFont(const FontDesign& design, int dpi, bool fixed) {
  const std::string_view chosen = ChosenFamily(design, [](std::string_view family) { return Installed(Wide(family)); });
  // With none installed, the font mapper picks one by pitch and family.
  const std::wstring face = Wide(chosen.empty() ? design.family : chosen);
  return CreateFontW(Scale(design.height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     static_cast<DWORD>(fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS), face.c_str());
}

SIZE TextExtent(HWND hwnd, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ before = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The previous font goes back in before the release, so the caller's font is no longer selected
  // anywhere and can be deleted.
  SelectObject(dc, before);
  ReleaseDC(hwnd, dc);
  return extent;
}

}  // namespace mirelund
