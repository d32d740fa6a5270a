/*
 * Drives the real main window, and in one test the built program, with messages and key input,
 * then compares what they show and write with expected tables and direct engine runs. The fixture
 * makes a new window for each test, and Pump takes the place of the program's message loop, so
 * posted input acts only once it runs. A click on Generate returns only when the run is over, so
 * tests that must act during it first set a thread timer, whose callback finds its data through a
 * static or global pointer.
 */
#include "app/win32/Frm_MainVCL.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/count_box.h"
#include "app/form.h"
#include "app/testing/window_cases.h"
#include "blocks/outputs.h"
#include "engine/errors.h"
#include "engine/platform/file_system.h"
#include "engine/platform/windows_text.h"
#include "engine/testing/os_faults.h"
#include "engine/testing/test_support.h"

using mirelund::Narrow;
using mirelund::Wide;

namespace {

using mirelund::Control;
using mirelund::testing::CountBoxAction;

// Counts calls through the beep hook. SetUp zeroes it, and tests that check beeps case by case
// zero it again after each case.
int beeps = 0;
void CountBeep() { ++beeps; }

std::string Text(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

void SetText(HWND hwnd, const std::string& text) { SetWindowTextW(hwnd, Wide(text).c_str()); }

// Splits at each "\r\n": "a\r\n\r\nb" gives "a", "" and "b", and a trailing break gives a last
// empty line. Empty text gives no lines at all, not one empty line.
std::vector<std::string> Lines(HWND memo) {
  const std::string text = Text(memo);
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// Gets the expected log by running the engine without the window. It is a real run on the real
// file system, so it also writes the outputs in folder.
std::vector<std::string> EngineLines(const std::string& folder, int players) {
  mirelund::testing::RecordingLog log;
  mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), log};
  mirelund::GenerateOutputs(ctx, folder, [players] { return players; });
  return log.lines;
}

mirelund::Rect ClientRect(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // A RECT is laid out as two POINTs, so one call maps both corners from the screen to the
  // parent's client area, the coordinates in which controls are placed.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

mirelund::Size ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  return {r.right, r.bottom};
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  // A control using the system font answers null; GetObjectW then fails and the zeroed structure
  // is returned.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// The face read back from a font is the one it was created with, so this checks the family that
// was asked for, not what the font mapper drew with.
bool IsDesignedOrStandIn(const mirelund::FontDesign& design, const std::string& face) {
  if (face == design.family) return true;
  for (std::string_view stand_in : design.stand_ins) {
    if (face == stand_in) return true;
  }
  return false;
}

// A template for each of the six outputs, small but with every marker.
void WriteTemplates(const mirelund::testing::TempDir& dir) {
  using mirelund::testing::WriteBytes;
  WriteBytes(dir / "Template_0_DeviceDescription_QV.xml",
             "<device>\r\n  <players>%PLAYER_COUNT%</players>\r\n</device>\r\n");
  // This template differs from the others on purpose of coverage: its line ends in a bare line
  // feed and the marker appears in two letter cases.
  WriteBytes(dir / "Template_0_DeviceDescription_RTI.xml", "%PLAYER_COUNT% and %player_count%\n");
  WriteBytes(dir / "Template_1_ConfigSettings.xml", "<settings>\r\n<INSERT_PLAYER_LIST/>\r\n</settings>\r\n");
  WriteBytes(dir / "Template_2_SystemFunctions.xml",
             "<a>\r\n<INSERT_PLAYER_LIST_WITH_SELECTED/>\r\n<INSERT_PLAYER_LIST/>\r\n</a>\r\n");
  WriteBytes(
      dir / "Template_3_SystemVariables.xml",
      "<v>\r\n<INSERT_PLAYER_VARIABLES/>\r\n<INSERT_SYNC_PLAYER_LIST/>\r\n<INSERT_SELECTED_PLAYER_LIST/>\r\n</v>\r\n");
  WriteBytes(dir / "Template_4_SystemEvents.xml", "<e>\r\n<INSERT_PLAYER_CATEGORY/>\r\n</e>\r\n");
}

// Each name is its template's without the "Template_" prefix: Template_1_ConfigSettings.xml yields
// 1_ConfigSettings.xml.
constexpr const char* kOutputs[] = {"0_DeviceDescription_QV.xml", "0_DeviceDescription_RTI.xml", "1_ConfigSettings.xml",
                                    "2_SystemFunctions.xml",      "3_SystemVariables.xml",       "4_SystemEvents.xml"};

// What the error box showed while it was open.
struct SeenBox {
  // Set by CloseBox once it has found the box; false after the click means that none was seen.
  bool shown = false;
  std::string title;
  std::string text;
  HWND owner = nullptr;
  // Starts true, so a box that was never examined cannot pass for one that disabled its owner.
  bool owner_enabled = true;
  bool has_ok = false;
  LONG style = 0;
  // The log as it stood while the box was open, which shows whether lines logged before the error
  // had already reached the view.
  std::vector<std::string> log;
};

class Win32WindowTest : public ::testing::Test {
 protected:
  // Once for the suite is enough, because the hook belongs to the process and not to a window.
  static void SetUpTestSuite() { mirelund::SetBeepFunction(&CountBeep); }

  void SetUp() override {
    form_ = std::make_unique<TfrmMain>(GetModuleHandleW(nullptr));
    ShowWindow(form_->Handle(), SW_SHOWNORMAL);
    // Focus tests need an active window, so it is brought to the front and its activation messages
    // are handled before the test body starts.
    SetForegroundWindow(form_->Handle());
    Pump();
    beeps = 0;
  }

  void TearDown() override {
    form_.reset();
    // Drains what the destroyed window left in the queue so that the next test starts without it;
    // form_ is null here, which Pump allows for.
    Pump();
  }

  // Handles every message waiting, as the program's message loop does, until none has come for a while.
  void Pump() {
    auto idle_since = std::chrono::steady_clock::now();
    // Each message restarts the 30 milliseconds, so messages caused by others are handled too. A
    // timer with a shorter period keeps the loop going until it is killed.
    while (std::chrono::steady_clock::now() - idle_since < std::chrono::milliseconds(30)) {
      MSG msg{};
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idle_since = std::chrono::steady_clock::now();
      // Dropped, so that a quit message from a closed window does not end a loop in the test
      // process.
      if (msg.message == WM_QUIT) continue;
      // The form looks first, as in the program; a Tab it uses up must not be translated into a
      // character for the control.
      if (form_ != nullptr && form_->IsFormMessage(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // A key pressed and released over hwnd, with the given modifier held: a chord goes through the
  // system's input queue to the focused control.
  void Key(HWND hwnd, WPARAM vk, WPARAM modifier = 0, bool extended = false) {
    // Posted messages do not change the key state that GetKeyState reports, so a held Shift has to
    // be real input.
    if (modifier != 0) {
      INPUT keys[4] = {};
      // Modifier down, key down, key up, modifier up: entries 2 and 3 get the key-up flag below.
      const WORD codes[4] = {static_cast<WORD>(modifier), static_cast<WORD>(vk), static_cast<WORD>(vk),
                             static_cast<WORD>(modifier)};
      for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
      }
      // A failed ASSERT returns from this helper only; the calling test carries on.
      ASSERT_EQ(GetFocus(), hwnd);
      ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
      Pump();
      return;
    }
    // A key message's lParam has the repeat count in its low word and the scan code from bit 16:
    // Tab, with scan code 0x0F, gives 0x000F0001.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
    // Bit 24 tells the keypad's Enter from the main one, and the separate arrow and Home keys from
    // those on the keypad.
    const LPARAM ext = extended ? (LPARAM{1} << 24) : 0;
    PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | scan | ext);
    Pump();
    // Bits 30 and 31 say that the key was down before and is now being released.
    PostMessageW(hwnd, WM_KEYUP, vk, 1 | scan | ext | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    Pump();
  }

  // Characters typed into hwnd, as the keyboard's translation delivers them.
  void Type(HWND hwnd, std::string_view text) {
    for (wchar_t c : Wide(text)) {
      // No WM_KEYDOWN goes before it, so this tests the character path alone; handlers of key
      // presses are not reached.
      PostMessageW(hwnd, WM_CHAR, c, 1);
      Pump();
    }
  }

  // text put on the clipboard and pasted into hwnd with Ctrl+V.
  void Paste(HWND hwnd, std::string_view text) {
    const std::wstring wide = Wide(text);
    ASSERT_TRUE(OpenClipboard(form_->Handle()));
    EmptyClipboard();
    // The clipboard needs movable memory, sized here with the terminator. Once SetClipboardData
    // has taken it, it belongs to the system and is not freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    PostMessageW(hwnd, WM_CHAR, 0x16, 1);  // what Ctrl+V types
    Pump();
  }

  // A click on one of the count box's arrow buttons.
  void ClickArrow(bool up) {
    RECT r{};
    GetClientRect(form_->speButtons, &r);
    // The up arrow fills the upper half and the down arrow the lower: in buttons 24 high the click
    // lands at 6 or at 18.
    const LPARAM at = MAKELPARAM(r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4);
    // The release follows at once, before holding the button could repeat the step.
    SendMessageW(form_->speButtons, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(form_->speButtons, WM_LBUTTONUP, 0, at);
    Pump();
  }

  // Empties the count box and enters text into it, typed or pasted.
  void Enter(const char* text, bool paste) {
    SetFocus(form_->speNumberOfPlayers);
    SendMessageW(form_->speNumberOfPlayers, EM_SETSEL, 0, -1);
    // TranslateMessage turns the key into a WM_CHAR, so the backspace has to pass the count box's
    // character filter like any typed text.
    Key(form_->speNumberOfPlayers, VK_BACK);
    ASSERT_EQ(Text(form_->speNumberOfPlayers), "");
    if (paste) {
      Paste(form_->speNumberOfPlayers, text);
    } else {
      Type(form_->speNumberOfPlayers, text);
    }
  }

  void Click(HWND button) {
    // Sent, not posted: it returns after the button's handler has finished, including any modal
    // loop that ran inside it.
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
  }

  // Clicks Generate; the error box that opens is noted in *seen and closed with OK.
  void ClickClosingTheBox(SeenBox* seen) {
    // A timer callback gets no user data, so the result and the form reach it through these
    // statics.
    current_seen_ = seen;
    current_form_ = form_.get();
    // The box runs its own message loop inside the click below, and that loop dispatches this
    // timer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Win32WindowTest::CloseBox);
    Click(form_->btnGenerate);
    KillTimer(nullptr, timer);
    current_seen_ = nullptr;
  }

  static void CALLBACK CloseBox(HWND, UINT, UINT_PTR timer, DWORD) {
    if (current_seen_ == nullptr || current_seen_->shown) return;
    // Message boxes share the dialog class, so the search goes by class and leaves the title free
    // to be checked.
    HWND box = FindWindowW(L"#32770", nullptr);
    if (box == nullptr || !IsWindowVisible(box)) return;
    // Killed before anything is read or clicked, so no later tick comes in while the box is being
    // handled.
    KillTimer(nullptr, timer);
    SeenBox& seen = *current_seen_;
    seen.shown = true;
    seen.title = Text(box);
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    seen.text = Narrow(text);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.owner_enabled = IsWindowEnabled(current_form_->Handle()) != FALSE;
    seen.style = GetWindowLongW(box, GWL_STYLE);
    seen.log = Lines(current_form_->memoLog);
    HWND ok = GetDlgItem(box, IDOK);
    seen.has_ok = ok != nullptr && Text(ok) == "OK";
    // Comes last, because the click closes the box that the lines above read from.
    SendMessageW(ok, BM_CLICK, 0, 0);
  }

  // Null outside ClickClosingTheBox, which makes a stray tick do nothing.
  static inline SeenBox* current_seen_ = nullptr;
  static inline TfrmMain* current_form_ = nullptr;
  std::unique_ptr<TfrmMain> form_;
};

TEST_F(Win32WindowTest, StartsAsDesigned) {
  TfrmMain& f = *form_;
  EXPECT_EQ(Text(f.Handle()), "Mirelund");
  const int dpi = f.Dpi();
  // Sizes are in design pixels at 96 per inch; at 120 the client area would be 840 by 950.
  EXPECT_EQ(ClientSize(f.Handle()), (mirelund::Size{mirelund::Scale(672, dpi), mirelund::Scale(760, dpi)}));
  const LONG style = GetWindowLongW(f.Handle(), GWL_STYLE);
  for (LONG bit : {WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_THICKFRAME, WS_CAPTION}) {
    // Compared with the bit pattern itself, since WS_CAPTION is two bits and a nonzero test would
    // pass with only one of them set.
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_FALSE(IsIconic(f.Handle()) || IsZoomed(f.Handle()));
  EXPECT_EQ(GetWindow(f.Handle(), GW_OWNER), nullptr);  // its own taskbar button
  // A window class may name a system colour, as its index plus one, in place of a brush handle.
  EXPECT_EQ(GetClassLongPtrW(f.Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_NE(SendMessageW(f.Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(f.Handle(), WM_GETICON, ICON_SMALL, 0), 0);

  EXPECT_EQ(Text(f.lblFolder), "Template (and destination) Folder");
  EXPECT_EQ(Text(f.txtFolder), mirelund::kDefaultFolder);
  EXPECT_EQ(Text(f.btnFolder), "...");
  EXPECT_EQ(Text(f.speNumberOfPlayers), "9");
  EXPECT_EQ(Text(f.btnGenerate), "Generate");
  EXPECT_EQ(Text(f.memoLog), "");

  const LONG log_style = GetWindowLongW(f.memoLog, GWL_STYLE);
  for (LONG bit : {ES_MULTILINE, ES_AUTOHSCROLL, ES_WANTRETURN, WS_HSCROLL, WS_VSCROLL}) {
    EXPECT_EQ(log_style & bit, bit) << std::hex << bit;
  }
  EXPECT_EQ(log_style & ES_READONLY, 0);
  // Far above an edit control's default limit of some thirty thousand characters, which a long log
  // could reach.
  EXPECT_GT(SendMessageW(f.memoLog, EM_GETLIMITTEXT, 0, 0), 100'000'000);
  for (HWND button : {f.btnFolder, f.btnGenerate}) {
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  }
  // With neither style the up-down control does not write to a buddy or take arrow keys itself;
  // CountBoxEdit handles both.
  EXPECT_EQ(GetWindowLongW(f.speButtons, GWL_STYLE) & (UDS_SETBUDDYINT | UDS_ARROWKEYS), 0);

  // Created in tab order, each a tab stop; the label just before the field it names.
  HWND child = GetWindow(f.Handle(), GW_CHILD);
  EXPECT_EQ(child, f.lblFolder);
  for (Control c : mirelund::TabOrder()) {
    // Siblings come in creation order as long as nothing changes their z-order, which is why moves
    // need SWP_NOZORDER.
    child = GetWindow(child, GW_HWNDNEXT);
    if (!mirelund::Design(c).accessible_name.empty()) {  // its hidden label
      EXPECT_EQ(Text(child), mirelund::Design(c).accessible_name);
      EXPECT_FALSE(IsWindowVisible(child));
      child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, f.Window(c)) << mirelund::Design(c).name;
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) << mirelund::Design(c).name;
    if (c == Control::speNumberOfPlayers) child = GetWindow(child, GW_HWNDNEXT);  // its arrow buttons
  }

  for (HWND control : {f.lblFolder, f.txtFolder, f.btnFolder, f.speNumberOfPlayers, f.btnGenerate}) {
    const LOGFONTW font = FontOf(control);
    EXPECT_EQ(font.lfHeight, mirelund::Scale(-11, dpi));
    EXPECT_TRUE(IsDesignedOrStandIn(mirelund::kFormFont, Narrow(font.lfFaceName))) << Narrow(font.lfFaceName);
  }
  // The face depends on the fonts installed, so the test's output records which one was taken.
  std::printf("form font: %s\n", Narrow(FontOf(f.txtFolder).lfFaceName).c_str());
  const LOGFONTW log_font = FontOf(f.memoLog);
  // The log font is designed by cell height, hence a positive 11 against the form font's -11.
  EXPECT_EQ(log_font.lfHeight, mirelund::Scale(11, dpi));
  const std::string face = Narrow(log_font.lfFaceName);
  EXPECT_TRUE(IsDesignedOrStandIn(mirelund::kLogFont, face)) << face;
  std::printf("log font: %s\n", face.c_str());
}

// Every control where its anchors put it: the design scaled to dpi, moved and stretched by how
// much the client area differs from the scaled design's.
void ExpectAnchoredLayout(const TfrmMain& f, int dpi) {
  const mirelund::Size client = ClientSize(f.Handle());
  // Measured from the scaled design and not from the previous size: a client 712 wide against a
  // design of 672 gives dw 40.
  const int dw = client.width - mirelund::Scale(mirelund::kClientSize.width, dpi);
  const int dh = client.height - mirelund::Scale(mirelund::kClientSize.height, dpi);
  for (const mirelund::testing::AnchorCase& e : mirelund::testing::kAnchorCases) {
    mirelund::Rect r = mirelund::testing::ExpectedPlace(e, {dw, dh}, dpi);
    mirelund::Rect placed = ClientRect(f.Window(e.id));
    // The table places the box as a whole, but Window returns only its edit field. The arrows must
    // touch the field, and their width is added back: 83 and 17 make 100.
    if (e.id == Control::speNumberOfPlayers) {
      const mirelund::Rect arrows = ClientRect(f.speButtons);
      EXPECT_EQ(arrows.left, placed.left + placed.width);
      EXPECT_EQ(arrows.top, placed.top);
      EXPECT_EQ(arrows.height, placed.height);
      placed.width += arrows.width;
    }
    if (e.id == Control::lblFolder) {  // a label grows to its caption's extent in the font it got
      // The larger value allows growth only; a label smaller than designed still fails the
      // comparison.
      r.width = std::max(r.width, placed.width);
      r.height = std::max(r.height, placed.height);
    }
    EXPECT_EQ(placed, r) << mirelund::Design(e.id).name << " " << dw << " " << dh << " at " << dpi;
  }
}

// The name a screen reader gives a control.
std::string AccessibleName(HWND control) {
  IAccessible* object = nullptr;
  // Goes through the accessibility interface, because an edit field's own window text is its
  // content and not its name.
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&object)))) {
    return "(no accessible object)";
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT result = object->get_accName(self, &name);
  // A missing name becomes a readable text, so a failed comparison shows what went wrong.
  std::string text = SUCCEEDED(result) && name != nullptr ? Narrow(name) : "(no name)";
  // SysFreeString ignores null, so the path without a name needs no check.
  SysFreeString(name);
  object->Release();
  return text;
}

TEST_F(Win32WindowTest, ControlsCarryAccessibleNames) {
  EXPECT_EQ(AccessibleName(form_->txtFolder), "Template (and destination) Folder");
  EXPECT_EQ(AccessibleName(form_->speNumberOfPlayers), "Number of players");
  EXPECT_EQ(AccessibleName(form_->memoLog), "Log");
  EXPECT_EQ(AccessibleName(form_->btnGenerate), "Generate");
}

TEST_F(Win32WindowTest, AnchoredEdgesFollowTheClientArea) {
  const int dpi = form_->Dpi();
  RECT frame{};
  GetWindowRect(form_->Handle(), &frame);
  for (const mirelund::Size& d : mirelund::testing::kResizes) {
    // Each size is added to the first frame, so the cases do not build on one another.
    SetWindowPos(form_->Handle(), nullptr, 0, 0, frame.right - frame.left + d.width,
                 frame.bottom - frame.top + d.height, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // If the window did not take the requested size, the layout check would test another case than
    // intended, so the test stops here.
    ASSERT_EQ(ClientSize(form_->Handle()),
              (mirelund::Size{mirelund::Scale(672, dpi) + d.width, mirelund::Scale(760, dpi) + d.height}));
    ExpectAnchoredLayout(*form_, dpi);
  }
}

TEST_F(Win32WindowTest, ScalesWhenMovedToAMonitorOfAnotherResolution) {
  // At 120 per inch the client area is 840 by 950. The next calls add the frame and move the
  // corner to 0,0, so that right and bottom are the full size.
  RECT frame{0, 0, mirelund::Scale(672, 120), mirelund::Scale(760, 120)};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(form_->Handle(), GWL_STYLE)), FALSE, 0, 120);
  OffsetRect(&frame, -frame.left, -frame.top);
  // Sent by hand with a suggested rectangle, as the system does on such a move, so the test needs
  // no second monitor.
  SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&frame));
  Pump();
  EXPECT_EQ(form_->Dpi(), 120);
  RECT now{};
  GetWindowRect(form_->Handle(), &now);
  EXPECT_EQ(now.right - now.left, frame.right);
  EXPECT_EQ(now.bottom - now.top, frame.bottom);
  ExpectAnchoredLayout(*form_, 120);
  // 11 * 120 / 96 is 13.75, which rounds to 14; the sign stays as designed.
  EXPECT_EQ(FontOf(form_->txtFolder).lfHeight, -14);
  EXPECT_EQ(FontOf(form_->memoLog).lfHeight, 14);
}

TEST_F(Win32WindowTest, FirstFocusIsTheWholeFolderText) {
  EXPECT_EQ(GetFocus(), form_->txtFolder);
  // A start of 1 is a wrong answer, so the check fails if the message does not fill the values in.
  DWORD start = 1, end = 0;
  SendMessageW(form_->txtFolder, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, static_cast<DWORD>(mirelund::kDefaultFolder.size()));
}

TEST_F(Win32WindowTest, TabFollowsTheTabOrder) {
  TfrmMain& f = *form_;
  // The stops that follow the folder field, ending with the field itself, so five presses come
  // full circle.
  const HWND order[] = {f.btnFolder, f.speNumberOfPlayers, f.memoLog, f.btnGenerate, f.txtFolder};
  for (HWND next : order) {
    Key(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  EXPECT_EQ(Text(f.memoLog), "");  // Tab moved on instead of typing into the log
  // The focus is on the last entry, the folder field, so going back begins at index 3 and ends on
  // the folder button.
  for (int i = 3; i >= 0; --i) {
    Key(GetFocus(), VK_TAB, VK_SHIFT);
    EXPECT_EQ(GetFocus(), order[i]) << i;
  }
  // From the folder button one Tab enters the count box, where the whole text "9" has to be
  // selected, from 0 to 1.
  Key(GetFocus(), VK_TAB);
  DWORD start = 1, end = 0;
  SendMessageW(f.speNumberOfPlayers, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(GetFocus(), f.speNumberOfPlayers);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 1u);
}

TEST_F(Win32WindowTest, EnterMakesANewLineInTheLog) {
  SetFocus(form_->memoLog);
  Type(form_->memoLog, "a");
  // Reaches the log as a character, because the form uses up Enter only on a push button.
  Key(form_->memoLog, VK_RETURN);
  Type(form_->memoLog, "b");
  EXPECT_EQ(Text(form_->memoLog), "a\r\nb");
}

TEST_F(Win32WindowTest, CountBoxRows) {
  for (const auto& c : mirelund::testing::kCountBoxCases) {
    SCOPED_TRACE(c.name);
    Enter(c.entry, c.paste);
    HWND box = form_->speNumberOfPlayers;
    switch (c.action) {
      case CountBoxAction::kNone:
        break;
      case CountBoxAction::kLeave:
        // The focus goes to another control of the same window, which the box treats as
        // FocusLoss::kToControl.
        Key(box, VK_TAB);
        EXPECT_NE(GetFocus(), box);
        break;
      case CountBoxAction::kDeactivate: {
        // A popup without an owner is not a child of the main window, so the box sees
        // FocusLoss::kWindowLeft and not a move to another control.
        HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                     nullptr, nullptr);
        SetForegroundWindow(other);
        SetActiveWindow(other);
        SetFocus(other);
        Pump();
        EXPECT_NE(GetFocus(), box);
        DestroyWindow(other);
        // Activating the main window again has to return the focus to the control that had it.
        SetForegroundWindow(form_->Handle());
        SetActiveWindow(form_->Handle());
        Pump();
        EXPECT_EQ(GetFocus(), box);
        break;
      }
      case CountBoxAction::kPopupMenu: {
        // The field's own menu opens and is closed again; it keeps the focus with the box.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
          KillTimer(nullptr, id);
          EndMenu();
        });
        SendMessageW(box, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), MAKELPARAM(30, 80));
        KillTimer(nullptr, timer);
        Pump();
        break;
      }
      case CountBoxAction::kEnter:
        Key(box, VK_RETURN);
        break;
      case CountBoxAction::kUp:
        Key(box, VK_UP, 0, true);
        break;
      case CountBoxAction::kDown:
        Key(box, VK_DOWN, 0, true);
        break;
      case CountBoxAction::kUpButton:
      case CountBoxAction::kDownButton:
        ClickArrow(c.action == CountBoxAction::kUpButton);
        break;
      case CountBoxAction::kHomeDelete:
        Key(box, VK_HOME, 0, true);
        Key(box, VK_DELETE, 0, true);
        break;
    }
    // Read before the focus moves on below, since leaving the box may rewrite its text.
    EXPECT_EQ(Text(box), c.shown);
    // Each char is widened to one char16_t, so the shown texts in the table must be ASCII.
    EXPECT_EQ(mirelund::CountValue(std::u16string(c.shown, c.shown + std::strlen(c.shown))), c.value);
    EXPECT_EQ(beeps, c.beeps);
    beeps = 0;
    SetFocus(form_->txtFolder);
    Pump();
  }
}

TEST_F(Win32WindowTest, OnlyArrowKeysAndButtonsStep) {
  HWND box = form_->speNumberOfPlayers;
  SetFocus(form_->txtFolder);
  // Sent straight to the box while the focus is elsewhere; it must neither step the count nor draw
  // the focus.
  SendMessageW(box, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(30, 80));
  Pump();
  EXPECT_EQ(Text(box), "9");
  EXPECT_EQ(GetFocus(), form_->txtFolder);
  SetFocus(box);
  Key(box, VK_PRIOR, 0, true);
  Key(box, VK_NEXT, 0, true);
  EXPECT_EQ(Text(box), "9");
  EXPECT_EQ(beeps, 0);
}

TEST_F(Win32WindowTest, AnArrowButtonTakesTheFocusAndHoldingItRepeats) {
  SetFocus(form_->txtFolder);
  // The count starts at 9, so a single click both takes the focus and gives 10.
  ClickArrow(true);
  EXPECT_EQ(GetFocus(), form_->speNumberOfPlayers);
  EXPECT_EQ(Text(form_->speNumberOfPlayers), "10");

  RECT r{};
  GetClientRect(form_->speButtons, &r);
  const LPARAM up = MAKELPARAM(r.right / 2, r.bottom / 4);
  SendMessageW(form_->speButtons, WM_LBUTTONDOWN, MK_LBUTTON, up);
  // The button stays down, and its repeats must bring the count from 10 to at least 13. The
  // deadline turns a missing repeat into a failed check instead of an endless wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until && std::stoi(Text(form_->speNumberOfPlayers)) < 13) {
    Pump();
  }
  SendMessageW(form_->speButtons, WM_LBUTTONUP, 0, up);
  Pump();
  EXPECT_GE(std::stoi(Text(form_->speNumberOfPlayers)), 13);
}

