// The private profile of pxr7setup: an INI file named after the program in the user's
// configuration folder (~/.config/pxr7setup.ini on Linux, %LOCALAPPDATA%\pxr7setup.ini on
// Windows), with the sections "WindowPos" and "Recent File List". pxr7tool reads the most recent
// document from it.
#pragma once

#include <string>

namespace pxr {

inline constexpr char kPxr7ProgramName[] = "pxr7setup";

// The user's configuration folder (one implementation per operating system).
std::string ConfigFolder();
// The profile file of a program.
std::string PrivateProfilePath(const std::string& programName = kPxr7ProgramName);
// A value of an INI file ("" when the file, the section or the key is missing).
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key);
// "File1" of "Recent File List", or empty.
std::string MostRecentDocument(const std::string& programName = kPxr7ProgramName);

}  // namespace pxr
