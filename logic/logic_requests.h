// The PXR7 loader's requests for its logic device, each one transaction on the PXR7 link.
//
// Results: the transaction's negative status as it comes, -4005 for a read reply of the wrong
// length, otherwise 0. Replies that are not read are not examined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pxr::pxr7 {

class Loader;

namespace logic {
inline constexpr uint8_t kSetMode = 0x69;
inline constexpr uint8_t kReadId = 0x6A;
inline constexpr uint8_t kReadRow = 0x6B;
inline constexpr uint8_t kWriteRow = 0x6C;
inline constexpr uint8_t kReadUes = 0x6D;
inline constexpr uint8_t kWriteUes = 0x6E;
inline constexpr uint8_t kBulkErase = 0x70;

inline constexpr uint32_t kReadWaitMs = 100;
inline constexpr uint32_t kWriteWaitMs = 300;
inline constexpr uint32_t kEraseWaitMs = 600;

inline constexpr int kRowFuses = 240;
inline constexpr int kUesBits = 120;
inline constexpr int32_t kReadRowReplyLength = 1 + 2 * kRowFuses;  // 481
inline constexpr int32_t kReadUesReplyLength = 1 + kUesBits;       // 121
inline constexpr uint8_t kIspLsiIdentifier = 19;
}  // namespace logic

class LogicRequests {
 public:
  explicit LogicRequests(Loader& loader) : loader_(loader) {}

  int32_t LogicSetMode(bool on);
  // identifier: byte 1 of the reply.
  int32_t LogicReadId(uint8_t& identifier);
  // The row's programmed-check and erased-check reads, 240 characters each.
  int32_t LogicReadRow(uint8_t row, std::string& programmed, std::string& erased);
  // row: the 240 fuse characters.
  int32_t LogicWriteRow(uint8_t row, std::string_view fuses);
  // The 120 UES bit characters.
  int32_t LogicReadUes(std::string& bits);
  int32_t LogicWriteUes(std::string_view bits);
  int32_t LogicBulkErase();

 private:
  int32_t Send(int32_t length, uint32_t extraMs);

  Loader& loader_;
};

}  // namespace pxr::pxr7