TEST_F(Win32WindowTest, GenerateStartsARunOnlyFromItself) {
  for (const auto& c : mirelund::testing::kGenerateKeyCases) {
    SCOPED_TRACE(c.name);
    // A marker: a run clears it from the log, while a key that starts no run leaves it there.
    SetText(form_->memoLog, "before");
    HWND target = form_->Window(c.focus);
    SetFocus(target);
    Pump();
    switch (c.key) {
      case mirelund::testing::Key::kEnter:
        Key(target, VK_RETURN);
        break;
      case mirelund::testing::Key::kKeypadEnter:
        Key(target, VK_RETURN, 0, true);
        break;
      case mirelund::testing::Key::kSpace:
        Key(target, VK_SPACE);
        break;
    }
    if (c.runs) {
      EXPECT_EQ(Lines(form_->memoLog), EngineLines(Text(form_->txtFolder), 9));
      EXPECT_EQ(GetFocus(), form_->btnGenerate);
    } else {
      const std::string log = Text(form_->memoLog);
      // With the focus in the log, the key itself may add a space or a line break, so only the
      // marker's presence is checked.
      EXPECT_NE(log.find("before"), std::string::npos) << log;
      EXPECT_EQ(log.find("Working in folder"), std::string::npos) << log;
    }
    EXPECT_EQ(Text(form_->txtFolder), mirelund::kDefaultFolder);
    // Neither Enter nor a space belongs in a count, so the count box answers the key with one
    // beep; the other controls stay silent.
    EXPECT_EQ(beeps, c.focus == Control::speNumberOfPlayers ? 1 : 0);
    beeps = 0;
  }
}

