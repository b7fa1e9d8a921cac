/*
 * Builds the PXR7 logic-device requests in the loader's request buffer and sends each through the
 * loader's Transact, so they share its buffers and link with the loader requests. Requests that
 * return nothing go through Send, which keeps only the failure status. The read requests check the
 * reply length and copy text from after the reply's first byte.
 */
#include "logic/logic_requests.h"

#include <cstring>

#include "link/status.h"
#include "loader/pxr7_loader.h"

namespace pxr::pxr7 {

int32_t LogicRequests::Send(int32_t length, uint32_t extraMs) {
  const int32_t n = loader_.Transact(length, extraMs);
  // The reply length is dropped: any reply, even an empty one, is success, and no echo is checked.
  return n < 0 ? n : status::kOk;
}

int32_t LogicRequests::LogicSetMode(bool on) {
  uint8_t* request = loader_.Request();
  request[0] = logic::kSetMode;
  request[1] = on ? 1 : 0;
  return Send(2, logic::kReadWaitMs);
}

int32_t LogicRequests::LogicReadId(uint8_t& identifier) {
  loader_.Request()[0] = logic::kReadId;
  const int32_t n = loader_.Transact(1, logic::kReadWaitMs);
  if (n < 0) return n;
  // Byte 1 is the identifier; a shorter reply leaves none (0, no known device).
  identifier = n > 1 ? loader_.Reply()[1] : 0;
  return status::kOk;
}

int32_t LogicRequests::LogicReadRow(uint8_t row, std::string& programmed, std::string& erased) {
  uint8_t* request = loader_.Request();
  request[0] = logic::kReadRow;
  request[1] = row;
  const int32_t n = loader_.Transact(2, logic::kReadWaitMs);
  if (n < 0) return n;
  // Any length other than kReadRowReplyLength gives the PXR7 wrong-reply status before anything is
  // copied.
  if (n != logic::kReadRowReplyLength) return status::kUnexpectedReply7;
  const char* reply = reinterpret_cast<const char*>(loader_.Reply());
  // The two readings follow byte 0 back to back, programmed first and erased right after it.
  programmed.assign(reply + 1, logic::kRowFuses);
  erased.assign(reply + 1 + logic::kRowFuses, logic::kRowFuses);
  return status::kOk;
}

int32_t LogicRequests::LogicWriteRow(uint8_t row, std::string_view fuses) {
  uint8_t* request = loader_.Request();
  request[0] = logic::kWriteRow;
  request[1] = row;
  // A longer row is cut to kRowFuses characters and a shorter one is sent as it is, so the request
  // length follows the row.
  const size_t n = fuses.size() < logic::kRowFuses ? fuses.size() : logic::kRowFuses;
  std::memcpy(request + 2, fuses.data(), n);
  return Send(2 + static_cast<int32_t>(n), logic::kWriteWaitMs);
}

int32_t LogicRequests::LogicReadUes(std::string& bits) {
  loader_.Request()[0] = logic::kReadUes;
  const int32_t n = loader_.Transact(1, logic::kReadWaitMs);
  if (n < 0) return n;
  if (n != logic::kReadUesReplyLength) return status::kUnexpectedReply7;
  bits.assign(reinterpret_cast<const char*>(loader_.Reply()) + 1, logic::kUesBits);
  return status::kOk;
}

int32_t LogicRequests::LogicWriteUes(std::string_view bits) {
  uint8_t* request = loader_.Request();
  request[0] = logic::kWriteUes;
  // Uses the same clamp as the rows: at most kUesBits characters follow the code.
  const size_t n = bits.size() < logic::kUesBits ? bits.size() : logic::kUesBits;
  std::memcpy(request + 1, bits.data(), n);
  return Send(1 + static_cast<int32_t>(n), logic::kWriteWaitMs);
}

int32_t LogicRequests::LogicBulkErase() {
  // The bulk erase uses its own wait, kEraseWaitMs, instead of the read or write wait.
  loader_.Request()[0] = logic::kBulkErase;
  return Send(1, logic::kEraseWaitMs);
}

}  // namespace pxr::pxr7
