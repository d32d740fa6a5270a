#include "app/win32/Frm_MainVCL.h"
#include "engine/platform/file_system.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int nCmdShow) {
  mirelund::PrepareProcessForWriting();
  TfrmMain frmMain(instance);
  return RunMessageLoop(frmMain, nCmdShow);
}
