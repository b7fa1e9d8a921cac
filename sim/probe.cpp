/*
 * Describes the PXR9 flash: its sector runs, its protected ranges and the factory boot and loader
 * content. It also gives the probe that answers loader requests on that flash. The identity
 * request 0x64 is built from the configuration and a firmware word read from the flash, and every
 * other code goes to LinkPeer's shared loader handling. Pxr9Flash::kTable joins the layout and the
 * content writer and is handed to LinkPeer's constructor.
 */
#include "sim/probe.h"

#include <algorithm>
#include <string>

#include "link/byte_order.h"

namespace pxr::sim {

namespace {

constexpr uint8_t kReadIdentity = 0x64;

// 0x10000 / 0x2000 gives 8 boot-area sectors of 8 KiB. Next comes one loader sector of 0x20000
// bytes, then (0x400000 - 0x30000) / 0x10000 gives 61 sectors of 64 KiB.
constexpr FlashSectorRun kSectors[] = {
    {0, 0x2000, Pxr9Flash::kLoaderStart / 0x2000},
    {Pxr9Flash::kLoaderStart, Pxr9Flash::kLoaderSectorEnd - Pxr9Flash::kLoaderStart, 1},
    {Pxr9Flash::kLoaderSectorEnd, 0x10000,
     (Pxr9Flash::kSize - Pxr9Flash::kLoaderSectorEnd) / 0x10000}};
constexpr FlashRange kProtected[] = {{0, Pxr9Flash::kBootSectorEnd},
                                     {Pxr9Flash::kLoaderStart, Pxr9Flash::kLoaderSectorEnd}};

// Boot code, and the loader image with its header (word count at bytes 12-15) and a body up to
// 0x10040 + 4 words.
void WriteFactoryContent(std::vector<uint8_t>& bytes) {
  // Boot code: a recognisable, deterministic pattern that never contains 0xFF.
  for (uint32_t a = 0; a < Pxr9Flash::kBootCodeEnd; ++a) {
    // The value taken mod 255 is at most 254, so it can never be 0xFF.
    bytes[a] = static_cast<uint8_t>((a * 7 + 3) % 255);
  }
  constexpr uint32_t kStart = Pxr9Flash::kLoaderStart, kWords = Pxr9Flash::kLoaderWords;
  // end is 0x10000 + 0x40 + 0x4000, which is 0x14040.
  const uint32_t end = kStart + 0x40 + 4 * kWords;
  for (uint32_t a = kStart; a < end; ++a) bytes[a] = static_cast<uint8_t>((a * 13 + 5) % 251);
  // "LDR9", version 1, the word count at bytes 12-15.
  uint8_t header[16] = {0x4C, 0x44, 0x52, 0x39, 0x00, 0x01};
  PutU32BE(header + 12, kWords);
  std::copy_n(header, sizeof header, bytes.begin() + kStart);
}

}  // namespace

const FlashTable Pxr9Flash::kTable = {.base = 0,
                                      .size = kSize,
                                      .sectors = kSectors,
                                      .protectedRanges = kProtected,
                                      .writeFactoryContent = WriteFactoryContent};

Probe::Probe(ProbeConfig config) : LinkPeer(std::move(config), Pxr9Flash::kTable) {}

uint16_t Probe::FirmwareWord() const {
  if (!Flash().MarkedValid(kFirmwareStart)) return 0;
  const uint8_t* image = Flash().Bytes().data() + kFirmwareStart;
  // The family is the high byte and the version the low byte: family 0x27 with version 0x69 gives
  // 0x2769.
  return static_cast<uint16_t>((image[kImageFamilyOffset] << 8) | image[kImageVersionOffset]);
}

std::vector<uint8_t> Probe::HandleRequest(const uint8_t* p, int32_t length, uint32_t& busyMs) {
  if (length < 1) return {0x00};
  const uint8_t code = p[0];
  switch (code) {
    case kReadIdentity: {
      // The reply holds the code, the loader version (high byte first), the firmware word, four
      // zero bytes, the serial cut or space-padded to 8, and four zero bytes: 21 bytes in all. It
      // is then cut or zero-padded to identityLength, and never goes below 1 byte.
      std::vector<uint8_t> r{kReadIdentity, static_cast<uint8_t>(config_.loaderVersion >> 8),
                             static_cast<uint8_t>(config_.loaderVersion)};
      const uint16_t word = FirmwareWord();
      r.push_back(static_cast<uint8_t>(word >> 8));
      r.push_back(static_cast<uint8_t>(word));
      AppendU32(r, 0);
      std::string serial = config_.serialNumber;
      serial.resize(8, ' ');
      r.insert(r.end(), serial.begin(), serial.end());
      AppendU32(r, 0);
      r.resize(static_cast<size_t>(std::max(1, config_.identityLength)), 0);
      return r;
    }
    default:
      return HandleLoaderRequest(p, length, busyMs);
  }
}

}  // namespace pxr::sim
