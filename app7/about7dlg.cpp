/*
 * Builds the About box from its form, shows the given icon at 32 by 32 pixels, and accepts on OK.
 */
#include "app7/about7dlg.h"

#include "ui_about7dlg.h"

CAbout7Dlg::CAbout7Dlg(const QIcon& icon, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CAbout7Dlg>()) {
  ui_->setupUi(this);
  ui_->iconLabel->setPixmap(icon.pixmap(32, 32));
  connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

CAbout7Dlg::~CAbout7Dlg() = default;
