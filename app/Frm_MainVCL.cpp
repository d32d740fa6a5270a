/*
 * Builds the main window at fixed pixel coordinates, then serves as the log of the runs it starts.
 * The constructor hands the finished layout to an Anchors object, which places the controls again
 * on each later resize. A click on Generate passes the window itself, the folder text and a way to
 * read the count box to RunGeneration, which can write back through Clear and Log.
 */
#include "app/Frm_MainVCL.h"

#include <QPalette>
#include <QSize>

#include <algorithm>

#include "app/anchors.h"
#include "app/error_display.h"
#include "app/fonts.h"
#include "blocks/outputs.h"

using mirelund::Edge;

namespace {

// The client area that the coordinates below are designed for. Anchors takes its distances from
// it: the log's right margin, for example, is 672 - 24 - 625 = 23.
constexpr QSize kClientSize(672, 760);

const char kDefaultFolder[] =
    "P:\\Tarnwell\\Software\\Orvanta_Generation2\\3rd Party Drivers\\RTI v2.0\\Music Server\\Source\\Configuration";

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
  setObjectName("frmMain");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle("Mirelund");
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  // Set before the children are made, so that they inherit it and the label's size hint below is
  // measured in the right font.
  setFont(mirelund::FormFont());
  resize(kClientSize);

  lblFolder = new QLabel("Template (and destination) Folder", this);
  lblFolder->setObjectName("lblFolder");
  // Like a label sized to its caption: a stand-in font wider or taller than the designed one
  // grows the label rather than cutting its caption.
  const QSize caption = lblFolder->sizeHint();
  // Width and height grow separately: a hint of 180 by 12 gives 180 by 13.
  lblFolder->setGeometry(24, 21, std::max(162, caption.width()), std::max(13, caption.height()));

  txtFolder = new QLineEdit(kDefaultFolder, this);
  txtFolder->setObjectName("txtFolder");
  txtFolder->setGeometry(24, 40, 601, 21);

  btnFolder = new QPushButton("...", this);
  btnFolder->setObjectName("btnFolder");
  btnFolder->setGeometry(624, 38, 25, 25);

  speNumberOfPlayers = new mirelund::SpinEdit(mirelund::kMinPlayerCount, mirelund::kMaxPlayerCount,
                                              mirelund::kDefaultPlayerCount, this);
  speNumberOfPlayers->setObjectName("speNumberOfPlayers");
  speNumberOfPlayers->setGeometry(24, 67, 50, 22);

  btnGenerate = new QPushButton("Generate", this);
  btnGenerate->setObjectName("btnGenerate");
  btnGenerate->setGeometry(80, 67, 75, 25);

  memoLog = new QPlainTextEdit(this);
  memoLog->setObjectName("memoLog");
  memoLog->setGeometry(24, 104, 625, 633);
  memoLog->setFont(mirelund::LogFont());
  memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The log is editable, so without this Tab would type a tab into it and never move on to
  // Generate.
  memoLog->setTabChangesFocus(true);

  // Push buttons take the focus on a mouse press and, while focused, click on Enter and Space;
  // neither is the window's default button.
  for (QPushButton* button : {btnFolder, btnGenerate}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setDefault(false);
    // Qt turns Enter into a click only for a button that is default or auto-default; Space needs
    // neither.
    button->setAutoDefault(true);
  }

  // Comes after all geometry is set, because Add records each control's place at the moment of the
  // call. The window owns the object as its QObject parent, so nothing deletes it here.
  auto* anchors = new mirelund::Anchors(this, kClientSize);
  anchors->Add(lblFolder, Edge::Left | Edge::Top);
  anchors->Add(txtFolder, Edge::Left | Edge::Top | Edge::Right);
  anchors->Add(btnFolder, Edge::Top | Edge::Right);
  anchors->Add(speNumberOfPlayers, Edge::Left | Edge::Top);
  anchors->Add(btnGenerate, Edge::Left | Edge::Top);
  // Held on all four edges, the log takes up the whole change: 100 pixels more each way make it
  // 725 by 733.
  anchors->Add(memoLog, Edge::Left | Edge::Top | Edge::Right | Edge::Bottom);

  // Each call puts its second widget right after its first, so the calls must follow the chain.
  // Generate comes last, although it was created before the log.
  setTabOrder(txtFolder, btnFolder);
  setTabOrder(btnFolder, speNumberOfPlayers);
  setTabOrder(speNumberOfPlayers, memoLog);
  setTabOrder(memoLog, btnGenerate);

  connect(btnGenerate, &QPushButton::clicked, this, &TfrmMain::btnGenerateClick);

  txtFolder->setFocus(Qt::OtherFocusReason);
  // Qt selects a line edit's text by itself for Tab or shortcut focus, not for OtherFocusReason;
  // selected, the default folder is replaced by the first typed character.
  txtFolder->selectAll();
}

void TfrmMain::Clear() { memoLog->clear(); }

// appendPlainText starts a new paragraph itself, so Msg needs no line break at its end, and markup
// in it shows literally.
void TfrmMain::Log(const std::string& Msg) { memoLog->appendPlainText(QString::fromStdString(Msg)); }

void TfrmMain::btnGenerateClick() {
  mirelund::ShowEscapingErrors(this, [this] {
    const std::string folder_text = txtFolder->text().toStdString();
    // The folder is copied before the run, while the count is read only when RunGeneration calls
    // the lambda.
    mirelund::RunGeneration(*this, folder_text, [this] { return speNumberOfPlayers->Value(); });
  });
}
