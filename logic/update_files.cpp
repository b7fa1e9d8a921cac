/*
 * Checks each chosen step's file before the Update starts. The firmware file must open and pass
 * FirmwareFileUsable. The logic step's JEDEC file is found by the serial text's base name and the
 * logic version, and must parse.
 */
#include "logic/update_files.h"

#include "firmware/firmware_files.h"
#include "firmware/pxr7_update.h"
#include "logic/jedec.h"
#include "logic/logic_program.h"
#include "procedure/progress.h"
#include "procedure/text_file.h"

namespace pxr::pxr7 {

UpdateFilesResult CheckUpdateFiles(const UpdateFiles& update, const FirmwareFiles& files,
                                   Reporter& report, UserNotice& notice) {
  if (update.firmware) {
    TextFile file;
    if (!file.Open(update.firmwarePath)) return UpdateFilesResult::kBadFirmware;
    if (!FirmwareFileUsable(file)) {
      report.Status("Firmware: Programming Flash ... failed!");
      return UpdateFilesResult::kBadFirmware;
    }
  }
  if (update.logic) {
    const std::string path =
        files.FirmwarePath(JedecBaseName(update.serialText), update.logicVersion);
    // The fuse map is read only to prove the file parses, and is dropped on return.
    FuseMap fuseMap;
    if (!ReadJedecFuseMap(path, fuseMap, report.status, notice)) {
      return UpdateFilesResult::kBadLogic;
    }
  }
  return UpdateFilesResult::kOk;
}

}  // namespace pxr::pxr7