// A visible window of this thread that the main window owns (a dialog, the wait box), or null.
HWND OwnedWindow(HWND owner, const wchar_t* window_class = nullptr) {
  // The enumeration passes on a single value, so the criteria and the result travel in one
  // structure. A null class accepts any window, and the callback stops the enumeration at the
  // first match.
  struct Search {
    HWND owner;
    const wchar_t* window_class;
    HWND found;
  } search{owner, window_class, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (GetWindow(hwnd, GW_OWNER) == s->owner && IsWindowVisible(hwnd) &&
            (s->window_class == nullptr || std::wstring(name) == s->window_class)) {
          s->found = hwnd;
        }
        return s->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A key pressed in a modal window's focused field, once it is open, after typed is put there.
struct KeyInDialog {
  HWND owner = nullptr;
  WPARAM key = 0;
  std::wstring typed;
  // Stops further ticks, and afterwards tells a chooser that opened from a click that did nothing.
  bool pressed = false;
};
KeyInDialog* key_in_dialog = nullptr;

void CALLBACK PressKeyInDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  if (key_in_dialog == nullptr || key_in_dialog->pressed) return;
  HWND dialog = OwnedWindow(key_in_dialog->owner);
  HWND focus = GetFocus();
  // The dialog can be visible before its field has the focus; the tick then gives up and the next
  // one tries again.
  if (dialog == nullptr || focus == nullptr || !IsChild(dialog, focus)) return;
  KillTimer(nullptr, timer);
  key_in_dialog->pressed = true;
  if (!key_in_dialog->typed.empty()) SetWindowTextW(focus, key_in_dialog->typed.c_str());
  // Posted, so that the dialog's own message loop sees the key and can treat Escape or Enter as
  // its buttons.
  PostMessageW(focus, WM_KEYDOWN, key_in_dialog->key, 1);
  PostMessageW(focus, WM_KEYUP, key_in_dialog->key, 1 | (LPARAM{3} << 30));
}

// "..." opens the system's folder chooser in the field's folder: Escape leaves the field as it was;
// a folder named there and Enter chooses it, written as a Windows path. The focus goes back to the field.
TEST_F(Win32WindowTest, TheFolderButtonOpensTheFolderChooser) {
  mirelund::testing::TempDir dir;
  const std::string sub = dir / "sub";
  ASSERT_TRUE(CreateDirectoryW(Wide(sub).c_str(), nullptr));
  std::wstring full(MAX_PATH, L'\0');
  // The chooser returns a full path with backslashes, so the expected text is brought into that
  // form first.
  full.resize(GetFullPathNameW(Wide(sub).c_str(), MAX_PATH, full.data(), nullptr));
  // The blanks show that Escape leaves the field exactly as it was, and that the chooser still
  // opens in the folder named between them.
  const std::string typed = "  " + dir.path() + "  ";
  SetText(form_->txtFolder, typed);
  for (const WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key == VK_ESCAPE ? "Escape" : "Enter");
    KeyInDialog press;
    press.owner = form_->Handle();
    press.key = key;
    // A relative name, found only if the chooser opened in the field's folder.
    if (key == VK_RETURN) press.typed = L"sub";
    key_in_dialog = &press;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, &PressKeyInDialog);
    SetFocus(form_->btnFolder);
    Click(form_->btnFolder);
    KillTimer(nullptr, timer);
    key_in_dialog = nullptr;
    EXPECT_TRUE(press.pressed) << "no chooser opened";
    EXPECT_EQ(Text(form_->txtFolder), key == VK_ESCAPE ? typed : Narrow(full));
    EXPECT_EQ(GetFocus(), form_->txtFolder);
    EXPECT_EQ(OwnedWindow(form_->Handle()), nullptr);
  }
  EXPECT_EQ(Text(form_->memoLog), "");
}

