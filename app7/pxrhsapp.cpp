#include "app7/pxrhsapp.h"

#include <QFileInfo>
#include <QSettings>

bool CPxrhsApp::InitInstance(const QString& commandLine) {
  frame_ = std::make_unique<CMainFrame>(document_, env_);
  frame_->RestoreWindowPosition();
  QString file = commandLine;
  if (file.isEmpty()) {
    const QStringList recent = frame_->RecentFiles();
    const QString first = recent.value(0);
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
