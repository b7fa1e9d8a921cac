// The main window's view: it draws nothing; all work happens in the Setup dialog. It offers
// printing of its (empty) page through its context menu and Ctrl+P.
#pragma once

#include <QWidget>

class CPxrhsView : public QWidget {
  Q_OBJECT

 public:
  explicit CPxrhsView(QWidget* parent = nullptr) : QWidget(parent) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
  }
};
