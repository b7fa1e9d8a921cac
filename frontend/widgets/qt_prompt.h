// Message boxes and the wait cursor with Qt Widgets.
#pragma once

#include <QWidget>

#include "frontend/user_prompt.h"

namespace pxr {

// UserPrompt made with Qt Widgets message boxes and Qt's application override cursor.
class QtPrompt final : public UserPrompt {
 public:
  explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void ShowMessage(std::string_view text, std::string_view caption, Icon icon) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  Answer AskYesNoCancel(std::string_view text, std::string_view caption) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

 private:
  // Parent given to every message box; null leaves the boxes without a parent.
  QWidget* parent_;
};

}  // namespace pxr
