/*
 * Builds the main window from the design table and connects it to the generation. The constructor
 * creates a widget for each table entry and names it after the entry; PlaceControls finds the
 * widgets again by those names on each resize. A click on btnGenerate runs the generation on the
 * GUI thread with the window as its log sink, so lines collect in log_batch_ and reach memoLog
 * through ShowLog. While the run waits for something, wait_ holds an open dialog, which the next
 * logged line or the end of the run closes.
 */
#include "app/qt/Frm_MainVCL.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QResizeEvent>
#include <QSize>
#include <algorithm>

#include "app/form.h"
#include "app/qt/error_display.h"
#include "app/qt/fonts.h"
#include "blocks/outputs.h"
#include "engine/paths.h"
#include "engine/player_count.h"

using mirelund::Control;
using mirelund::ControlDesign;

namespace {

// The size is passed along because a string_view need not end in a zero character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QWidget* Create(const ControlDesign& c, QWidget* parent) {
  switch (c.kind) {
    case mirelund::ControlKind::kLabel:
      return new QLabel(Text(c.caption), parent);
    case mirelund::ControlKind::kTextBox:
      return new mirelund::SingleLineEdit(Text(mirelund::kDefaultFolder), parent);
    case mirelund::ControlKind::kPushButton:
      return new QPushButton(Text(c.caption), parent);
    case mirelund::ControlKind::kCountBox:
      return new mirelund::SpinEdit(mirelund::kDefaultPlayerCount, parent);
    case mirelund::ControlKind::kLog:
      return new mirelund::LogView(parent);
  }
  // A new kind needs its own case above, since the constructor uses the result without a null
  // check.
  return nullptr;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setObjectName("frmMain");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Text(mirelund::kFormCaption));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/mirelund-%1.png").arg(size));
  setWindowIcon(icon);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  setFont(mirelund::DesignedFont(mirelund::kFormFont, QFont::SansSerif));

  // Indexed by control id, so the size must match the number of entries in the design table.
  QWidget* controls[6] = {};
  for (const ControlDesign& c : mirelund::Controls()) {
    QWidget* w = Create(c, this);
    w->setObjectName(Text(c.name));
    if (!c.accessible_name.empty()) w->setAccessibleName(Text(c.accessible_name));
    controls[static_cast<int>(c.id)] = w;
  }
  // The casts are unchecked: each relies on Create making this class for the kind the table gives
  // the control.
  lblFolder = static_cast<QLabel*>(controls[static_cast<int>(Control::lblFolder)]);
  txtFolder = static_cast<mirelund::SingleLineEdit*>(controls[static_cast<int>(Control::txtFolder)]);
  btnFolder = static_cast<QPushButton*>(controls[static_cast<int>(Control::btnFolder)]);
  speNumberOfPlayers = static_cast<mirelund::SpinEdit*>(controls[static_cast<int>(Control::speNumberOfPlayers)]);
  btnGenerate = static_cast<QPushButton*>(controls[static_cast<int>(Control::btnGenerate)]);
  memoLog = static_cast<mirelund::LogView*>(controls[static_cast<int>(Control::memoLog)]);

  lblFolder->setBuddy(txtFolder);
  memoLog->setFont(mirelund::DesignedFont(mirelund::kLogFont, QFont::Monospace));
  memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // Push buttons take the focus on a mouse press and, while focused, click on Enter and Space;
  // neither is the window's default button.
  for (QPushButton* button : {btnFolder, btnGenerate}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setDefault(false);
    // A button outside a QDialog is not auto-default by itself, and then Enter would not click it.
    button->setAutoDefault(true);
  }

  const auto order = mirelund::TabOrder();
  // Each call links one pair, so the chain is built from front to back.
  for (std::size_t i = 1; i < order.size(); ++i) {
    setTabOrder(controls[static_cast<int>(order[i - 1])], controls[static_cast<int>(order[i])]);
  }

  connect(btnGenerate, &QPushButton::clicked, this, &TfrmMain::btnGenerateClick);
  connect(btnFolder, &QPushButton::clicked, this, &TfrmMain::btnFolderClick);

  resize(mirelund::kClientSize.width, mirelund::kClientSize.height);
  // A hidden widget gets its resize event when it is shown, so the first placing is done here.
  PlaceControls(size());
  QWidget* first = controls[static_cast<int>(order.front())];
  first->setFocus(Qt::OtherFocusReason);
  txtFolder->selectAll();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls(event->size());
}

