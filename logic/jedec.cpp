#include "logic/jedec.h"

#include <cstring>

#include "procedure/progress.h"
#include "procedure/text_file.h"
#include "procedure/user_notice.h"

namespace pxr {

bool ReadJedecFuseMap(const std::string& fileName, FuseMap& fuseMap, StatusLine& status,
                      UserNotice& notice) {
  status.SetStatusText("Logic: Reading JEDEC File ...");
  fuseMap.clear();
  fuseMap.resize(jedec::kRows);
  TextFile file;
  if (!file.Open(fileName)) {
    notice.ShowMessage("Logic: Cannot open JEDEC file!");
    return false;
  }
  char piece[jedec::kPieceSize + 1];
  for (;;) {
    if (file.ReadLine(piece, sizeof piece) == 0) {
      notice.ShowMessage("Logic: Illegal JEDEC file format!");
      return false;
    }
    if (std::strcmp(piece, jedec::kFuseListLine) == 0) break;
  }
  WaitCursor cursor(notice);
  for (std::string& row : fuseMap) {
    row.clear();
    for (int k = 0; k < jedec::kPiecesPerRow; ++k) {
      if (file.ReadLine(piece, sizeof piece) == 0) continue;
      const size_t run = std::strspn(piece, "01");
      row.append(piece, run);
    }
    if (row.size() != static_cast<size_t>(jedec::kRowFuses)) {
      file.Close();
      cursor.End();
      notice.ShowMessage("Illegal JEDEC file format!");
      return false;
    }
  }
  return true;
}

}  // namespace pxr
