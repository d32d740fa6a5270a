/*
 * Prepares the process, creates the window and returns its message loop's exit code.
 */
#include "app/win32/Frm_MainVCL.h"
#include "engine/platform/process.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int nCmdShow) {
  mirelund::PrepareProcessForWriting();
  TfrmMain frmMain(instance);
  return RunMessageLoop(frmMain, nCmdShow);
}
