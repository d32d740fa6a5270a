#include "app/win32/Frm_MainVCL.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/count_box.h"
#include "app/error_box.h"
#include "blocks/outputs.h"
#include "engine/platform/windows_text.h"
#include "engine/player_count.h"

using mirelund::Control;
using mirelund::ControlDesign;
using mirelund::ControlKind;

using mirelund::Narrow;
using mirelund::Wide;

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr wchar_t kWindowClass[] = L"TfrmMain";
constexpr int kFirstControlId = 100;
constexpr int kIconResource = 1;
// The width of the count box's arrow buttons at 96 pixels per inch.
constexpr int kArrowButtonsWidth = 17;

void SystemBeep() { MessageBeep(MB_OK); }

mirelund::BeepFunction current_beep = &SystemBeep;

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::u16string_view U16(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

void SetText(HWND hwnd, std::u16string_view text) {
  const std::wstring wide(reinterpret_cast<const wchar_t*>(text.data()), text.size());
  SetWindowTextW(hwnd, wide.c_str());
}

char16_t DecimalSeparator() {
  wchar_t separator[8] = {};
  return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 2 ? separator[0] : u'\0';
}

bool Installed(const std::wstring& family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// The designed font, or its first installed stand-in, scaled to dpi.
HFONT MakeFont(const mirelund::FontDesign& design, int dpi, bool fixed) {
  std::wstring face = Wide(design.family);
  if (!Installed(face)) {
    for (std::string_view stand_in : design.stand_ins) {
      if (Installed(Wide(stand_in))) {
        face = Wide(stand_in);
        break;
      }
    }
  }
  return CreateFontW(mirelund::Scale(design.height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     static_cast<DWORD>(fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS), face.c_str());
}

std::u16string Lower(std::u16string_view text) {
  std::wstring lowered(reinterpret_cast<const wchar_t*>(text.data()), text.size());
  if (!lowered.empty()) CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(lowered.data()), lowered.size());
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(instance, kWindowClass, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kWindowClass;
  wc.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  RegisterClassExW(&wc);
}

}  // namespace

mirelund::BeepFunction mirelund::SetBeepFunction(BeepFunction beep) {
  const BeepFunction previous = current_beep;
  current_beep = beep != nullptr ? beep : &SystemBeep;
  return previous;
}

TfrmMain::TfrmMain(HINSTANCE instance) : instance_(instance) {
  com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  RegisterWindowClass(instance_, &TfrmMain::WindowProc);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const int system_dpi = static_cast<int>(GetDpiForSystem());
  RECT frame{0, 0, mirelund::Scale(mirelund::kClientSize.width, system_dpi),
             mirelund::Scale(mirelund::kClientSize.height, system_dpi)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, static_cast<UINT>(system_dpi));
  frmMain_ = CreateWindowExW(0, kWindowClass, Wide(mirelund::kFormCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
  dpi_ = static_cast<int>(GetDpiForWindow(frmMain_));
  if (dpi_ != system_dpi) {
    RECT scaled{0, 0, mirelund::Scale(mirelund::kClientSize.width, dpi_),
                mirelund::Scale(mirelund::kClientSize.height, dpi_)};
    AdjustWindowRectExForDpi(&scaled, style, FALSE, 0, static_cast<UINT>(dpi_));
    SetWindowPos(frmMain_, nullptr, 0, 0, scaled.right - scaled.left, scaled.bottom - scaled.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Where the frame the system draws differs from the one computed, the client area still gets its size.
  RECT client{}, window{};
  GetClientRect(frmMain_, &client);
  GetWindowRect(frmMain_, &window);
  const int dw = mirelund::Scale(mirelund::kClientSize.width, dpi_) - client.right;
  const int dh = mirelund::Scale(mirelund::kClientSize.height, dpi_) - client.bottom;
  if (dw != 0 || dh != 0) {
    SetWindowPos(frmMain_, nullptr, 0, 0, window.right - window.left + dw, window.bottom - window.top + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const auto& [kind, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int size = GetSystemMetricsForDpi(metric, static_cast<UINT>(dpi_));
    auto* icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
    SendMessageW(frmMain_, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
  }
  CreateControls();
  NameControls();
  ApplyFonts();
  PlaceControls();
}

void TfrmMain::NameControls() {
  // The folder field is named by the label created just before it; the others by annotation too.
  IAccPropServices* names = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&names)))) {
    return;
  }
  for (const ControlDesign& c : mirelund::Controls()) {
    if (c.accessible_name.empty()) continue;
    names->SetHwndPropStr(Window(c.id), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                          Wide(c.accessible_name).c_str());
  }
  names->Release();
}

TfrmMain::~TfrmMain() {
  IAccPropServices* names = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 reinterpret_cast<void**>(&names)))) {
    MSAAPROPID name = PROPID_ACC_NAME;
    for (const ControlDesign& c : mirelund::Controls()) {
      if (c.accessible_name.empty()) continue;
      names->ClearHwndProps(Window(c.id), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
    }
    names->Release();
  }
  if (frmMain_ != nullptr && IsWindow(frmMain_)) {
    SetWindowLongPtrW(frmMain_, GWLP_USERDATA, 0);
    DestroyWindow(frmMain_);
  }
  if (form_font_ != nullptr) DeleteObject(form_font_);
  if (log_font_ != nullptr) DeleteObject(log_font_);
  if (com_) CoUninitialize();
}

HWND TfrmMain::Window(Control control) const {
  switch (control) {
    case Control::lblFolder:
      return lblFolder;
    case Control::txtFolder:
      return txtFolder;
    case Control::btnFolder:
      return btnFolder;
    case Control::speNumberOfPlayers:
      return speNumberOfPlayers;
    case Control::btnGenerate:
      return btnGenerate;
    case Control::memoLog:
      return memoLog;
  }
  return nullptr;
}

void TfrmMain::CreateControls() {
  auto create = [this](const ControlDesign& c, const wchar_t* window_class, DWORD style, DWORD ex_style,
                       const std::wstring& text) {
    if (c.tab_order >= 0) style |= WS_TABSTOP;
    return CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, frmMain_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(c.id))),
                           instance_, nullptr);
  };
  // The label first, just before the field it names; then every control in tab order.
  const ControlDesign& label = mirelund::Design(Control::lblFolder);
  lblFolder = create(label, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, Wide(label.caption));
  for (Control id : mirelund::TabOrder()) {
    const ControlDesign& c = mirelund::Design(id);
    if (!c.accessible_name.empty()) {
      // A hidden label just before the control names it for screen readers that go by labels.
      CreateWindowExW(0, L"STATIC", Wide(c.accessible_name).c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                      frmMain_, nullptr, instance_, nullptr);
    }
    switch (c.kind) {
      case ControlKind::kLabel:
        break;
      case ControlKind::kTextBox:
        txtFolder = create(c, L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, Wide(mirelund::kDefaultFolder));
        SetWindowSubclass(txtFolder, &TfrmMain::FolderFieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      case ControlKind::kPushButton:
        (id == Control::btnGenerate ? btnGenerate : btnFolder) =
            create(c, L"BUTTON", BS_PUSHBUTTON, 0, Wide(c.caption));
        break;
      case ControlKind::kCountBox: {
        const std::u16string initial = mirelund::CountText(mirelund::kDefaultPlayerCount);
        speNumberOfPlayers = create(c, L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                    std::wstring(initial.begin(), initial.end()));
        SetWindowSubclass(speNumberOfPlayers, &TfrmMain::CountBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
        // The arrow buttons never count for themselves: their steps come back as UDN_DELTAPOS.
        speButtons = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                                     frmMain_, nullptr, instance_, nullptr);
        SendMessageW(speButtons, UDM_SETRANGE32, 0, 2);
        SendMessageW(speButtons, UDM_SETPOS32, 0, 1);
        break;
      }
      case ControlKind::kLog:
        memoLog =
            create(c, L"EDIT",
                   ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                   WS_EX_CLIENTEDGE, L"");
        SendMessageW(memoLog, EM_SETLIMITTEXT, 0, 0);
        break;
    }
  }
}

void TfrmMain::ApplyFonts() {
  HFONT form_font = MakeFont(mirelund::kFormFont, dpi_, false);
  HFONT log_font = MakeFont(mirelund::kLogFont, dpi_, true);
  for (HWND control : {lblFolder, txtFolder, btnFolder, speNumberOfPlayers, btnGenerate}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(form_font), TRUE);
  }
  SendMessageW(memoLog, WM_SETFONT, reinterpret_cast<WPARAM>(log_font), TRUE);
  if (form_font_ != nullptr) DeleteObject(form_font_);
  if (log_font_ != nullptr) DeleteObject(log_font_);
  form_font_ = form_font;
  log_font_ = log_font;
}