// The folder held by another run, on a thread of its own: a Windows thread may take its own hold again.
class HeldByAnotherRun {
 public:
  explicit HeldByAnotherRun(const std::string& folder) {
    // Both events are manual-reset and start unset: held reports that the attempt is over,
    // release_ lets the thread finish.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    holder_ = std::thread([this, folder, held] {
      // A local of the thread, so the hold is taken and given up on that same thread, when the
      // wait below ends.
      std::unique_ptr<mirelund::FolderHold> hold = mirelund::RealFileSystem().TryHoldFolder(folder);
      held_ = hold != nullptr;
      SetEvent(held);
      WaitForSingleObject(release_, INFINITE);
    });
    // held_ is written before the event is set and read only after this wait, so it needs no lock.
    WaitForSingleObject(held, INFINITE);
    CloseHandle(held);
  }
  ~HeldByAnotherRun() {
    Release();
    CloseHandle(release_);
  }
  bool held() const { return held_; }
  void Release() {
    // After the join the thread is no longer joinable, so a second call, as from the destructor,
    // does nothing.
    if (!holder_.joinable()) return;
    SetEvent(release_);
    holder_.join();
  }

 private:
  HANDLE release_;
  bool held_ = false;
  std::thread holder_;
};

// What the wait box showed, and what to do with it.
struct SeenWait {
  bool cancel = false;
  // Not owned; used only when cancel is false.
  HeldByAnotherRun* other = nullptr;
  HWND owner = nullptr;
  bool shown = false;
  std::string text;
  bool owner_enabled = true;
  std::vector<std::string> log;
  HWND memo = nullptr;
};
SeenWait* seen_wait = nullptr;

