#include "app/win32/Frm_MainVCL.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int nCmdShow) {
  TfrmMain frmMain(instance);
  return RunMessageLoop(frmMain, nCmdShow);
}
