/*
 * Drives the PXR7 logic-device update. The JEDEC fuse map chosen by serial text and version is
 * read first. Then the mode is switched on, the device identifier checked and the device erased,
 * each row is written and read back, and the UES label is written and verified. Every step ends
 * its wait cursor and shows its own message on failure, so the && chain stops at the first failing
 * step without a second message.
 */
#include "logic/logic_program.h"

#include <cstdio>

#include "firmware/firmware_files.h"
#include "link/status.h"
#include "procedure/progress.h"
#include "procedure/user_notice.h"

namespace pxr::pxr7 {

namespace {

constexpr char kLabelPrefix[] = "B6001E7";
// The UES is 15 bytes, so UesBits always yields 120 characters.
constexpr size_t kUesBytes = 15;

// "Logic: Programming ... ( 42% )" for row r: r x 100 / 134, so 0 to 99.
// Every row shows its text, whatever the last percentage shown.
void ShowRowProgress(Reporter& report, std::string_view label, int row) {
  // Integer division gives 0 for row 0 and 99 for row 133 (13300 / 134), while the counter shows
  // row + 1, so the last row reads 134 of 134.
  SetProgressText(report.status, label, static_cast<unsigned>(row * 100 / jedec::kRows),
                  {static_cast<uint64_t>(row + 1), static_cast<uint64_t>(jedec::kRows)});
}

}  // namespace

std::string UesLabel(uint16_t version) {
  char digits[4];
  // Only 1 to 255 are printed; the four-byte buffer holds three digits and the NUL. For example,
  // 42 gives "042", and 0 or 300 give "000".
  std::snprintf(digits, sizeof digits, "%03u",
                version >= 1 && version <= 255 ? static_cast<unsigned>(version) : 0u);
  return std::string(kLabelPrefix) + digits;
}

std::string UesBits(std::string_view label) {
  std::string bits;
  bits.reserve(kUesBytes * 8);
  for (size_t i = 0; i < kUesBytes; ++i) {
    // Bytes past the label's end are 0, so a 10-character label ends in five "00000000" groups.
    // Bits go out MSB first, so 'A' (0x41) gives "01000001".
    const auto byte = i < label.size() ? static_cast<uint8_t>(label[i]) : uint8_t{0};
    for (int bit = 7; bit >= 0; --bit) bits.push_back((byte >> bit) & 1 ? '1' : '0');
  }
  return bits;
}

const char* JedecBaseName(std::string_view serialText) {
  // An 8-character serial, or a 10-character one ending in anything but 'C', gets kJedecBaseName.
  return serialText.size() == 10 && serialText[9] == 'C' ? kJedecBaseNameC : kJedecBaseName;
}

template <class Request>
bool LogicProgrammer::Run(Request request) {
  WaitCursor cursor(notice_);
  const int32_t rc = request();
  cursor.End();
  // The wait cursor has already ended when the message appears.
  if (rc != status::kOk) notice_.ShowMessage(kCommunicationFailed);
  return rc == status::kOk;
}

bool LogicProgrammer::EnterLogicMode() {
  return Run([&] { return requests_.LogicSetMode(true); });
}

bool LogicProgrammer::LeaveLogicMode() {
  return Run([&] { return requests_.LogicSetMode(false); });
}

bool LogicProgrammer::CheckLogicDevice() {
  uint8_t identifier = 0;
  if (!Run([&] { return requests_.LogicReadId(identifier); })) return false;
  if (identifier != logic::kIspLsiIdentifier) {
    notice_.ShowMessage("Logic: Unknown ispLSI device type!");
    return false;
  }
  return true;
}

bool LogicProgrammer::EraseLogic() {
  report_.Status("Logic: Erasing ...");
  return Run([&] { return requests_.LogicBulkErase(); });
}

bool LogicProgrammer::ProgramLogic(const FuseMap& fuseMap) {
  report_.Status("Logic: Programming ...");
  WaitCursor cursor(notice_);
  for (int r = 0; r < jedec::kRows; ++r) {
    const std::string_view row =
        static_cast<size_t>(r) < fuseMap.size() ? std::string_view(fuseMap[r]) : "";
    const int32_t rc = requests_.LogicWriteRow(static_cast<uint8_t>(r), row);
    // Progress is shown before rc is checked, so a failing row still appears in the status line.
    ShowRowProgress(report_, "Logic: Programming ...", r);
    if (rc != status::kOk) {
      cursor.End();
      notice_.ShowMessage(kCommunicationFailed);
      return false;
    }
  }
  return true;
}

bool LogicProgrammer::VerifyLogic(const FuseMap& fuseMap) {
  report_.Status("Logic: Verifying ...");
  WaitCursor cursor(notice_);
  std::string programmed, erased;
  const auto fail = [&](const char* message) {
    cursor.End();
    notice_.ShowMessage(message);
    return false;
  };
  for (int r = 0; r < jedec::kRows; ++r) {
    const int32_t rc = requests_.LogicReadRow(static_cast<uint8_t>(r), programmed, erased);
    ShowRowProgress(report_, "Logic: Verifying ...", r);
    if (rc != status::kOk) return fail(kCommunicationFailed);
    const std::string_view row =
        static_cast<size_t>(r) < fuseMap.size() ? std::string_view(fuseMap[r]) : "";
    // Both readings of the row, the programmed one and the erased one, must equal the file row.
    if (programmed != row) return fail("Logic: Fuse map programmed verification failed!");
    if (erased != row) return fail("Logic: Fuse map erased verification failed!");
  }
  return true;
}

bool LogicProgrammer::StoreUes(std::string_view label) {
  WaitCursor cursor(notice_);
  const auto fail = [&](const char* message) {
    cursor.End();
    notice_.ShowMessage(message);
    return false;
  };
  const std::string bits = UesBits(label);
  if (requests_.LogicWriteUes(bits) != status::kOk) return fail(kCommunicationFailed);
  std::string ues;
  if (requests_.LogicReadUes(ues) != status::kOk) return fail(kCommunicationFailed);
  // The read-back must match the written bit string exactly before the UES counts as stored.
  if (ues != bits) return fail("Logic: UES verify failed!");
  return true;
}

bool LogicProgrammer::UpdateLogic(uint16_t newestLogicVersion, std::string_view serialText,
                                  const FirmwareFiles& files) {
  const std::string label = UesLabel(newestLogicVersion);
  const std::string path = files.FirmwarePath(JedecBaseName(serialText), newestLogicVersion);
  FuseMap fuseMap;
  // The file is read whole before the mode is switched on: a bad file never erases the device.
  const bool ok = ReadJedecFuseMap(path, fuseMap, report_.status, notice_) && EnterLogicMode() &&
                  CheckLogicDevice() && EraseLogic() && ProgramLogic(fuseMap) &&
                  VerifyLogic(fuseMap) && StoreUes(label);
  // Leaving runs whatever happened, even when the file read failed before the mode was entered.
  // Its result does not change ok, though its own failure still shows a message.
  LeaveLogicMode();
  return ok;
}

bool LogicProgrammer::EraseLogicDevice() {
  // Works as UpdateLogic does, without a file: leaving is always attempted and its result is
  // ignored.
  const bool ok = EnterLogicMode() && CheckLogicDevice() && EraseLogic();
  LeaveLogicMode();
  return ok;
}

}  // namespace pxr::pxr7
