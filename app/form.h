#ifndef MIRELUND_APP_FORM_H_
#define MIRELUND_APP_FORM_H_

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace mirelund {

// A rectangle in client pixels: left, top, width, height.
struct Rect {
  int left;
  int top;
  int width;
  int height;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A width and height in pixels.
struct Size {
  int width;
  int height;
  friend bool operator==(const Size&, const Size&) = default;
};

// What a control of the main window is.
enum class ControlKind { kLabel, kTextBox, kPushButton, kCountBox, kLog };

// The client-area edges a control keeps its distance to when the window is resized.
enum Anchor : unsigned { kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8 };

// The controls of the main window, in the order of the design table.
enum class Control { lblFolder, txtFolder, btnFolder, speNumberOfPlayers, btnGenerate, memoLog };

// One row of the design table; positions and sizes at 96 pixels per inch.
struct ControlDesign {
  Control id;
  std::string_view name;
  ControlKind kind;
  Rect bounds;
  unsigned anchors;
  int tab_order;  // -1: not reached by Tab
  std::string_view caption;
  std::string_view accessible_name;  // empty: named by its caption or by the label before it
};

// A font: family, height at 96 per inch (negative: characters', positive: cell's), stand-ins in order.
struct FontDesign {
  std::string_view family;
  int height;
  std::array<std::string_view, 3> stand_ins;
};

// The window's caption, also on its taskbar button.
inline constexpr std::string_view kFormCaption = "Mirelund";

// The client area's size at 96 pixels per inch.
inline constexpr Size kClientSize{672, 760};

// The pixels per inch that the design's positions, sizes and font heights are given at.
inline constexpr int kDesignDpi = 96;

// The folder field's initial text.
inline constexpr std::string_view kDefaultFolder =
    "P:\\Tarnwell\\Software\\Orvanta_Generation2\\3rd Party Drivers\\RTI v2.0\\Music Server\\Source\\Configuration";

// The font of every control but the log.
inline constexpr FontDesign kFormFont{"Tahoma", -11, {"Liberation Sans", "Arial", "DejaVu Sans"}};

// The log's font.
inline constexpr FontDesign kLogFont{"Courier Prime", 11, {"Courier New", "Liberation Mono", "DejaVu Sans Mono"}};

// The design table: all six controls, in the order of the Control enumeration.
std::span<const ControlDesign> Controls();

// The row of one control.
const ControlDesign& Design(Control id);

// The controls reached by Tab, in tab order.
std::array<Control, 5> TabOrder();

// length scaled from the design's 96 pixels per inch to dpi, rounded to the nearest pixel.
int Scale(int length, int dpi);

// Where a control goes in a client area of client pixels at dpi, by its anchors.
Rect Place(const ControlDesign& control, Size client, int dpi);

// The designed family, or its first stand-in that installed() knows; empty when none is installed,
// so that the system's own font of that kind stands in.
std::string_view ChosenFamily(const FontDesign& design, const std::function<bool(std::string_view family)>& installed);

// A label's place grown, never shrunk, to its caption's extent in the font it got: a stand-in wider
// or taller than the designed font would otherwise cut the caption.
Rect FittedToCaption(Rect placed, Size caption);

// What the window shows while a run waits for another run in folder.
std::string FolderWaitText(std::string_view folder);

// What the window shows while a step waits for the file at path, which another program holds.
std::string FileWaitText(std::string_view path);

// The text a paste leaves in a single-line field: up to the pasted text's first line break.
std::u16string_view FirstLine(std::u16string_view pasted);

}  // namespace mirelund

#endif  // MIRELUND_APP_FORM_H_
