#include "app7/pxrhsdoc.h"

#include <QDialog>
#include <QFileInfo>
#include <QSaveFile>

#include "app7/pxrhsdlg.h"

namespace {

// The document's strings are bytes: shown and taken back one to one as Latin-1.
QString Text(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string Bytes(const QString& text) {
  return text.toLatin1().toStdString();
}

pxr::DialogValues DialogValuesOf(const pxr::SetupDocument& d) {
  return {.portIndex = d.portIndex,
          .speedIndex = d.speedIndex,
          .pxrIp = Text(d.pxrIp),
          .subnetMask = Text(d.subnetMask),
          .gateway = Text(d.gateway),
          .hostIp = Text(d.hostIp),
          .configFile = Text(d.configFile)};
}

// The document with the dialog's values (and the rest as it was).
pxr::SetupDocument WithDialogValues(pxr::SetupDocument d, const pxr::DialogValues& v) {
  d.portIndex = v.portIndex;
  d.speedIndex = v.speedIndex;
  d.pxrIp = Bytes(v.pxrIp);
  d.subnetMask = Bytes(v.subnetMask);
  d.gateway = Bytes(v.gateway);
  d.hostIp = Bytes(v.hostIp);
  d.configFile = Bytes(v.configFile);
  return d;
}

}  // namespace

void CPxrhsDoc::OnNewDocument() {
  data_ = pxr::SetupDocument();
  path_.clear();
  modified_ = false;
  emit Changed();
}

pxr::DocumentResult CPxrhsDoc::OnOpenDocument(const QString& path) {
  pxr::SetupDocument loaded;
  const pxr::DocumentResult result = pxr::LoadSetupDocument(path.toStdString(), loaded);
  if (result == pxr::DocumentResult::kOk) {
    data_ = loaded;
    path_ = path;
    modified_ = false;
    emit Changed();
  }
  return result;
}

bool CPxrhsDoc::OnSaveDocument(const QString& path) {
  const std::vector<uint8_t> bytes = pxr::EncodeSetupDocument(data_);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const auto size = static_cast<qint64>(bytes.size());
  // A short write (a full disk, a size limit) keeps the old file. The bytes are flushed and
  // checked here: commit() does not look at the result of its own flush, and would put a
  // short file in place of the old one.
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.flush()) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) return false;
  path_ = path;
  modified_ = false;
  emit Changed();
  return true;
}

void CPxrhsDoc::OnSetup(CPxrhsDlg& dialog, const DialogRunner& run) {
  dialog.SetValues(DialogValuesOf(data_));
  if (run(dialog) != QDialog::Accepted) return;
  SetValues(WithDialogValues(data_, dialog.Values()));
}

void CPxrhsDoc::SetValues(const pxr::SetupDocument& values) {
  if (values == data_) return;
  data_ = values;
  SetModifiedFlag(true);
}

QString CPxrhsDoc::Title() const {
  return path_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path_).fileName();
}

void CPxrhsDoc::SetModifiedFlag(bool modified) {
  modified_ = modified;
  emit Changed();
}