void CALLBACK AnswerTheWait(HWND, UINT, UINT_PTR timer, DWORD) {
  if (seen_wait == nullptr || seen_wait->shown) return;
  HWND wait = OwnedWindow(seen_wait->owner, L"MirelundWait");
  if (wait == nullptr) return;
  KillTimer(nullptr, timer);
  SeenWait& seen = *seen_wait;
  seen.shown = true;
  // The wait box's text is its first child, so this relies on the order in which that box creates
  // its controls.
  HWND text = GetWindow(wait, GW_CHILD);
  seen.text = Text(text);
  seen.owner_enabled = IsWindowEnabled(seen.owner) != FALSE;
  // Read while the run is still waiting, so it shows that the lines logged so far were put in the
  // view before the box opened.
  seen.log = Lines(seen.memo);
  if (seen.cancel) {
    HWND cancel = GetDlgItem(wait, IDCANCEL);
    EXPECT_EQ(Text(cancel), "Cancel");
    SendMessageW(cancel, BM_CLICK, 0, 0);
  } else {
    // Joins the holding thread, so the folder is free by the time this callback returns.
    seen.other->Release();
  }
}

// A run whose folder another run holds says so over the window, which keeps painting; Cancel ends
// it with nothing written, and otherwise it runs once the folder is free.
TEST_F(Win32WindowTest, ARunWaitsForAnotherRunInItsFolder) {
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "the other run ends");
    mirelund::testing::TempDir dir;
    mirelund::testing::WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%\r\n");
    HeldByAnotherRun other(dir.path());
    ASSERT_TRUE(other.held());
    SetText(form_->txtFolder, dir.path());
    SeenWait seen;
    seen.cancel = cancel;
    seen.other = &other;
    seen.owner = form_->Handle();
    seen.memo = form_->memoLog;
    seen_wait = &seen;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &AnswerTheWait);
    Click(form_->btnGenerate);
    KillTimer(nullptr, timer);
    seen_wait = nullptr;
    // The run adds the trailing separator, and both the log and the wait text show the folder with
    // it.
    const std::string folder = dir.path() + "\\";
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Waiting for another run in " + folder);
    EXPECT_FALSE(seen.owner_enabled);
    EXPECT_EQ(seen.log, std::vector<std::string>{"Working in folder: " + folder});
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(OwnedWindow(form_->Handle()), nullptr);
    const bool written = GetFileAttributesW(Wide(dir / "0_DeviceDescription_QV.xml").c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(written, !cancel);
    // A cancelled run stops after its first line. Otherwise a direct engine run over the same
    // folder, free again by now, gives the expected lines.
    EXPECT_EQ(Lines(form_->memoLog),
              cancel ? std::vector<std::string>{"Working in folder: " + folder} : EngineLines(dir.path(), 9));
    EXPECT_EQ(GetFocus(), form_->btnGenerate);
  }
}

