// Where the running program lives: firmware and logic files are looked up beside it.
// One implementation per operating system (linux_program_path.cpp, win32_program_path.cpp).
#pragma once

#include <string>

namespace pxr {

// Directory of the running program's executable (its real path), with a trailing separator;
// "./" (".\" on Windows) when the system cannot tell.
std::string ProgramDirectory();

}  // namespace pxr
