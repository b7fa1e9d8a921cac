// About box of pxr7setup: the program icon, its version and the debugger it serves.
#pragma once

#include <QDialog>
#include <QIcon>
#include <memory>

namespace Ui {
class CAbout7Dlg;
}

class CAbout7Dlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAbout7Dlg(const QIcon& icon, QWidget* parent = nullptr);
  ~CAbout7Dlg() override;

 private:
  std::unique_ptr<Ui::CAbout7Dlg> ui_;
};
