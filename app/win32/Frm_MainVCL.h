#ifndef MIRELUND_APP_WIN32_FRM_MAINVCL_H_
#define MIRELUND_APP_WIN32_FRM_MAINVCL_H_

#include <windows.h>

#include <memory>
#include <string>

#include "app/form.h"
#include "app/log_batch.h"
#include "app/win32/count_box_edit.h"
#include "app/win32/wait_display.h"
#include "engine/context.h"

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

  // Shows that the run waits for another run in folder, keeping the window painted; false once
  // the user chose Cancel.
  bool Waiting(const std::string& folder) override;

  // Shows that the run waits for the file at path, which another program holds.
  void WaitingForFile(const std::string& path) override;

  // Runs one generation over the folder text with the count box's value, on this thread.
  void btnGenerateClick();

  // Opens the system's folder chooser; a chosen folder's path goes into the folder field.
  void btnFolderClick();

  // Uses up msg when it is one of the window's own keys: Tab, Shift+Tab, Enter on a push button.
  bool IsFormMessage(const MSG& msg);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FolderFieldProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                          DWORD_PTR data);

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnCreate(HWND hwnd, LPCREATESTRUCT create);
  void OnSize(HWND hwnd, UINT state, int cx, int cy);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);
  LRESULT OnNotify(HWND hwnd, int id, NMHDR* header);
  void OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized);
  void OnSetFocus(HWND hwnd, HWND previous);
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnDestroy(HWND hwnd);

  void CreateControls();
  void NameControls();
  void ApplyFonts();
  void PlaceControls();
  void ShowLog(const mirelund::LogText& lines);
  void ShowWait(const std::string& text, bool cancellable);

  HINSTANCE instance_;
  bool com_ = false;
  HWND frmMain_ = nullptr;
  int dpi_ = mirelund::kDesignDpi;
  HFONT form_font_ = nullptr;
  HFONT log_font_ = nullptr;
  HWND saved_focus_ = nullptr;
  bool activated_ = false;
  std::unique_ptr<mirelund::CountBoxEdit> count_box_;
  mirelund::LogBatch log_batch_{"\r\n"};
  std::unique_ptr<mirelund::WaitDisplay> wait_;  // open while a run waits
};

// Shows frmMain as nCmdShow asks and runs the message loop until it is closed; the exit code.
int RunMessageLoop(TfrmMain& frmMain, int nCmdShow);

#endif  // MIRELUND_APP_WIN32_FRM_MAINVCL_H_
