#ifndef MIRELUND_APP_WIN32_FRM_MAINVCL_H_
#define MIRELUND_APP_WIN32_FRM_MAINVCL_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "app/form.h"
#include "engine/context.h"

namespace mirelund {

// Sets the sound of a refused character (nullptr: the system's beep); returns the one before.
using BeepFunction = void (*)();
BeepFunction SetBeepFunction(BeepFunction beep);

}  // namespace mirelund

// The main window on Win32, built from the design table; errors escaping a message show in its error box.
class TfrmMain : public mirelund::LogSink {
 public:
  // Creates the window and its controls, hidden.
  explicit TfrmMain(HINSTANCE instance);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  HWND Handle() const { return frmMain_; }

  HWND lblFolder = nullptr;
  HWND txtFolder = nullptr;
  HWND btnFolder = nullptr;
  HWND speNumberOfPlayers = nullptr;  // the count box's edit field
  HWND speButtons = nullptr;          // its up and down arrow buttons
  HWND btnGenerate = nullptr;
  HWND memoLog = nullptr;

  // The control's window: for the count box, its edit field.
  HWND Window(mirelund::Control control) const;

  // The pixels per inch the window is laid out for.
  int Dpi() const { return dpi_; }

  // Removes every line of the log, also any the user typed.
  void Clear() override;

  // Appends Msg (UTF-8) as the log's new last line; during a run the lines reach the view together.
  void Log(const std::string& Msg) override;

  // Runs one generation over the folder text with the count box's value, on this thread.
  void btnGenerateClick();

  // Uses up msg when it is one of the window's own keys: Tab, Shift+Tab, Enter on a push button.
  bool IsFormMessage(const MSG& msg);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK CountBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                       DWORD_PTR data);
  static LRESULT CALLBACK FolderFieldProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                          DWORD_PTR data);

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  void NameControls();
  void ApplyFonts();
  void PlaceControls();
  void Step(int steps);
  void FlushLog();
  void ShowError(const std::string& text);

  HINSTANCE instance_;
  bool com_ = false;
  HWND frmMain_ = nullptr;
  int dpi_ = mirelund::kDesignDpi;
  HFONT form_font_ = nullptr;
  HFONT log_font_ = nullptr;
  HWND saved_focus_ = nullptr;
  bool activated_ = false;
  bool batching_ = false;
  std::wstring pending_;  // lines logged but not yet shown, joined by CR LF
  int pending_lines_ = 0;
  int log_lines_ = 0;  // lines shown since the log was cleared
};

// Shows frmMain as nCmdShow asks and runs the message loop until it is closed; the exit code.
int RunMessageLoop(TfrmMain& frmMain, int nCmdShow);

#endif  // MIRELUND_APP_WIN32_FRM_MAINVCL_H_
