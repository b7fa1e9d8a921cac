/*
 * Builds the main window around the document and the injected environment. The menus, toolbar and
 * status bar are created once, in the constructor. New, Open, a recent file and closing the window
 * first go through SaveModified, which may save through OnFileSave or OnFileSaveAs. A successful
 * open or Save As feeds AddRecentFile, which rewrites the recent-file keys of the private profile
 * and rebuilds the menu from them, so the profile is the list's only store. The window rectangle
 * is written to the profile on close and read back by RestoreWindowPosition, and messages go
 * through Prompt().
 */
#include "app7/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "app7/about7dlg.h"
#include "app7/pxrhsview.h"
#include "frontend/private_profile.h"
#include "frontend/widgets/qt_prompt.h"

namespace {

// Appended after the document title in the window caption by UpdateTitle.
constexpr char kFrameTitle[] = "Zelvar";
// Shared by the Open and Save As file dialogs; Save As also adds the gdb suffix when none is
// typed.
constexpr char kFilter[] = "Zelvar Setup (*.gdb)";
// Holds the four window edges; right and bottom are stored one past the last pixel.
constexpr char kPositionSection[] = "WindowPos";
// Holds keys File1 up to File4 (kRecentFiles), with File1 the most recent.
constexpr char kRecentSection[] = "Recent File List";

// Used only for ASCII literals in this file, which are widened as Latin-1 and not looked up for
// translation.
QString Q(const char* s) {
  return QString::fromLatin1(s);
}

}  // namespace

// The view is created before the menus because BuildMenusAndToolbar adds the print actions to it.
// RebuildRecentMenu must come after BuildMenusAndToolbar, which creates the recent-file actions it
// relabels.
CMainFrame::CMainFrame(CPxrhsDoc& document, FrameEnvironment environment, QWidget* parent)
    : QMainWindow(parent), document_(document), env_(std::move(environment)) {
  // The resources must be registered before the window icon below is loaded from them.
  Q_INIT_RESOURCE(pxr7setup);
  // An empty path falls back to pxr::PrivateProfilePath(), so every later profile read and write
  // uses that one file.
  if (env_.profilePath.isEmpty()) {
    env_.profilePath = QString::fromStdString(pxr::PrivateProfilePath());
  }
  setWindowIcon(QIcon(QStringLiteral(":/pxr7setup.png")));
  view_ = new CPxrhsView(this);
  setCentralWidget(view_);
  BuildMenusAndToolbar();
  BuildStatusBar();
  // Each document change (new, open, save, modified flag) re-runs UpdateTitle, so the caption
  // follows the file name.
  connect(&document_, &CPxrhsDoc::Changed, this, &CMainFrame::UpdateTitle);
  UpdateTitle();
  RebuildRecentMenu();
  resize(480, 320);
}

CMainFrame::~CMainFrame() = default;

// An injected prompt wins. Otherwise one QtPrompt parented to this window is created on first use
// and kept in ownPrompt_ for the window's lifetime.
pxr::UserPrompt& CMainFrame::Prompt() {
  if (env_.prompt != nullptr) return *env_.prompt;
  if (!ownPrompt_) ownPrompt_ = std::make_unique<pxr::QtPrompt>(this);
  return *ownPrompt_;
}

