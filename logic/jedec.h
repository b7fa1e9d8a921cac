// JEDEC fuse-map reader for the PXR7's ispLSI logic device: from the "*L00000" line on, 134 fuse
// rows of 240 fuses, each row built from four pieces of at most 80 characters. The rows stay
// text ("0"/"1"), as the loader takes and returns them.
#pragma once

#include <string>
#include <vector>

namespace pxr {

class StatusLine;
class UserNotice;

namespace jedec {
inline constexpr int kRows = 134;
inline constexpr int kRowFuses = 240;
inline constexpr int kPiecesPerRow = 4;
inline constexpr int kPieceSize = 80;  // characters a piece at most, its line feed included
inline constexpr char kFuseListLine[] = "*L00000\n";
}  // namespace jedec

using FuseMap = std::vector<std::string>;

// Reads the file (text mode: CR LF reads as LF) into fuseMap, which always has 134 rows
// afterwards, complete or not. true when every row has 240 fuses; false after a message:
// "Logic: Cannot open JEDEC file!", "Logic: Illegal JEDEC file format!" (no fuse list) or
// "Illegal JEDEC file format!" (a row of another length, or a fuse count (QF) or fuse checksum
// (C) that the file states and the rows do not match).
bool ReadJedecFuseMap(const std::string& fileName, FuseMap& fuseMap, StatusLine& status,
                      UserNotice& notice);

}  // namespace pxr
