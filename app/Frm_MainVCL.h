#ifndef MIRELUND_APP_FRM_MAINVCL_H_
#define MIRELUND_APP_FRM_MAINVCL_H_

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "app/spin_edit.h"
#include "engine/context.h"

// The main window: the folder and player count of a run, the Generate button that starts it,
// and the log it writes to. Errors that escape a run are shown in an error box it owns.
class TfrmMain : public QWidget, public mirelund::LogSink {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);

  QLabel* lblFolder;
  QLineEdit* txtFolder;
  QPushButton* btnFolder;
  mirelund::SpinEdit* speNumberOfPlayers;
  QPushButton* btnGenerate;
  QPlainTextEdit* memoLog;

  // Removes every line of the log, also any the user typed.
  void Clear() override;

  // Appends Msg (UTF-8) as the log's new last line.
  void Log(const std::string& Msg) override;

 public slots:
  // Runs one generation over the folder text with the count box's value, on this thread;
  // an error that ends the run is shown in the error box.
  void btnGenerateClick();
};

#endif  // MIRELUND_APP_FRM_MAINVCL_H_
