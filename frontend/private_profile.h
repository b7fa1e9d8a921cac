// The private profile of pxr7setup: an INI file named after the program in the user's
// configuration folder (~/.config/pxr7setup.ini on Linux), with the sections "WindowPos" and
// "Recent File List". pxr7tool reads the most recent document from it.
#pragma once

#include <string>

namespace pxr {

inline constexpr char kPxr7ProgramName[] = "pxr7setup";

// The profile file of a program.
std::string PrivateProfilePath(const std::string& programName = kPxr7ProgramName);
// "File1" of "Recent File List", or empty.
std::string MostRecentDocument(const std::string& programName = kPxr7ProgramName);

}  // namespace pxr
