// The setup document of pxr7setup: the channel and the network configuration (the .gdb file of
// frontend/setup_document.h), its file name and its modified flag, and the Setup command.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "frontend/setup_document.h"

class CPxrhsDlg;

class CPxrhsDoc : public QObject {
  Q_OBJECT

 public:
  // Runs the dialog filled with the values; returns its result (QDialog::Accepted or not).
  using DialogRunner = std::function<int(CPxrhsDlg&)>;

  CPxrhsDoc() = default;

  // File New: the defaults, no name, not modified.
  void OnNewDocument();
  // Reads the file (from the defaults on). On failure the document stays as it was.
  pxr::DocumentResult OnOpenDocument(const QString& path);
  // Writes the file atomically: a failed or interrupted save leaves the old file as it was.
  bool OnSaveDocument(const QString& path);

  // The Setup command: the seven values into the dialog, the dialog run, and on OK the values
  // back (SetValues).
  void OnSetup(CPxrhsDlg& dialog, const DialogRunner& run);

  // The document's values; SetValues marks the document modified when they differ from these.
  const pxr::SetupDocument& Values() const { return data_; }
  void SetValues(const pxr::SetupDocument& values);

  const pxr::SetupDocument& Data() const { return data_; }
  pxr::SetupDocument& Data() { return data_; }
  const QString& PathName() const { return path_; }
  // "Untitled" or the file name without its folder.
  QString Title() const;
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true);

 signals:
  void Changed();

 private:
  pxr::SetupDocument data_;
  QString path_;
  bool modified_ = false;
};
