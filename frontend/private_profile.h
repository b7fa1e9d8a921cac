// The private profile of pxr7setup: an INI file named after the program in the user's
// configuration folder (~/.config/pxr7setup.ini on Linux, %LOCALAPPDATA%\pxr7setup.ini on
// Windows), with the sections "WindowPos" and "Recent File List". pxr7tool reads the most recent
// document from it.
#pragma once

#include <string>

namespace pxr {

inline constexpr char kPxr7ProgramName[] = "pxr7setup";

// The profile file of a program.
std::string PrivateProfilePath(const std::string& programName = kPxr7ProgramName);
// A value of an INI file ("" when the file, the section or the key is missing).
std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key);
// Writes key=value into the section of an INI file, as the system's profile functions do: the
// key's line is replaced where it stands, a new key goes to the end of its section, a new
// section to the end of the file; other lines stay as they are. Section and key names and the
// value are written as they are (the value must not hold a line end). false when the file
// cannot be written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);
// Removes the key's line from the section. false when the file cannot be written.
bool DeleteProfileKey(const std::string& path, const std::string& section, const std::string& key);
// An integer value, or fallback when the key is missing or not a number.
int ReadProfileInt(const std::string& path, const std::string& section, const std::string& key,
                   int fallback);

// "File1" of "Recent File List", or empty.
std::string MostRecentDocument(const std::string& programName = kPxr7ProgramName);

}  // namespace pxr
