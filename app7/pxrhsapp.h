// The pxr7setup application: the document and its main window, and start-up: the command line
// as one file name, else the most recent document when it exists and is writable, else a new
// document.
#pragma once

#include <QString>
#include <memory>

#include "app7/mainframe.h"
#include "app7/pxrhsdoc.h"

class CPxrhsApp {
 public:
  static constexpr char kAppTitle[] = "Zelvar Setup";

  explicit CPxrhsApp(FrameEnvironment environment = {}) : env_(std::move(environment)) {}

  // Creates the main window and opens the start-up document. false when the start-up file
  // could not be opened or read (its message has been shown; the program ends).
  bool InitInstance(const QString& commandLine);

  CMainFrame* MainFrame() { return frame_.get(); }
  CPxrhsDoc& Document() { return document_; }

 private:
  FrameEnvironment env_;
  CPxrhsDoc document_;
  std::unique_ptr<CMainFrame> frame_;
};
