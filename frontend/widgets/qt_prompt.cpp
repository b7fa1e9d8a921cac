/*
 * Shows modal Qt message boxes owned by parent_ and maps the button pressed to the prompt's
 * answers. The wait cursor uses Qt's application-wide override cursor.
 */
#include "frontend/widgets/qt_prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace pxr {

namespace {
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

void QtPrompt::ShowMessage(std::string_view text, std::string_view caption, Icon icon) {
  // Qt has one icon for warnings and exclamations.
  QMessageBox box(icon == Icon::kNone ? QMessageBox::NoIcon : QMessageBox::Warning, Text(caption),
                  Text(text), QMessageBox::Ok, parent_);
  box.exec();
}

UserPrompt::Answer QtPrompt::AskYesNoCancel(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Question, Text(caption), Text(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    // Cancel and any other result of exec, such as closing the box, end here as kCancel.
    default:
      return Answer::kCancel;
  }
}

bool QtPrompt::AskYesNo(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Question, Text(caption), Text(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  // Any result other than Yes, including closing the box, counts as No.
  return box.exec() == QMessageBox::Yes;
}

void QtPrompt::BeginWaitCursor() {
  // Override cursors stack, so each BeginWaitCursor needs exactly one EndWaitCursor to undo it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtPrompt::EndWaitCursor() {
  QApplication::restoreOverrideCursor();
}

}  // namespace pxr
