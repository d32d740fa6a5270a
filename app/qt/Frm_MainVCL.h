#ifndef MIRELUND_APP_QT_FRM_MAINVCL_H_
#define MIRELUND_APP_QT_FRM_MAINVCL_H_

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string>

#include "app/log_batch.h"
#include "app/qt/spin_edit.h"
#include "engine/context.h"

// The main window on Qt, built from the design table; errors escaping a run show in its error box.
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

  // Appends Msg (UTF-8) as the log's new last line; during a run the lines reach the view together.
  void Log(const std::string& Msg) override;

 public slots:
  // Runs one generation over the folder text with the count box's value, on this thread.
  void btnGenerateClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Moves and sizes every control by its anchors for a client area of size.
  void PlaceControls(QSize size);

  // Appends lines to the log view in one edit, a text block per line.
  void ShowLog(const mirelund::LogText& lines);

  mirelund::LogBatch log_batch_{"\n"};
};

#endif  // MIRELUND_APP_QT_FRM_MAINVCL_H_
