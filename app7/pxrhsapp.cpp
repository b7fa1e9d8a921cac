#include "app7/pxrhsapp.h"

#include <QFileInfo>

bool CPxrhsApp::InitInstance(const QString& commandLine) {
  frame_ = std::make_unique<CMainFrame>(document_, env_);
  frame_->RestoreWindowPosition();
  QString file = commandLine;
  if (file.isEmpty()) {
    // "File1" only: with no most recent file the program starts with a new document.
    const QString first = frame_->MostRecentFile();
    const QFileInfo info(first);
    if (!first.isEmpty() && info.exists() && info.isWritable()) file = first;
  }
  if (file.isEmpty()) {
    document_.OnNewDocument();
  } else if (frame_->OpenDocumentFile(file) != pxr::DocumentResult::kOk) {
    frame_.reset();  // the window goes, and the program ends after the message
    return false;
  }
  frame_->show();
  return true;
}
