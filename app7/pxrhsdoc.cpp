#include "app7/pxrhsdoc.h"

#include <QDialog>
#include <QFileInfo>
#include <QSaveFile>

#include "app7/pxrhsdlg.h"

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
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  if (!file.commit()) return false;
  path_ = path;
  modified_ = false;
  emit Changed();
  return true;
}

void CPxrhsDoc::OnSetup(CPxrhsDlg& dialog, const DialogRunner& run) {
  const auto q = [](const std::string& s) { return QString::fromStdString(s); };
  const pxr::DialogValues before{data_.portIndex,     data_.speedIndex, q(data_.pxrIp),
                                 q(data_.subnetMask), q(data_.gateway), q(data_.hostIp),
                                 q(data_.configFile)};
  dialog.SetValues(before);
  if (run(dialog) != QDialog::Accepted) return;
  const pxr::DialogValues& after = dialog.Values();
  if (after == before) return;
  data_.portIndex = after.portIndex;
  data_.speedIndex = after.speedIndex;
  data_.pxrIp = after.pxrIp.toStdString();
  data_.subnetMask = after.subnetMask.toStdString();
  data_.gateway = after.gateway.toStdString();
  data_.hostIp = after.hostIp.toStdString();
  data_.configFile = after.configFile.toStdString();
  SetModifiedFlag(true);
}

QString CPxrhsDoc::Title() const {
  return path_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path_).fileName();
}

void CPxrhsDoc::SetModifiedFlag(bool modified) {
  modified_ = modified;
  emit Changed();
}
