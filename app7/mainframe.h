// The main window of pxr7setup: menus, toolbar and status bar around the empty view; the File
// commands with the save prompt and the recent-file list; the window position in the private
// profile; print, help and About.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "app7/pxrhsdlg.h"
#include "app7/pxrhsdoc.h"

class QAction;
class QLabel;
class CPxrhsView;

// What the main window is built with: what tests or the program inject.
struct FrameEnvironment {
  pxr::UserPrompt* prompt = nullptr;  // null: Qt message boxes
  Pxr7DialogEnvironment dialog;
  // Chooses a file for Open (save false) or Save As (save true); empty: cancelled. Null: the
  // file dialogs with the filter "Zelvar Setup (*.gdb)".
  std::function<QString(bool save, const QString& suggested)> chooseFile;
  // Runs the Setup dialog (null: modally); tests drive it from here.
  CPxrhsDoc::DialogRunner runDialog;
  // The private profile (an INI file); empty: pxr7setup's in the user's configuration folder.
  QString profilePath;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kRecentFiles = 4;
  static constexpr int kNoPosition = 65535;

  CMainFrame(CPxrhsDoc& document, FrameEnvironment environment, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Applies the stored window position ("WindowPos") when it lies on the screen.
  void RestoreWindowPosition();
  // The file commands. Open/New ask to save a modified document first.
  void OnFileNew();
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();
  // Opens path as the document; shows the framework's messages on failure. The result says
  // what happened.
  pxr::DocumentResult OpenDocumentFile(const QString& path);
  void OnSetup();
  void OnAbout();
  void OnHelp();
  void OnPrint();
  void OnPrintPreview();
  // Asks "Save changes to %1?" for a modified document; false when the user cancelled.
  bool SaveModified();
  // The recent-file list, most recent first.
  QStringList RecentFiles() const;
  // "File1" of "Recent File List" as it stands (empty when missing).
  QString MostRecentFile() const;

  CPxrhsView* View() { return view_; }
  QLabel* KeyIndicator(int i) { return indicators_[i]; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenusAndToolbar();
  void BuildStatusBar();
  void UpdateTitle();
  void AddRecentFile(const QString& path);
  void RebuildRecentMenu();
  // The private profile, through the project's own INI code so that the file keeps the
  // sections and keys exactly as named.
  QString ProfileString(const char* section, const QString& key) const;
  int ProfileInt(const char* key, int fallback) const;  // in "WindowPos"
  void WriteProfile(const char* section, const QString& key, const QString& value);
  pxr::UserPrompt& Prompt();

  CPxrhsDoc& document_;
  FrameEnvironment env_;
  std::unique_ptr<pxr::UserPrompt> ownPrompt_;
  CPxrhsView* view_;
  QList<QAction*> recentActions_;
  QLabel* indicators_[3] = {};
};
