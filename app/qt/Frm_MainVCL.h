#ifndef MIRELUND_APP_QT_FRM_MAINVCL_H_
#define MIRELUND_APP_QT_FRM_MAINVCL_H_

#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "app/log_batch.h"
#include "app/qt/log_view.h"
#include "app/qt/single_line_edit.h"
#include "app/qt/spin_edit.h"
#include "engine/context.h"

// The main window on Qt, built from the design table; errors escaping a run show in its error box.
class TfrmMain : public QWidget, public mirelund::LogSink {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);

  QLabel* lblFolder;
  mirelund::SingleLineEdit* txtFolder;
  QPushButton* btnFolder;
  mirelund::SpinEdit* speNumberOfPlayers;
  QPushButton* btnGenerate;
  mirelund::LogView* memoLog;

  // Removes every line of the log, also any the user typed.
  void Clear() override;

  // Appends Msg (UTF-8) as the log's new last line; during a run the lines reach the view together.
  void Log(const std::string& Msg) override;

  // Shows that the run waits for another run in folder, keeping the window painted; false once
  // the user chose Cancel.
  bool Waiting(const std::string& folder) override;

  // Shows that the run waits for the file at path, which another program holds.
  void WaitingForFile(const std::string& path) override;

 public slots:
  // Runs one generation over the folder text with the count box's value, on this thread.
  void btnGenerateClick();

  // Opens the folder chooser; a chosen folder's path goes into the folder field.
  void btnFolderClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Moves and sizes every control by its anchors for a client area of size.
  void PlaceControls(QSize size);

  // Appends lines to the log view in one edit.
  void ShowLog(const mirelund::LogText& lines);

  // Opens the wait box, or changes its text.
  void ShowWait(const QString& text, bool cancellable);

  mirelund::LogBatch log_batch_{"\n"};
  std::unique_ptr<QProgressDialog> wait_;  // open while a run waits
};

#endif  // MIRELUND_APP_QT_FRM_MAINVCL_H_
