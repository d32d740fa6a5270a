/*
 * Describes the main window as a table of controls and computes their places from it, without any
 * toolkit types. Place scales a row to the current pixel density and then applies its anchors to
 * the actual client size. The remaining functions choose a font family, fit a label to its caption
 * and prepare texts for the window.
 */
#include "app/form.h"

#include <algorithm>
#include <cstdint>

namespace mirelund {

namespace {

constexpr unsigned kLeftTop = kAnchorLeft | kAnchorTop;

// Rows must follow the Control enumeration, because Design uses the enumerator as the index. The
// tab orders from 0 up must be distinct and without gaps, because TabOrder uses them as positions;
// the log has 3 and Generate 4, so their order differs from the table's.
constexpr ControlDesign kControls[] = {
    {Control::lblFolder, "lblFolder", ControlKind::kLabel, {24, 21, 162, 13}, kLeftTop, -1,
     "Template (and destination) Folder", ""},
    {Control::txtFolder, "txtFolder", ControlKind::kTextBox, {24, 40, 601, 21}, kLeftTop | kAnchorRight, 0, "", ""},
    {Control::btnFolder, "btnFolder", ControlKind::kPushButton, {624, 38, 25, 25}, kAnchorTop | kAnchorRight, 1,
     "...", ""},
    {Control::speNumberOfPlayers, "speNumberOfPlayers", ControlKind::kCountBox, {24, 67, 50, 22}, kLeftTop, 2, "",
     "Number of players"},
    {Control::btnGenerate, "btnGenerate", ControlKind::kPushButton, {80, 67, 75, 25}, kLeftTop, 4, "Generate", ""},
    {Control::memoLog, "memoLog", ControlKind::kLog, {24, 104, 625, 633}, kLeftTop | kAnchorRight | kAnchorBottom, 3,
     "", "Log"},
};

struct Span {
  int start;
  int length;
};

// The design values are scaled here, while size is already in real pixels. For the log's width at
// 144 dpi, 24 becomes 36 and the far distance is 1008 - 974 = 34, so a client width of 1008 leaves
// 938.
Span PlaceAxis(bool near, bool far, int start, int length, int design_size, int size, int dpi) {
  const int scaled_start = Scale(start, dpi);
  const int scaled_length = Scale(length, dpi);
  // Scales the far edge as one position, so controls that end at the same design position stay
  // aligned. Rounding start and length separately can differ: at 120 dpi 67 and 22 give 84 + 28 =
  // 112, but 89 gives 111.
  const int far_distance = Scale(design_size, dpi) - Scale(start + length, dpi);
  if (near && far) return {scaled_start, std::max(0, size - far_distance - scaled_start)};
  if (far) return {size - far_distance - scaled_length, scaled_length};
  return {scaled_start, scaled_length};
}

}  // namespace

std::span<const ControlDesign> Controls() { return kControls; }

// The index is not checked, so id must be one of the enumerators.
const ControlDesign& Design(Control id) { return kControls[static_cast<int>(id)]; }

std::array<Control, 5> TabOrder() {
  std::array<Control, 5> order{};
  for (const ControlDesign& c : kControls) {
    // Skips the label's -1, which would be no valid index; the other five rows fill the array.
    if (c.tab_order >= 0) order[static_cast<std::size_t>(c.tab_order)] = c.id;
  }
  return order;
}

int Scale(int length, int dpi) {
  const std::int64_t scaled = static_cast<std::int64_t>(length) * dpi;
  const std::int64_t half = kDesignDpi / 2;
  // Integer division drops the fraction, so half the divisor is added first: 25 at 144 dpi is
  // (3600 + 48) / 96 = 38. Negative lengths are rounded by magnitude, which makes -25 give -38 and
  // not -37.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi : -((-scaled + half) / kDesignDpi));
}

Rect Place(const ControlDesign& control, Size client, int dpi) {
  const Rect& b = control.bounds;
  const Span x = PlaceAxis(control.anchors & kAnchorLeft, control.anchors & kAnchorRight, b.left, b.width,
                           kClientSize.width, client.width, dpi);
  const Span y = PlaceAxis(control.anchors & kAnchorTop, control.anchors & kAnchorBottom, b.top, b.height,
                           kClientSize.height, client.height, dpi);
  return {x.start, y.start, x.length, y.length};
}

std::string_view ChosenFamily(const FontDesign& design, const std::function<bool(std::string_view family)>& installed) {
  // Asks for the designed family first and stops at the first name that installed accepts.
  if (installed(design.family)) return design.family;
  for (std::string_view stand_in : design.stand_ins) {
    if (installed(stand_in)) return stand_in;
  }
  return {};
}

// Only the size grows; the left and top edges stay where Place put them.
Rect FittedToCaption(Rect placed, Size caption) {
  placed.width = std::max(placed.width, caption.width);
  placed.height = std::max(placed.height, caption.height);
  return placed;
}

std::string FolderWaitText(std::string_view folder) {
  return "Waiting for another run in " + std::string(folder);
}

std::string FileWaitText(std::string_view path) {
  return "Waiting for " + std::string(path) + ", held by another program";
}

// Without a line break the search gives npos and the whole text is kept; a leading break leaves it
// empty. The result points into pasted, so it is valid only as long as that text is.
std::u16string_view FirstLine(std::u16string_view pasted) { return pasted.substr(0, pasted.find_first_of(u"\r\n")); }

}  // namespace mirelund
