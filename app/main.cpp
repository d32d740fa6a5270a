/*
 * Opens the main window and runs Qt's event loop until it ends.
 */
#include <QApplication>

#include "app/Frm_MainVCL.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  QGuiApplication::setDesktopFileName("mirelund");
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
