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
  dialog.m_speedIndex = data_.speedIndex;
  dialog.m_portIndex = data_.portIndex;
  dialog.m_pxrIp = q(data_.pxrIp);
  dialog.m_hostIp = q(data_.hostIp);
  dialog.m_configFile = q(data_.configFile);
  dialog.m_subnetMask = q(data_.subnetMask);
  dialog.m_gateway = q(data_.gateway);
  if (run(dialog) != QDialog::Accepted) return;
  pxr::SetupDocument now = data_;
  now.speedIndex = dialog.m_speedIndex;
  now.portIndex = dialog.m_portIndex;
  now.pxrIp = dialog.m_pxrIp.toStdString();
  now.hostIp = dialog.m_hostIp.toStdString();
  now.configFile = dialog.m_configFile.toStdString();
  now.subnetMask = dialog.m_subnetMask.toStdString();
  now.gateway = dialog.m_gateway.toStdString();
  const bool same = now.speedIndex == data_.speedIndex && now.portIndex == data_.portIndex &&
                    now.pxrIp == data_.pxrIp && now.hostIp == data_.hostIp &&
                    now.configFile == data_.configFile && now.subnetMask == data_.subnetMask &&
                    now.gateway == data_.gateway;
  if (same) return;
  data_ = now;
  SetModifiedFlag(true);
}

QString CPxrhsDoc::Title() const {
  return path_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path_).fileName();
}

void CPxrhsDoc::SetModifiedFlag(bool modified) {
  modified_ = modified;
  emit Changed();
}
