/*
 * Builds and runs the main window straight on the Win32 API, with its controls, sizes and fonts
 * taken from shared design data. Windows calls WindowProc, which finds the object and passes the
 * message to Handle and on to its handler; the controls are made while CreateWindowExW is still
 * running in the constructor. A click on btnGenerate hands the form to GenerateOutputs as part of
 * its context, and log text goes through log_batch_ to ShowLog. dpi_ and form_font_ feed the
 * layout, so both must be current before PlaceControls runs.
 */
#include "app/win32/Frm_MainVCL.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <string_view>

#include "app/error_box.h"
#include "app/win32/error_display.h"
#include "app/win32/fonts.h"
#include "blocks/outputs.h"
#include "engine/paths.h"
#include "engine/platform/windows_text.h"
#include "engine/player_count.h"

using mirelund::Control;
using mirelund::ControlDesign;
using mirelund::ControlKind;

using mirelund::Narrow;
using mirelund::Wide;

namespace {

constexpr wchar_t kWindowClass[] = L"TfrmMain";
constexpr int kFirstControlId = 100;
constexpr int kIconResource = 1;

std::wstring WindowText(HWND hwnd) {
  // One extra character leaves room for the terminating null; the second resize cuts to the count
  // really copied, which can be smaller than the announced length.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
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

// The folder that text names, as a full path, when such a folder exists; else empty.
std::wstring ExistingFolder(const std::wstring& text) {
  const std::string folder = mirelund::FolderFromText(Narrow(text));
  const std::wstring wide = Wide(folder);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    // On success the length excludes the terminating null; when the buffer is too small it is the
    // size needed, null included. A 300-character path first returns 301, the buffer grows to 301,
    // and the second call returns 300, which is below the size and ends the loop.
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  // The invalid value has all bits set, the directory bit too, so it is tested first.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return full;
}

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

TfrmMain::TfrmMain(HINSTANCE instance) : instance_(instance) {
  // Kept so that CoUninitialize runs only to balance a successful call. COM has to be up before
  // the window is created, because NameControls already uses it during WM_CREATE, and the folder
  // dialog needs a single-threaded apartment.
  com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  RegisterWindowClass(instance_, &TfrmMain::WindowProc);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const int system_dpi = static_cast<int>(GetDpiForSystem());
  RECT frame{0, 0, mirelund::Scale(mirelund::kClientSize.width, system_dpi),
             mirelund::Scale(mirelund::kClientSize.height, system_dpi)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, static_cast<UINT>(system_dpi));
  // The last argument reaches WindowProc in WM_NCCREATE. OnCreate has run by the time this
  // returns, so the common controls and the window class must be registered above.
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
  // The shortfall of the client area is added to the outer size: 600 wanted and 596 present widen
  // the window by 4, and a surplus narrows it.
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
  PlaceControls();
}

// Needs the control windows to exist, since the names are attached to their handles. Without the
// service it returns quietly, and the hidden labels from CreateControls remain.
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
    // With the pointer cleared, the messages of DestroyWindow go to DefWindowProcW and not to an
    // object being torn down, so OnDestroy posts no quit message on this path. A window the user
    // already closed fails IsWindow and is skipped.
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

BOOL TfrmMain::OnCreate(HWND hwnd, LPCREATESTRUCT /*create*/) {
  // The constructor sets dpi_ only after creation, too late for ApplyFonts below. The order
  // matters as well: names and fonts need the windows that CreateControls makes.
  dpi_ = static_cast<int>(GetDpiForWindow(hwnd));
  CreateControls();
  NameControls();
  ApplyFonts();
  return TRUE;
}

void TfrmMain::CreateControls() {
  // Controls start with no size; PlaceControls gives them one. A negative tab_order means the
  // control is no tab stop.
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
      case ControlKind::kCountBox:
        count_box_ = std::make_unique<mirelund::CountBoxEdit>(
            frmMain_, instance_, kFirstControlId + static_cast<int>(id), mirelund::kDefaultPlayerCount);
        speNumberOfPlayers = count_box_->edit();
        speButtons = count_box_->buttons();
        break;
      case ControlKind::kLog:
        memoLog =
            create(c, L"EDIT",
                   ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
                   WS_EX_CLIENTEDGE, L"");
        // Zero raises the default text limit of an edit control to the largest it allows, so a
        // long log is not cut off.
        SendMessageW(memoLog, EM_SETLIMITTEXT, 0, 0);
        break;
    }
  }
}

void TfrmMain::ApplyFonts() {
  // The new fonts are handed to the controls before the old ones are deleted, so no control is
  // left holding a dead handle. On the first call there are no old ones.
  HFONT form_font = mirelund::DesignedFont(mirelund::kFormFont, dpi_, false);
  HFONT log_font = mirelund::DesignedFont(mirelund::kLogFont, dpi_, true);
  for (HWND control : {lblFolder, txtFolder, btnFolder, speNumberOfPlayers, btnGenerate}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(form_font), TRUE);
  }
  SendMessageW(memoLog, WM_SETFONT, reinterpret_cast<WPARAM>(log_font), TRUE);
  if (form_font_ != nullptr) DeleteObject(form_font_);
  if (log_font_ != nullptr) DeleteObject(log_font_);
  form_font_ = form_font;
  log_font_ = log_font;
}

