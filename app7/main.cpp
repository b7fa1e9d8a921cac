// pxr7setup: the PXR7 setup program.
#include <QApplication>

#include "app7/pxrhsapp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pxr7setup"));
  // The command line is one file name, spaces included.
  QStringList parts;
  for (int i = 1; i < argc; ++i) parts << QString::fromLocal8Bit(argv[i]);
  FrameEnvironment env;
  // One progress state for the whole run: the firmware progress is never reset in between.
  pxr::ProgressState progress;
  env.dialog.progress = &progress;
  const QByteArray firmwareDir = qgetenv("PXRSETUP_FIRMWARE_DIR");
  if (!firmwareDir.isEmpty()) env.dialog.firmwareDirectory = firmwareDir.toStdString();
  CPxrhsApp setup(env);
  if (!setup.InitInstance(parts.join(QLatin1Char(' ')))) return 1;
  return QApplication::exec();
}