void TfrmMain::PlaceControls(QSize size) {
  // A direct child that is not in the table, such as the wait dialog, matches no name and is left
  // alone.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    for (const ControlDesign& c : mirelund::Controls()) {
      if (w->objectName() != Text(c.name)) continue;
      // Qt's widget coordinates are device-independent, so the design's own DPI is used whatever
      // the screen's scaling.
      const mirelund::Rect r = mirelund::Place(c, {size.width(), size.height()}, mirelund::kDesignDpi);
      const mirelund::Rect placed = c.kind == mirelund::ControlKind::kLabel
                                        ? mirelund::FittedToCaption(r, {w->sizeHint().width(), w->sizeHint().height()})
                                        : r;
      w->setGeometry(placed.left, placed.top, placed.width, placed.height);
    }
  }
}

void TfrmMain::Clear() {
  // Without this, lines kept from before would come back, and the next text would count as
  // following shown lines.
  log_batch_.Clear();
  memoLog->clear();
}

void TfrmMain::Log(const std::string& Msg) {
  // A new line means that the run has moved on, so the wait is over.
  if (wait_ != nullptr) {
    wait_.reset();
    activateWindow();
  }
  if (log_batch_.Add(Msg)) ShowLog(log_batch_.Take());
}

void TfrmMain::ShowLog(const mirelund::LogText& lines) {
  const QString text = QString::fromUtf8(lines.text.data(), static_cast<qsizetype>(lines.text.size()));
  // Checking first is not enough: the user may have typed into the log since it was cleared, and
  // that text must stay.
  if (lines.first && memoLog->lines().empty()) {
    memoLog->setPlainText(text);
  } else {
    memoLog->appendLines(text);
  }
}

void TfrmMain::ShowWait(const QString& text, bool cancellable) {
  if (wait_ == nullptr) {
    // The lines so far show under the wait.
    if (log_batch_.holds_lines()) ShowLog(log_batch_.Take());
    wait_ = std::make_unique<QProgressDialog>(this);
    wait_->setWindowTitle(windowTitle());
    wait_->setWindowModality(Qt::ApplicationModal);
    // The dialog must stay open until wait_ is reset, so it may not close or reset by itself.
    wait_->setAutoClose(false);
    wait_->setAutoReset(false);
    // A range from 0 to 0 shows a busy indicator, as the length of the wait is unknown.
    wait_->setRange(0, 0);
    wait_->setMinimumDuration(0);
  }
  wait_->setLabelText(text);
  if (cancellable) {
    wait_->setCancelButtonText(QStringLiteral("Cancel"));
  } else {
    // Removes the button; setCancelButtonText makes a new one when a later wait can be cancelled.
    wait_->setCancelButton(nullptr);
  }
  wait_->show();
}

bool TfrmMain::Waiting(const std::string& folder) {
  if (wait_ == nullptr) ShowWait(QString::fromStdString(mirelund::FolderWaitText(folder)), true);
  // The run occupies the GUI thread, so without this the window would not repaint and a click on
  // Cancel would not arrive.
  QApplication::processEvents();
  // The events just handled may have closed the box, so its state is read afresh; a box no longer
  // visible counts as cancelled.
  return wait_ != nullptr && !wait_->wasCanceled() && wait_->isVisible();
}

void TfrmMain::WaitingForFile(const std::string& path) {
  ShowWait(QString::fromStdString(mirelund::FileWaitText(path)), false);
  QApplication::processEvents();
}

void TfrmMain::btnFolderClick() {
  const QString folder = QString::fromStdString(mirelund::FolderFromText(txtFolder->text().toStdString()));
  // An empty start leaves the first folder shown to Qt.
  const QString start = QFileInfo(folder).isDir() ? QFileInfo(folder).absoluteFilePath() : QString();
  const QString chosen = QFileDialog::getExistingDirectory(this, lblFolder->text(), start);
  // A cancelled chooser returns an empty string, and the field keeps its text.
  if (!chosen.isEmpty()) txtFolder->setText(QDir::toNativeSeparators(chosen));
  // The chooser hands the activation back, also where no window manager does.
  activateWindow();
  txtFolder->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::btnGenerateClick() {
  mirelund::ShowEscapingErrors(this, [this] {
    // Declared before batch and so destroyed after it: the kept lines are in the log before the
    // wait box closes, also when an error ends the run.
    struct WaitEnds {
      TfrmMain* form;
      ~WaitEnds() {
        if (form->wait_ == nullptr) return;
        form->wait_.reset();
        form->activateWindow();
      }
    } wait_ends{this};
    const mirelund::LogBatch::Run batch(log_batch_, [this](const mirelund::LogText& lines) { ShowLog(lines); });
    const std::string folder_text = txtFolder->text().toStdString();
    mirelund::Context ctx{mirelund::RealFileSystem(), mirelund::SystemAnsiCodePage(), *this};
    // The count is read when GenerateOutputs asks for it, not at the click.
    mirelund::GenerateOutputs(ctx, folder_text, [this] { return speNumberOfPlayers->Value(); });
  });
}