// What the wait box said while another program held an output, which it then lets go.
struct SeenFileWait {
  HWND owner = nullptr;
  mirelund::testing::FileHold* hold = nullptr;
  std::atomic<bool> released{false};
  bool shown = false;
  std::string text;
  // Starts true, so a box that was never examined cannot pass for one without a Cancel button.
  bool cancel_shown = true;
  void Release() {
    // The timer callback and the spare thread can both get here; the exchange lets only the first
    // of them release the hold.
    if (!released.exchange(true)) hold->Release();
  }
};
SeenFileWait* seen_file_wait = nullptr;

void CALLBACK ReleaseTheFile(HWND, UINT, UINT_PTR timer, DWORD) {
  if (seen_file_wait == nullptr || seen_file_wait->shown) return;
  HWND wait = OwnedWindow(seen_file_wait->owner, L"MirelundWait");
  if (wait == nullptr) return;
  KillTimer(nullptr, timer);
  seen_file_wait->shown = true;
  seen_file_wait->text = Text(GetWindow(wait, GW_CHILD));
  seen_file_wait->cancel_shown = IsWindowVisible(GetDlgItem(wait, IDCANCEL)) != FALSE;
  seen_file_wait->Release();
}

// An output that another program holds for a moment: the window says so while the run waits it out.
TEST_F(Win32WindowTest, AWaitForAFileHeldByAnotherProgramIsShown) {
  mirelund::testing::TempDir dir;
  WriteTemplates(dir);
  const std::string output = dir / "1_ConfigSettings.xml";
  // Known old content, so that a replaced output can be told from an untouched one.
  mirelund::testing::WriteBytes(output, "earlier");
  mirelund::testing::FileHold hold(output, mirelund::testing::Hold::kReadSharingNothing);
  ASSERT_TRUE(hold.held()) << hold.failure();
  SetText(form_->txtFolder, dir.path());
  SeenFileWait seen;
  seen.owner = form_->Handle();
  seen.hold = &hold;
  seen_file_wait = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &ReleaseTheFile);
  std::thread release_later([&] {  // so that a box that never shows fails the test instead of the run
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    seen.Release();
  });
  Click(form_->btnGenerate);
  // The thread uses seen by reference, so it has to end before this scope does.
  release_later.join();
  KillTimer(nullptr, timer);
  seen_file_wait = nullptr;
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, "Waiting for " + output + ", held by another program");
  EXPECT_FALSE(seen.cancel_shown);
  EXPECT_EQ(OwnedWindow(form_->Handle()), nullptr);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  EXPECT_EQ(Lines(form_->memoLog), EngineLines(dir.path(), 9));
  EXPECT_NE(mirelund::testing::ReadBytes(output), "earlier");
}

