// What a procedure that talks to the user reports through beyond the status line: a message box
// (an OK button, no icon, the application title as caption) and the wait cursor, whose begin and
// end come in nested pairs. Implemented by the dialogs, the command-line tools and the tests.
#pragma once

#include <string_view>

namespace pxr {

class UserNotice {
 public:
  virtual ~UserNotice() = default;
  virtual void ShowMessage(std::string_view text) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
};

// Begins the wait cursor and ends it when it goes out of scope, unless ended before. Works on
// anything with BeginWaitCursor/EndWaitCursor: a UserNotice, or a dialog's UserPrompt.
template <class Cursor>
class WaitCursor {
 public:
  explicit WaitCursor(Cursor& notice) : notice_(notice) { notice_.BeginWaitCursor(); }
  ~WaitCursor() { End(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void End() {
    if (active_) notice_.EndWaitCursor();
    active_ = false;
  }

 private:
  Cursor& notice_;
  bool active_ = true;
};

}  // namespace pxr