// Reads dpi_, form_font_ and the current client size, so all must be up to date. It uses
// count_box_ without a check, which is why OnSize tests it first.
void TfrmMain::PlaceControls() {
  RECT client{};
  GetClientRect(frmMain_, &client);
  const mirelund::Size size{client.right - client.left, client.bottom - client.top};
  for (const ControlDesign& c : mirelund::Controls()) {
    mirelund::Rect r = mirelund::Place(c, size, dpi_);
    if (c.kind == ControlKind::kLabel) {
      // Like a label sized to its caption: a stand-in font wider than the designed one grows it.
      const SIZE extent = mirelund::TextExtent(lblFolder, form_font_, Wide(c.caption));
      r = mirelund::FittedToCaption(r, {static_cast<int>(extent.cx), static_cast<int>(extent.cy)});
    }
    if (c.kind == ControlKind::kCountBox) {
      count_box_->Place(r, dpi_);
      continue;
    }
    // A control that moves is drawn afresh where it lands: its old pixels are not copied along.
    SetWindowPos(Window(c.id), nullptr, r.left, r.top, r.width, r.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }
}

void TfrmMain::Clear() {
  // Held lines are dropped too, or they could turn up later in the emptied log.
  log_batch_.Clear();
  SetWindowTextW(memoLog, L"");
}

void TfrmMain::Log(const std::string& Msg) {
  // A new line ends the wait display. Add tells whether the collected lines are due; if not, they
  // stay held until a later Take.
  wait_.reset();
  if (log_batch_.Add(Msg)) ShowLog(log_batch_.Take());
}

void TfrmMain::ShowLog(const mirelund::LogText& lines) {
  const int length = GetWindowTextLengthW(memoLog);
  // Length 0 alone is not enough: after an empty first line the box is still empty, yet a next
  // line x must become a line break and x. The flag alone is not enough either, as the user can
  // type in the box.
  if (lines.first && length == 0) {
    SetWindowTextW(memoLog, Wide(lines.text).c_str());
  } else {
    const std::wstring text = L"\r\n" + Wide(lines.text);
    // An empty selection at the end turns the replacement into an append, which leaves the earlier
    // text untouched; FALSE keeps it out of the undo buffer.
    SendMessageW(memoLog, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(memoLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void TfrmMain::ShowWait(const std::string& text, bool cancellable) {
  if (wait_ == nullptr) {
    // The lines so far show under the wait.
    if (log_batch_.holds_lines()) ShowLog(log_batch_.Take());
    wait_ = std::make_unique<mirelund::WaitDisplay>(frmMain_, instance_, form_font_, dpi_);
  }
  wait_->Show(Wide(text), cancellable);
}

bool TfrmMain::Waiting(const std::string& folder) {
  // A wait already on display keeps its text, so repeated calls only pump. Pump's answer goes back
  // to the caller.
  if (wait_ == nullptr) ShowWait(mirelund::FolderWaitText(folder), true);
  return wait_->Pump();
}

void TfrmMain::WaitingForFile(const std::string& path) {
  ShowWait(mirelund::FileWaitText(path), false);
  wait_->Pump();
}

void TfrmMain::btnGenerateClick() {
  // Closes the wait display on any way out, an exception included. Being declared before batch, it
  // is destroyed after it, so the batch ends first.
  struct WaitEnds {
    std::unique_ptr<mirelund::WaitDisplay>& wait;
    ~WaitEnds() { wait.reset(); }
  } wait_ends{wait_};
  const mirelund::LogBatch::Run batch(log_batch_, [this](const mirelund::LogText& lines) { ShowLog(lines); });
  const std::string folder_text = Narrow(WindowText(txtFolder));
  mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), *this};
  // The count is passed as a function, so it is read when the work asks for it and not at the
  // click.
  mirelund::GenerateOutputs(ctx, folder_text, [this] { return count_box_->Value(); });
}

void TfrmMain::btnFolderClick() {
  IFileOpenDialog* dialog = nullptr;
  IShellItem* start = nullptr;
  IShellItem* chosen = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    const std::wstring folder = ExistingFolder(WindowText(txtFolder));
    if (!folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                                 reinterpret_cast<void**>(&start)))) {
      dialog->SetFolder(start);
    }
    // Cancelling makes Show return a failure code, so the field keeps its text.
    if (SUCCEEDED(dialog->Show(frmMain_)) && SUCCEEDED(dialog->GetResult(&chosen))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        SetWindowTextW(txtFolder, path);
        CoTaskMemFree(path);
      }
    }
  }
  Release(chosen);
  Release(start);
  Release(dialog);
  SetFocus(txtFolder);
}

