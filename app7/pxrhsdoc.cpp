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
  // The document's strings are bytes: shown and taken back one to one as Latin-1.
  const auto q = [](const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
  };
  const auto bytes = [](const QString& s) { return s.toLatin1().toStdString(); };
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
  now.pxrIp = bytes(dialog.m_pxrIp);
  now.hostIp = bytes(dialog.m_hostIp);
  now.configFile = bytes(dialog.m_configFile);
  now.subnetMask = bytes(dialog.m_subnetMask);
  now.gateway = bytes(dialog.m_gateway);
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