void TfrmMain::PlaceControls() {
  RECT client{};
  GetClientRect(frmMain_, &client);
  const mirelund::Size size{client.right - client.left, client.bottom - client.top};
  for (const ControlDesign& c : mirelund::Controls()) {
    mirelund::Rect r = mirelund::Place(c, size, dpi_);
    if (c.kind == ControlKind::kLabel) {
      // Like a label sized to its caption: a stand-in font wider than the designed one grows it.
      const std::wstring caption = Wide(c.caption);
      HDC dc = GetDC(lblFolder);
      HGDIOBJ before = SelectObject(dc, form_font_);
      SIZE extent{};
      GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
      SelectObject(dc, before);
      ReleaseDC(lblFolder, dc);
      r.width = std::max(r.width, static_cast<int>(extent.cx));
      r.height = std::max(r.height, static_cast<int>(extent.cy));
    }
    if (c.kind == ControlKind::kCountBox) {
      const int arrows = std::min(r.width, mirelund::Scale(kArrowButtonsWidth, dpi_));
      SetWindowPos(speButtons, nullptr, r.left + r.width - arrows, r.top, arrows, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      r.width -= arrows;
    }
    SetWindowPos(Window(c.id), nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TfrmMain::Clear() {
  pending_.clear();
  pending_lines_ = 0;
  log_lines_ = 0;
  SetWindowTextW(memoLog, L"");
}

void TfrmMain::Log(const std::string& Msg) {
  if (pending_lines_ > 0) pending_ += L"\r\n";
  pending_ += Wide(Msg);
  ++pending_lines_;
  if (!batching_) FlushLog();
}

void TfrmMain::FlushLog() {
  if (pending_lines_ == 0) return;
  const int length = GetWindowTextLengthW(memoLog);
  if (length == 0 && log_lines_ == 0) {
    SetWindowTextW(memoLog, pending_.c_str());
  } else {
    pending_.insert(0, L"\r\n");
    SendMessageW(memoLog, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(memoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending_.c_str()));
  }
  log_lines_ += pending_lines_;
  pending_.clear();
  pending_lines_ = 0;
}

void TfrmMain::btnGenerateClick() {
  struct Batch {
    TfrmMain* form;
    explicit Batch(TfrmMain* f) : form(f) { form->batching_ = true; }
    ~Batch() {
      form->batching_ = false;
      form->FlushLog();
    }
  } batch(this);
  const std::string folder_text = Narrow(WindowText(txtFolder));
  mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), *this};
  mirelund::GenerateOutputs(ctx, folder_text,
                            [this] { return mirelund::CountValue(U16(WindowText(speNumberOfPlayers))); });
}

void TfrmMain::Step(int steps) {
  const std::u16string text = mirelund::SteppedText(U16(WindowText(speNumberOfPlayers)), steps);
  SetText(speNumberOfPlayers, text);
  SendMessageW(speNumberOfPlayers, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
}

void TfrmMain::ShowError(const std::string& text) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::u16string title = mirelund::ApplicationTitle(U16(path), u"\\/", &Lower);
  MessageBoxW(frmMain_, Wide(text).c_str(), reinterpret_cast<const wchar_t*>(title.c_str()),
              MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

bool TfrmMain::IsFormMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.hwnd != frmMain_ && !IsChild(frmMain_, msg.hwnd))) return false;
  const bool chord = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
  if (msg.wParam == VK_TAB && !chord) {
    const auto order = mirelund::TabOrder();
    const HWND focus = GetFocus();
    const auto current = std::find_if(order.begin(), order.end(), [&](Control c) { return Window(c) == focus; });
    const int steps = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    const int size = static_cast<int>(order.size());
    const int next = current == order.end() ? 0 : (static_cast<int>(current - order.begin()) + steps + size) % size;
    const HWND target = Window(order[static_cast<std::size_t>(next)]);
    SetFocus(target);
    if (target == txtFolder || target == speNumberOfPlayers) SendMessageW(target, EM_SETSEL, 0, -1);
    return true;
  }
  if (msg.wParam == VK_RETURN && (msg.hwnd == btnGenerate || msg.hwnd == btnFolder)) {
    SendMessageW(frmMain_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(msg.hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(msg.hwnd));
    return true;
  }
  return false;
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->frmMain_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  // The one place where errors escaping a message are caught and shown.
  mirelund::ShowEscapingErrors([&] { result = form->Handle(message, wparam, lparam); },
                               [form](const std::string& text) { form->ShowError(text); });
  return result;
}

LRESULT TfrmMain::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && reinterpret_cast<HWND>(lparam) == btnGenerate) {
        btnGenerateClick();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->hwndFrom == speButtons && header->code == UDN_DELTAPOS) {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lparam);
        if (GetFocus() != speNumberOfPlayers) SetFocus(speNumberOfPlayers);
        Step(change->iDelta > 0 ? 1 : -1);
        return TRUE;  // the buttons' own position never changes
      }
      break;
    }
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED && speButtons != nullptr) PlaceControls();
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      ApplyFonts();
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(frmMain_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      PlaceControls();
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(frmMain_, focus)) saved_focus_ = focus;
      } else if (!HIWORD(wparam)) {
        if (!activated_ || saved_focus_ == nullptr || !IsWindow(saved_focus_)) {
          activated_ = true;
          saved_focus_ = Window(mirelund::TabOrder().front());
          SetFocus(saved_focus_);
          SendMessageW(saved_focus_, EM_SETSEL, 0, -1);
        } else {
          SetFocus(saved_focus_);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (saved_focus_ != nullptr && IsWindow(saved_focus_)) SetFocus(saved_focus_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(frmMain_, message, wparam, lparam);
}

LRESULT CALLBACK TfrmMain::CountBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                        DWORD_PTR data) {
  auto* form = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    case WM_CHAR:
      if (!mirelund::IsAcceptedCharacter(static_cast<char16_t>(wparam), DecimalSeparator())) {
        current_beep();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_UP || wparam == VK_DOWN) {
        form->Step(wparam == VK_UP ? 1 : -1);
        return 0;
      }
      break;
    case WM_KILLFOCUS: {
      const HWND to = reinterpret_cast<HWND>(wparam);
      const bool in_window = to != nullptr && form->frmMain_ != nullptr && IsChild(form->frmMain_, to);
      const mirelund::FocusLoss loss = in_window ? mirelund::FocusLoss::kToControl : mirelund::FocusLoss::kWindowLeft;
      if (const std::optional<std::u16string> set = mirelund::TextOnLeaving(U16(WindowText(hwnd)), loss)) {
        SetText(hwnd, *set);
      }
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &TfrmMain::CountBoxProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK TfrmMain::FolderFieldProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                           DWORD_PTR /*data*/) {
  if (message == WM_CHAR && (wparam == L'\r' || wparam == L'\n')) return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &TfrmMain::FolderFieldProc, 0);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

int RunMessageLoop(TfrmMain& frmMain, int nCmdShow) {
  ShowWindow(frmMain.Handle(), nCmdShow);
  UpdateWindow(frmMain.Handle());
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (frmMain.IsFormMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