void CMainFrame::BuildMenusAndToolbar() {
  // Takes the theme's icon by name and falls back to the style's standard pixmap when the theme
  // has none.
  const auto icon = [this](const char* theme, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(Q(theme), style()->standardIcon(fallback));
  };
  // Creates an action owned by the window whose status tip and What's This text are both the
  // prompt string; an empty key sequence leaves it without a shortcut.
  const auto action = [this](const QString& text, const QKeySequence& key, const char* prompt,
                             auto handler) {
    auto* a = new QAction(text, this);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setStatusTip(Q(prompt));
    a->setWhatsThis(Q(prompt));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };

  QMenu* file = menuBar()->addMenu(tr("&File"));
  auto* newAction =
      action(tr("&New"), QKeySequence::New, "Create a new document", &CMainFrame::OnFileNew);
  newAction->setIcon(icon("document-new", QStyle::SP_FileIcon));
  auto* openAction = action(tr("&Open..."), QKeySequence::Open, "Open an existing document",
                            &CMainFrame::OnFileOpen);
  openAction->setIcon(icon("document-open", QStyle::SP_DialogOpenButton));
  // Save and Save As are wrapped in lambdas; their bool result is used by SaveModified and
  // OnFileSave, not by the menu.
  auto* saveAction =
      action(tr("&Save"), QKeySequence::Save, "Save the active document", [this] { OnFileSave(); });
  saveAction->setIcon(icon("document-save", QStyle::SP_DialogSaveButton));
  auto* saveAsAction = action(tr("Save &As..."), {}, "Save the active document with a new name",
                              [this] { OnFileSaveAs(); });
  file->addAction(newAction);
  file->addAction(openAction);
  file->addAction(saveAction);
  file->addAction(saveAsAction);
  file->addSeparator();
  // Exactly kRecentFiles slots are created once; RebuildRecentMenu later relabels, hides or
  // disables them instead of adding or removing actions.
  for (int i = 0; i < kRecentFiles; ++i) {
    auto* recent = new QAction(this);
    recent->setStatusTip(Q("Open this document"));
    // The path is read from the action's data when the slot is triggered, so the slot opens
    // whatever RebuildRecentMenu last stored. A cancelled save prompt leaves the current document
    // as it is.
    connect(recent, &QAction::triggered, this, [this, recent] {
      if (SaveModified()) OpenDocumentFile(recent->data().toString());
    });
    recentActions_.append(recent);
    file->addAction(recent);
  }
  file->addSeparator();
  // Exit only closes the window, so the save prompt and the position write happen in closeEvent.
  file->addAction(action(tr("E&xit"), {}, "Quit the application; prompts to save documents",
                         [this] { close(); }));

  QMenu* setup = menuBar()->addMenu(tr("&Setup"));
  auto* setupAction = action(tr("PXR7..."), {}, "Update PXR firmware and store configuration",
                             &CMainFrame::OnSetup);
  setupAction->setIcon(icon("preferences-system", QStyle::SP_ComputerIcon));
  setup->addAction(setupAction);

  QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
  QToolBar* toolbar = addToolBar(tr("Toolbar"));
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setMovable(false);
  // The toolbar's own toggle action keeps the menu check mark and the toolbar's visibility in
  // step.
  auto* toolbarAction = toolbar->toggleViewAction();
  toolbarAction->setText(tr("&Toolbar"));
  toolbarAction->setStatusTip(Q("Show or hide the toolbar"));
  viewMenu->addAction(toolbarAction);
  auto* statusAction = new QAction(tr("&Status Bar"), this);
  statusAction->setCheckable(true);
  statusAction->setChecked(true);
  statusAction->setStatusTip(Q("Show or hide the status bar"));
  // Starts checked because the status bar starts visible.
  connect(statusAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
  viewMenu->addAction(statusAction);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  auto* indexAction = action(tr("&Index"), {}, "List Help topics", &CMainFrame::OnHelp);
  help->addAction(indexAction);
  help->addAction(action(tr("&Using Help"), {}, "Display instructions about how to use help",
                         &CMainFrame::OnHelp));
  help->addSeparator();
  auto* aboutAction =
      action(tr("&About ..."), {}, "Display program information, version number and copyright",
             &CMainFrame::OnAbout);
  aboutAction->setIcon(icon("help-about", QStyle::SP_MessageBoxInformation));
  help->addAction(aboutAction);
  // Context help and F1 are added to the window rather than to a menu, so their shortcuts work
  // anywhere in it. Index, Using Help and F1 all open the same help page.
  auto* contextHelp = action(tr("Context Help"), QKeySequence(Qt::SHIFT | Qt::Key_F1),
                             "Display help for clicked on buttons, menus and windows",
                             [] { QWhatsThis::enterWhatsThisMode(); });
  contextHelp->setIcon(icon("help-contextual", QStyle::SP_TitleBarContextHelpButton));
  addAction(contextHelp);
  auto* helpKey =
      action(tr("Help"), QKeySequence(Qt::Key_F1), "List Help topics", &CMainFrame::OnHelp);
  addAction(helpKey);

  // The toolbar's slots, in order.
  toolbar->addAction(newAction);
  toolbar->addAction(openAction);
  toolbar->addAction(saveAction);
  toolbar->addSeparator();
  toolbar->addAction(setupAction);
  toolbar->addSeparator();
  toolbar->addAction(aboutAction);
  toolbar->addAction(contextHelp);

  // Printing the (empty) view: Ctrl+P, and the view's context menu with the preview.
  auto* print = action(tr("&Print..."), QKeySequence::Print, "Print the active document",
                       &CMainFrame::OnPrint);
  // Preview is reachable only from the view's context menu; Print also has the standard Print
  // shortcut at window level.
  auto* preview =
      action(tr("Print Pre&view"), {}, "Display full pages", &CMainFrame::OnPrintPreview);
  addAction(print);
  view_->addAction(print);
  view_->addAction(preview);
  // With ActionsContextMenu, a right click on the view lists exactly the actions added to it:
  // print and preview.
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  view_->setWhatsThis(tr("The setup document. Its values are edited in Setup > PXR7..."));
}

// Shows a Ready message plus three permanent lock-key panes kept in indicators_, which
// KeyIndicator exposes.
void CMainFrame::BuildStatusBar() {
  statusBar()->showMessage(tr("Ready"));
  const char* names[] = {"CAP", "NUM", "SCRL"};
  // The count 3 must match both names[] and the size of indicators_.
  for (int i = 0; i < 3; ++i) {
    indicators_[i] = new QLabel(Q(names[i]), this);
    indicators_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Qt does not report the state of the lock keys on every platform: the panes are shown
    // but stay greyed where it cannot be known.
    indicators_[i]->setEnabled(false);
    indicators_[i]->setToolTip(tr("Key lock state is not reported on this platform"));
    statusBar()->addPermanentWidget(indicators_[i]);
  }
}

// With no path the caption is "Untitled - " followed by kFrameTitle; after opening /x/a.gdb it
// starts with "a.gdb - ".
void CMainFrame::UpdateTitle() {
  setWindowTitle(document_.Title() + QStringLiteral(" - ") + Q(kFrameTitle));
}

// Empty or missing keys are skipped, so a gap moves later entries up: File1=A and File3=C give [A,
// C].
QStringList CMainFrame::RecentFiles() const {
  QStringList files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString f = ProfileString(kRecentSection, QStringLiteral("File%1").arg(i));
    if (!f.isEmpty()) files << f;
  }
  return files;
}

