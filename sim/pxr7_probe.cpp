/*
 * Describes the PXR7 flash at 0x01000000 with its one protected boot-and-loader range. It also
 * gives a LogicDevice that holds the logic rows and the UES as strings of '0' and '1' fuse
 * characters, and the PXR7 probe. The probe hands each request to the logic device first. Only
 * codes the device does not claim go on to the identity reply or to LinkPeer's shared loader
 * handling.
 */
#include "sim/pxr7_probe.h"

#include <algorithm>

namespace pxr::sim {

namespace {

constexpr uint8_t kReadIdentity = 0x64;

// The first three runs cover 0x8000 + 2 * 0x4000 + 0x30000 = 0x40000 bytes, ending at 0x01040000.
// From there come three firmware sectors of 0x40000 bytes each.
constexpr FlashSectorRun kSectors[] = {{0x01000000, 0x8000, 1},
                                       {0x01008000, 0x4000, 2},
                                       {0x01010000, 0x30000, 1},
                                       {Pxr7Flash::kFirmwareStart, 0x40000, 3}};
constexpr FlashRange kProtected[] = {{Pxr7Flash::kBase, Pxr7Flash::kProtectedEnd}};
constexpr uint32_t kImageVersionOffset = 17;

// Boot code and loader fill the protected sector.
void WriteFactoryContent(std::vector<uint8_t>& bytes) {
  // A linear congruential generator with a fixed seed, so the protected content is the same on
  // every run. Each byte is the top byte of the next state.
  uint32_t x = 0x7E57C0DE;
  for (uint32_t i = 0; i < Pxr7Flash::kProtectedEnd - Pxr7Flash::kBase; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
}

}  // namespace

const FlashTable Pxr7Flash::kTable = {.base = kBase,
                                      .size = kSize,
                                      .sectors = kSectors,
                                      .protectedRanges = kProtected,
                                      .writeFactoryContent = WriteFactoryContent};

LogicDevice::LogicDevice(const ProbeConfig& config)
    : config_(config),
      rows_(kRows, std::string(kRowFuses, '1')),
      ues_(kUesBits, '1'),
      version_(config.logicVersion) {}

bool LogicDevice::Handle(const uint8_t* p, int32_t length, std::vector<uint8_t>& reply) {
  constexpr uint8_t kSetMode = 0x69, kReadId = 0x6A, kReadRow = 0x6B, kWriteRow = 0x6C,
                    kReadUes = 0x6D, kWriteUes = 0x6E, kBulkErase = 0x70;
  const uint8_t code = p[0];
  // Codes 0x69 to 0x70, except 0x6F, belong to the logic device. Returning false lets the probe
  // try its other requests.
  if (code < kSetMode || code > kBulkErase || code == 0x6F) return false;
  const std::vector<uint8_t> refused = {code, kStatusBadRequest};
  // Set-mode needs exactly two bytes, and any nonzero second byte turns the mode on. While it is
  // off, every other logic code is refused.
  if (code == kSetMode) {
    if (length != 2) {
      reply = refused;
    } else {
      modeOn_ = p[1] != 0;
      reply = {code, 0};
    }
    return true;
  }
  if (!modeOn_) {
    reply = refused;
    return true;
  }
  switch (code) {
    case kReadId:
      reply = {code, config_.logicId};
      break;
    case kBulkErase:
      for (auto& row : rows_) row.assign(kRowFuses, '1');
      ues_.assign(kUesBits, '1');
      // version_ is 0 after a bulk erase and changes only through a UES write whose bytes 7 to 9
      // are all digits.
      version_ = 0;  // the label is gone with the rest
      ++erases_;
      reply = {code, 0};
      break;
    case kWriteRow: {
      // p[1] is the row index, and exactly kRowFuses fuse characters must follow it.
      if (length != 2 + kRowFuses || p[1] >= kRows) {
        reply = refused;
        break;
      }
      // Programming only turns fuses from 1 to 0.
      std::string& row = rows_[p[1]];
      for (int i = 0; i < kRowFuses; ++i) {
        // Any character other than '0' leaves the fuse as it was, so only a bulk erase brings
        // fuses back to '1'.
        if (p[2 + i] == '0') row[static_cast<size_t>(i)] = '0';
      }
      ++rowWrites_;
      reply = {code, 0};
      break;
    }
    case kReadRow: {
      if (length != 2 || p[1] >= kRows) {
        reply = refused;
        break;
      }
      ++rowReads_;
      const std::string& row = rows_[p[1]];
      // The reply holds the code, then the programmed-check copy, then the erased-check copy. The
      // configured bad row flips the first fuse in just one copy. The reply is then cut or padded
      // with '1' to logicRowReplyLength.
      std::string programmed = row, erased = row;
      if (p[1] == config_.logicBadProgrammedRow) programmed[0] = programmed[0] == '0' ? '1' : '0';
      if (p[1] == config_.logicBadErasedRow) erased[0] = erased[0] == '0' ? '1' : '0';
      reply.assign(1, code);
      reply.insert(reply.end(), programmed.begin(), programmed.end());
      reply.insert(reply.end(), erased.begin(), erased.end());
      reply.resize(static_cast<size_t>(std::max(1, config_.logicRowReplyLength)), '1');
      break;
    }
    case kWriteUes: {
      if (length != 1 + kUesBits) {
        reply = refused;
        break;
      }
      for (int i = 0; i < kUesBits; ++i) {
        if (p[1 + i] == '0') ues_[static_cast<size_t>(i)] = '0';
      }
      // The label's version: the three digits after "B6001E7" (bytes 7 to 9).
      uint16_t version = 0;
      bool digits = true;
      for (int b = 7; b < 10; ++b) {
        int value = 0;
        // The bits are read most significant first. For example, bytes holding '1', '0' and '5'
        // give 105. If any byte is not a digit, version_ stays as it was.
        for (int bit = 0; bit < 8; ++bit) value = value * 2 + (ues_[b * 8 + bit] == '1');
        digits = digits && value >= '0' && value <= '9';
        version = static_cast<uint16_t>(version * 10 + (value - '0'));
      }
      if (digits) version_ = version;
      reply = {code, 0};
      break;
    }
    case kReadUes: {
      std::string ues = ues_;
      if (config_.logicBadUes) ues[0] = ues[0] == '0' ? '1' : '0';
      reply.assign(1, code);
      reply.insert(reply.end(), ues.begin(), ues.end());
      break;
    }
    default:
      reply = refused;
  }
  return true;
}

Pxr7Probe::Pxr7Probe(ProbeConfig config) : LinkPeer(std::move(config), Pxr7Flash::kTable) {}

uint16_t Pxr7Probe::FirmwareWord() const {
  const uint32_t at = Pxr7Flash::kFirmwareStart;
  if (!Flash().MarkedValid(at)) return 0;
  // The high byte is fixed at 0x13 and the low byte is the image's version: version 0x69 gives
  // 0x1369. A flash not marked valid gives 0.
  return static_cast<uint16_t>(0x1300 | Flash().At(at + kImageVersionOffset));
}

std::vector<uint8_t> Pxr7Probe::HandleRequest(const uint8_t* p, int32_t length, uint32_t& busyMs) {
  if (length < 1) return {0x00};
  const uint8_t code = p[0];
  std::vector<uint8_t> logicReply;
  // Logic codes are answered here even while the mode is off, where they are refused, and never
  // reach the loader handling.
  if (logic_.Handle(p, length, logicReply)) return logicReply;
  switch (code) {
    case kReadIdentity: {
      const uint16_t words[] = {config_.loaderVersion, FirmwareWord(), LogicWord()};
      std::vector<uint8_t> r{kReadIdentity};
      for (uint16_t w : words) {
        r.push_back(static_cast<uint8_t>(w >> 8));
        r.push_back(static_cast<uint8_t>(w));
      }
      std::string serial = config_.serialNumber;
      // The layout is the code, three 16-bit words and the serial. With 8 serial characters that
      // makes 15 bytes, and with 10 it makes 17, which is why an identityLength of 17 or more
      // selects 10.
      serial.resize(config_.identityLength >= 17 ? 10 : 8, ' ');
      r.insert(r.end(), serial.begin(), serial.end());
      r.resize(static_cast<size_t>(std::max(1, config_.identityLength)), 0);
      return r;
    }
    default:
      return HandleLoaderRequest(p, length, busyMs);
  }
}

}  // namespace pxr::sim
