#include "frontend/private_profile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace pxr {

std::string PrivateProfilePath(const std::string& programName) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(folder)
      .filePath(QString::fromStdString(programName) + QStringLiteral(".ini"))
      .toStdString();
}

std::string MostRecentDocument(const std::string& programName) {
  QSettings profile(QString::fromStdString(PrivateProfilePath(programName)), QSettings::IniFormat);
  return profile.value(QStringLiteral("Recent File List/File1")).toString().toStdString();
}

}  // namespace pxr
