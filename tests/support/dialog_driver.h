// Driving Qt dialogs as a user would in tests: message boxes answered by the test, controls
// found by their caption labels and buttons by their text.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "frontend/user_prompt.h"

namespace pxr::test {

// Message boxes answered by the test: every message is recorded, questions get `answer`.
struct ScriptedPrompt final : UserPrompt {
  struct Shown {
    QString text, caption;
    Icon icon;
  };
  QList<Shown> messages;
  QStringList questions;
  bool answer = true;
  int waitDepth = 0;
  int maxWaitDepth = 0;
  void ShowMessage(std::string_view text, std::string_view caption, Icon icon) override {
    messages.push_back({QString::fromUtf8(text.data(), text.size()),
                        QString::fromUtf8(caption.data(), caption.size()), icon});
  }
  bool AskYesNo(std::string_view text, std::string_view) override {
    questions << QString::fromUtf8(text.data(), text.size());
    return answer;
  }
  Answer AskYesNoCancel(std::string_view text, std::string_view) override {
    questions << QString::fromUtf8(text.data(), text.size());
    return threeWay;
  }
  Answer threeWay = Answer::kYes;
  void BeginWaitCursor() override { maxWaitDepth = std::max(maxWaitDepth, ++waitDepth); }
  void EndWaitCursor() override { --waitDepth; }
  QString Last() const { return messages.isEmpty() ? QString() : messages.back().text; }
};

// The control whose caption label reads `caption` (found the way a screen reader would).
template <class T = QWidget>
inline T* Control(QWidget* dialog, const QString& caption) {
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text() == caption && label->buddy() != nullptr)
      return qobject_cast<T*>(label->buddy());
  }
  return nullptr;
}

inline QPushButton* Button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

inline QString Text(QWidget* dialog, const QString& caption) {
  auto* edit = Control<QLineEdit>(dialog, caption);
  return edit ? edit->text() : QStringLiteral("<no control>");
}

}  // namespace pxr::test