// Reads the key alone, without the skipping done by RecentFiles. If File1 is missing while File2
// exists, the result is empty.
QString CMainFrame::MostRecentFile() const {
  return ProfileString(kRecentSection, QStringLiteral("File1"));
}

QString CMainFrame::ProfileString(const char* section, const QString& key) const {
  return QString::fromStdString(
      pxr::ReadProfileString(env_.profilePath.toStdString(), section, key.toStdString()));
}

// Always reads the WindowPos section, the only one that holds numbers.
int CMainFrame::ProfileInt(const char* key, int fallback) const {
  return pxr::ReadProfileInt(env_.profilePath.toStdString(), kPositionSection, key, fallback);
}

void CMainFrame::WriteProfile(const char* section, const QString& key, const QString& value) {
  pxr::WriteProfileString(env_.profilePath.toStdString(), section, key.toStdString(),
                          value.toStdString());
}

void CMainFrame::AddRecentFile(const QString& path) {
  // The path is made absolute, so one file reached through different relative paths appears only
  // once.
  const QString full = QFileInfo(path).absoluteFilePath();
  QStringList files = RecentFiles();
  // Moves the file to the front. With [A, B, C, D], adding C gives [C, A, B, D]; adding E gives
  // [E, A, B, C, D], which is cut to [E, A, B, C].
  files.removeAll(full);
  files.prepend(full);
  while (files.size() > kRecentFiles) files.removeLast();
  const std::string profile = env_.profilePath.toStdString();
  // Every key is rewritten in order, and keys past the list's end are deleted so no stale entry
  // reappears in RecentFiles.
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString key = QStringLiteral("File%1").arg(i + 1);
    if (i < files.size()) {
      WriteProfile(kRecentSection, key, files[i]);
    } else {
      pxr::DeleteProfileKey(profile, kRecentSection, key.toStdString());
    }
  }
  RebuildRecentMenu();
}