// Does keyboard work that a dialog manager would otherwise do. True means the message is used up:
// RunMessageLoop then neither translates nor dispatches it, so no WM_CHAR follows.
bool TfrmMain::IsFormMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.hwnd != frmMain_ && !IsChild(frmMain_, msg.hwnd))) return false;
  const bool chord = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
  if (msg.wParam == VK_TAB && !chord) {
    const auto order = mirelund::TabOrder();
    const HWND focus = GetFocus();
    const auto current = std::find_if(order.begin(), order.end(), [&](Control c) { return Window(c) == focus; });
    const int steps = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    const int size = static_cast<int>(order.size());
    // Adding size keeps the remainder from going negative: with five entries, a step back from 0
    // gives (0 - 1 + 5) % 5 = 4, and a step on from 4 gives 10 % 5 = 0. Focus outside the order
    // goes to the first entry.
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

LRESULT CALLBACK TfrmMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // frmMain_ is set here because handlers such as OnCreate run before CreateWindowExW returns.
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->frmMain_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages sent ahead of WM_NCCREATE and those after the destructor cleared the pointer.
  if (form == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  // The one place where errors escaping a message are caught and shown.
  mirelund::ShowEscapingErrors([&] { result = form->Handle(message, wParam, lParam); },
                               [hwnd](const std::string& text) { mirelund::ShowError(hwnd, text); });
  return result;
}

LRESULT TfrmMain::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = frmMain_;
  switch (message) {
    HANDLE_MSG(hwnd, WM_CREATE, OnCreate);
    HANDLE_MSG(hwnd, WM_SIZE, OnSize);
    HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
    HANDLE_MSG(hwnd, WM_NOTIFY, OnNotify);
    HANDLE_MSG(hwnd, WM_ACTIVATE, OnActivate);
    HANDLE_MSG(hwnd, WM_SETFOCUS, OnSetFocus);
    HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void TfrmMain::OnSize(HWND /*hwnd*/, UINT state, int /*cx*/, int /*cy*/) {
  if (state != SIZE_MINIMIZED && count_box_ != nullptr) PlaceControls();
}

void TfrmMain::OnCommand(HWND hwnd, int id, HWND control, UINT code) {
  if (code == BN_CLICKED && control == btnGenerate) {
    btnGenerateClick();
  } else if (code == BN_CLICKED && control == btnFolder) {
    btnFolderClick();
  } else {
    FORWARD_WM_COMMAND(hwnd, id, control, code, DefWindowProcW);
  }
}

LRESULT TfrmMain::OnNotify(HWND /*hwnd*/, int /*id*/, NMHDR* header) {
  // The arrow buttons' own position never changes.
  return count_box_ != nullptr && count_box_->OnNotify(*header) ? TRUE : 0;
}

void TfrmMain::OnActivate(HWND /*hwnd*/, UINT state, HWND /*other*/, BOOL minimized) {
  // Remembers the child with the focus on deactivation and gives it back on return. On the first
  // activation, or when the remembered window is gone, the first control in tab order gets it.
  if (state == WA_INACTIVE) {
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(frmMain_, focus)) saved_focus_ = focus;
  } else if (!minimized) {
    if (!activated_ || saved_focus_ == nullptr || !IsWindow(saved_focus_)) {
      activated_ = true;
      saved_focus_ = Window(mirelund::TabOrder().front());
      SetFocus(saved_focus_);
      SendMessageW(saved_focus_, EM_SETSEL, 0, -1);
    } else {
      SetFocus(saved_focus_);
    }
  }
}

void TfrmMain::OnSetFocus(HWND /*hwnd*/, HWND /*previous*/) {
  // Focus that lands on the form itself is passed on to the remembered child; before the first
  // activation there is none.
  if (saved_focus_ != nullptr && IsWindow(saved_focus_)) SetFocus(saved_focus_);
}

void TfrmMain::OnDpiChanged(int dpi, const RECT& suggested) {
  // dpi_ comes first because the fonts and the layout read it. PlaceControls is called at the end
  // even though a size change already lays out, as the suggested size can equal the present one
  // and then no WM_SIZE comes.
  dpi_ = dpi;
  ApplyFonts();
  SetWindowPos(frmMain_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControls();
}

void TfrmMain::OnDestroy(HWND /*hwnd*/) { PostQuitMessage(0); }

LRESULT CALLBACK TfrmMain::FolderFieldProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                                           DWORD_PTR /*data*/) {
  // A single-line edit control beeps at these characters, so they stop here. Ctrl+Enter sends the
  // line feed.
  if (message == WM_CHAR && (wparam == L'\r' || wparam == L'\n')) return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &TfrmMain::FolderFieldProc, 0);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

int RunMessageLoop(TfrmMain& frmMain, int nCmdShow) {
  ShowWindow(frmMain.Handle(), nCmdShow);
  UpdateWindow(frmMain.Handle());
  MSG msg{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, so testing for above 0 ends the loop on
  // both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (frmMain.IsFormMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
