// The console a tool writes to. One implementation per operating system.
#pragma once

#include <cstdio>

namespace pxr {

// True when the stream is a terminal (a progress bar can be redrawn in place).
bool IsTerminal(std::FILE* stream);
// The terminal's width in columns; 80 when it cannot tell.
int TerminalColumns(std::FILE* stream);

}  // namespace pxr