// Rereads the list from the profile on each call instead of keeping it in memory.
void CMainFrame::RebuildRecentMenu() {
  const QStringList files = RecentFiles();
  for (int i = 0; i < kRecentFiles; ++i) {
    QAction* a = recentActions_[i];
    if (i < files.size()) {
      // "&1 path" makes the digit the menu mnemonic; the full path is kept as data for the
      // triggered handler.
      a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]));
      a->setData(files[i]);
      a->setEnabled(true);
      a->setVisible(true);
    } else if (i == 0) {
      a->setText(tr("Recent File"));
      a->setEnabled(false);
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
}

void CMainFrame::RestoreWindowPosition() {
  // A missing leftPos yields kNoPosition and keeps the default size. A missing rightPos or
  // bottomPos reads as 0 and then fails the size test below.
  const int left = ProfileInt("leftPos", kNoPosition);
  if (left == kNoPosition) return;
  const int top = ProfileInt("topPos", 0);
  const int right = ProfileInt("rightPos", 0);
  const int bottom = ProfileInt("bottomPos", 0);
  // The desktop's rectangle: the whole screen, panels included.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect desk = screen->geometry();
  // Rejects a rectangle that leaves the primary screen or has no size. Right and bottom are
  // exclusive, hence the +1: on a screen 1920 pixels wide desk.right() is 1919, so right may be at
  // most 1920.
  if (left < desk.left() || top < desk.top() || right > desk.right() + 1 ||
      bottom > desk.bottom() + 1 || right <= left || bottom <= top) {
    return;
  }
  // Undoes the exclusive edge: a stored right of 500 gives a QRect right() of 499.
  setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

// Ignoring the event vetoes the close when SaveModified returns false, and the window stays open;
// the position has already been written even then.
void CMainFrame::closeEvent(QCloseEvent* event) {
  // The position is written first, only for a window in its normal state.
  if (!isMinimized() && !isMaximized() && !isFullScreen()) {
    const QRect r = geometry();
    WriteProfile(kPositionSection, QStringLiteral("leftPos"), QString::number(r.left()));
    WriteProfile(kPositionSection, QStringLiteral("topPos"), QString::number(r.top()));
    // right() and bottom() are the last pixel inside, so +1 stores exclusive edges: left 100 with
    // width 400 is stored as right 500.
    WriteProfile(kPositionSection, QStringLiteral("rightPos"), QString::number(r.right() + 1));
    WriteProfile(kPositionSection, QStringLiteral("bottomPos"), QString::number(r.bottom() + 1));
  }
  if (!SaveModified()) {
    event->ignore();
    return;
  }
  event->accept();
}

// Yes returns the save's own result, so a failed save or a cancelled Save As also aborts the
// caller's action. No discards the changes; Cancel and any other answer abort.
bool CMainFrame::SaveModified() {
  if (!document_.IsModified()) return true;
  const QString text = tr("Save changes to %1?").arg(document_.Title());
  switch (Prompt().AskYesNoCancel(text.toStdString(), CPxrhsDlg::kAppTitle)) {
    case pxr::UserPrompt::Answer::kYes:
      return OnFileSave();
    case pxr::UserPrompt::Answer::kNo:
      return true;
    default:
      return false;
  }
}

void CMainFrame::OnFileNew() {
  if (!SaveModified()) return;
  document_.OnNewDocument();
}

void CMainFrame::OnFileOpen() {
  if (!SaveModified()) return;
  // An injected chooser replaces the dialog; an empty path from either one means cancel, and
  // nothing happens.
  const QString path = env_.chooseFile
                           ? env_.chooseFile(false, QString())
                           : QFileDialog::getOpenFileName(this, tr("Open"), QString(), Q(kFilter));
  if (!path.isEmpty()) OpenDocumentFile(path);
}

pxr::DocumentResult CMainFrame::OpenDocumentFile(const QString& path) {
  // Only kOk adds the file to the recent list. On kCannotOpen the current document stays loaded.
  // On kUnexpectedFormat it is replaced by a new empty document after the message.
  const pxr::DocumentResult result = document_.OnOpenDocument(path);
  switch (result) {
    case pxr::DocumentResult::kOk:
      AddRecentFile(path);
      break;
    case pxr::DocumentResult::kCannotOpen:
      Prompt().ShowMessage(pxr::kFailedToOpenDocument, CPxrhsDlg::kAppTitle,
                           pxr::UserPrompt::Icon::kExclamation);
      break;
    case pxr::DocumentResult::kUnexpectedFormat:
      Prompt().ShowMessage(pxr::kUnexpectedFileFormat, CPxrhsDlg::kAppTitle,
                           pxr::UserPrompt::Icon::kExclamation);
      document_.OnNewDocument();
      break;
  }
  return result;
}

bool CMainFrame::OnFileSave() {
  // A document that was never saved has no path, so Save turns into Save As.
  if (document_.PathName().isEmpty()) return OnFileSaveAs();
  if (!document_.OnSaveDocument(document_.PathName())) {
    Prompt().ShowMessage("Failed to save document.", CPxrhsDlg::kAppTitle,
                         pxr::UserPrompt::Icon::kExclamation);
    return false;
  }
  return true;
}

bool CMainFrame::OnFileSaveAs() {
  // An untitled document suggests "Untitled.gdb"; a saved one suggests its current full path.
  const QString suggested = document_.PathName().isEmpty()
                                ? document_.Title() + QStringLiteral(".gdb")
                                : document_.PathName();
  QString path;
  if (env_.chooseFile) {
    path = env_.chooseFile(true, suggested);
  } else {
    QFileDialog dialog(this, tr("Save As"), suggested, Q(kFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("gdb"));
    // value(0) gives an empty string when nothing was selected, which counts as cancel below.
    if (dialog.exec() == QDialog::Accepted) path = dialog.selectedFiles().value(0);
  }
  if (path.isEmpty()) return false;
  if (!document_.OnSaveDocument(path)) {
    Prompt().ShowMessage("Failed to save document.", CPxrhsDlg::kAppTitle,
                         pxr::UserPrompt::Icon::kExclamation);
    return false;
  }
  // Only Save As touches the recent list; a plain Save leaves the file where it already stands in
  // the list.
  AddRecentFile(path);
  return true;
}

void CMainFrame::OnSetup() {
  // This is a copy, so filling in the prompt leaves env_.dialog unchanged. The dialog uses the
  // frame's injected prompt unless its own environment names one.
  Pxr7DialogEnvironment dialogEnv = env_.dialog;
  if (dialogEnv.prompt == nullptr) dialogEnv.prompt = env_.prompt;
  // The dialog and its probe session exist only for this call and end when it returns.
  CPxrhsDlg dialog(dialogEnv);
  // Without an injected runner, the dialog runs modally through DoModal.
  document_.OnSetup(
      dialog, env_.runDialog ? env_.runDialog : [](CPxrhsDlg& d) { return d.DoModal(); });
}

void CMainFrame::OnAbout() {
  CAbout7Dlg about(windowIcon(), this);
  about.exec();
}

// Shows HTML from the program's resources in a modal browser with a Close button.
void CMainFrame::OnHelp() {
  QDialog help(this);
  help.setWindowTitle(tr("Zelvar Setup Help"));
  auto* layout = new QVBoxLayout(&help);
  auto* browser = new QTextBrowser(&help);
  QFile page(QStringLiteral(":/help/pxr7setup.html"));
  page.open(QIODevice::ReadOnly);
  browser->setHtml(QString::fromUtf8(page.readAll()));
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
  connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
  layout->addWidget(buttons);
  help.resize(560, 480);
  help.exec();
}

void CMainFrame::OnPrint() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  QPainter painter(&printer);  // the view draws nothing: an empty page
}

// The handler opens a painter on the preview's printer and draws nothing, so the preview shows a
// blank page.
void CMainFrame::OnPrintPreview() {
  QPrintPreviewDialog preview(this);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [](QPrinter* printer) { QPainter painter(printer); });
  preview.exec();
}