// The pixels of a window as it shows them now.
std::vector<COLORREF> Pixels(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  HDC dc = GetDC(hwnd);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < r.bottom; ++y) {
    // Reads what is painted at this moment, so pending paint messages have to be handled first.
    for (int x = 0; x < r.right; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  ReleaseDC(hwnd, dc);
  return pixels;
}

TEST_F(Win32WindowTest, TheFolderButtonIsDrawnWhereItIsAfterWidening) {
  const std::vector<COLORREF> before = Pixels(form_->btnFolder);
  RECT frame{};
  GetWindowRect(form_->Handle(), &frame);
  for (const int wider : {40, 200}) {
    // Both widths count from the first frame: the second pass is 200 wider than the start, not
    // 240. The button only moves, so its picture has to stay the same.
    SetWindowPos(form_->Handle(), nullptr, 0, 0, frame.right - frame.left + wider, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(Pixels(form_->btnFolder), before) << wider;
  }
}

TEST_F(Win32WindowTest, EveryRunSeesACountInRange) {
  mirelund::testing::TempDir dir;
  // The template holds nothing but the marker, so the output is the count the run used and a line
  // end: a count of 9 gives "9\r\n".
  mirelund::testing::WriteBytes(dir / "Template_0_DeviceDescription_QV.xml", "%PLAYER_COUNT%\r\n");
  SetText(form_->txtFolder, dir.path());
  for (const auto& c : mirelund::testing::kRunCountCases) {
    SCOPED_TRACE(c.name);
    Enter(c.entry, c.paste);
    Click(form_->btnGenerate);
    EXPECT_EQ(mirelund::testing::ReadBytes(dir / "0_DeviceDescription_QV.xml"), std::to_string(c.seen) + "\r\n");
    EXPECT_EQ(Text(form_->speNumberOfPlayers), c.shown);
    EXPECT_EQ(beeps, c.beeps);
    beeps = 0;
  }
}

TEST_F(Win32WindowTest, ARealRunLogsTheEnginesLinesAndWritesTheSixFiles) {
  mirelund::testing::TempDir dir, reference;
  WriteTemplates(dir);
  WriteTemplates(reference);
  // A second folder with the same templates, run directly by the engine, supplies both the
  // expected log and the expected files.
  const std::vector<std::string> expected = EngineLines(reference.path(), 4);
  // The blanks must be trimmed by the run: the first log line below names the folder without them.
  SetText(form_->txtFolder, "  " + dir.path() + "  ");
  Enter("4", false);
  // Text that the run has to clear; if it stayed, the comparison of all lines would fail.
  SetText(form_->memoLog, "typed by the user");
  Click(form_->btnGenerate);

  std::vector<std::string> lines = Lines(form_->memoLog);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Working in folder: " + dir.path() + "\\");
  // The first line names the folder, which differs between the two runs, so it is checked alone
  // and then made equal for the full comparison.
  lines.front() = expected.front();
  EXPECT_EQ(lines, expected);
  for (const char* output : kOutputs) {
    EXPECT_EQ(mirelund::testing::ReadBytes(dir / output), mirelund::testing::ReadBytes(reference / output)) << output;
  }
  EXPECT_EQ(GetFocus(), form_->btnGenerate);

  // A second run in the same window, over outputs that already exist, has to replace the log and
  // not add to it.
  Enter("5", false);
  Click(form_->btnGenerate);
  lines = Lines(form_->memoLog);
  EXPECT_EQ(lines, EngineLines(dir.path(), 5));
}

TEST_F(Win32WindowTest, AnEscapingErrorIsShownAndTheWindowGoesOn) {
  mirelund::testing::TempDir dir;
  WriteTemplates(dir);
  const std::string rti = dir / "Template_0_DeviceDescription_RTI.xml";
  // Holding the second template makes the run fail midway, after the first output has been
  // written.
  mirelund::testing::FileHold hold(rti, mirelund::testing::Hold::kWrite);
  ASSERT_TRUE(hold.held()) << hold.failure();
  const std::string expected_text = mirelund::DisplayText("Cannot open file \"" + rti + "\". " +
                                                          mirelund::testing::SystemReason(ERROR_SHARING_VIOLATION));

  SetText(form_->txtFolder, dir.path());
  SeenBox seen;
  ClickClosingTheBox(&seen);
  hold.Release();

  ASSERT_TRUE(seen.shown);
  // The title comes from the running executable, here the test program, so renaming that program
  // changes this text.
  EXPECT_EQ(seen.title, "Win32_window_tests");
  EXPECT_EQ(seen.text, expected_text);
  EXPECT_EQ(seen.owner, form_->Handle());
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_TRUE(seen.has_ok);
  EXPECT_EQ(seen.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  const std::vector<std::string> before = {"Working in folder: " + dir.path() + "\\",
                                           "Added player count of 9 to DeviceDescription at 1"};
  EXPECT_EQ(seen.log, before);
  // The log is the same during and after the box: the error appears in the box alone and adds no
  // line.
  EXPECT_EQ(Lines(form_->memoLog), before);
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  // The output finished before the error stays in place, while the one whose template could not be
  // opened is not created.
  EXPECT_EQ(mirelund::testing::ReadBytes(dir / "0_DeviceDescription_QV.xml").substr(0, 8), "<device>");
  EXPECT_EQ(GetFileAttributesW(Wide(dir / "0_DeviceDescription_RTI.xml").c_str()), INVALID_FILE_ATTRIBUTES);

  Pump();
  EXPECT_EQ(GetFocus(), form_->btnGenerate);
  // With the file free again, the same window completes a whole run, down to the last output.
  Key(form_->btnGenerate, VK_SPACE);
  EXPECT_EQ(Lines(form_->memoLog), EngineLines(dir.path(), 9));
  EXPECT_NE(GetFileAttributesW(Wide(dir / "4_SystemEvents.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32WindowTest, LongLogLinesScrollSideways) {
  // Called outside a run, where each line has to be in the view by the time it is read back.
  form_->Log(std::string(400, 'x'));
  form_->Log("");
  form_->Log("last");
  EXPECT_EQ(Lines(form_->memoLog), (std::vector<std::string>{std::string(400, 'x'), "", "last"}));
  // Counts lines as displayed, so wrapping the 400 characters would give more than 3.
  EXPECT_EQ(SendMessageW(form_->memoLog, EM_GETLINECOUNT, 0, 0), 3);
}

// The program itself, started minimised as a shortcut can ask, and closed by its window's caption.
TEST(Win32ProgramTest, StartsMinimisedOnRequest) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  // Keeps everything up to the last backslash, so mirelund.exe is expected beside the test
  // program.
  program.resize(program.find_last_of(L'\\') + 1);
  program += L"mirelund.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // wShowWindow is ignored without this flag; with it, the value reaches WinMain as nCmdShow.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION process{};
  // Quoted because the path may contain blanks, and held in a string of its own because
  // CreateProcessW needs a writable command line.
  std::wstring command = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  WaitForInputIdle(process.hProcess, 10000);
  struct Search {
    DWORD process_id;
    HWND found;
  } search{process.dwProcessId, nullptr};
  // Being idle does not prove that the window can be found yet, so the search repeats every 50
  // milliseconds for up to ten seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (search.found == nullptr && std::chrono::steady_clock::now() < until) {
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          wchar_t caption[32] = {};
          GetWindowTextW(hwnd, caption, 32);
          // Both the process and the caption must match, so another running copy is not taken for
          // the one started here.
          if (pid == s->process_id && std::wstring(caption) == L"Mirelund") s->found = hwnd;
          return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(50);
  }
  ASSERT_NE(search.found, nullptr);
  EXPECT_TRUE(IsIconic(search.found));
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  // Starts at 1, so a query that fails cannot pass for a clean exit.
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  EXPECT_EQ(exit_code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace
