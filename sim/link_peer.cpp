/*
 * Simulates a probe's loader on the link. HandleFrame reads an 11-bit payload length from a
 * frame's first two bytes and answers link-control pings and serial speed changes. It runs each
 * transaction request once, keeping the last request and reply per client, so an exact resend gets
 * the same reply. It then applies configured misbehaviour (dropped, stale, busy or corrupted
 * replies) and returns the frames to send with their delays. HandleLoaderRequest carries out flash
 * read, erase and program requests on flash_.
 */
#include "sim/link_peer.h"

#include "link/byte_order.h"
#include "link/serial_speeds.h"

namespace pxr::sim {

namespace {

std::vector<uint8_t> MakeFrame(uint8_t head, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame;
  frame.reserve(payload.size() + 2);
  const auto n = static_cast<uint32_t>(payload.size());
  // Bits 8-10 of the length go in the head's low three bits: a 300-byte payload (0x12C) gives head
  // | 1, then 0x2C.
  frame.push_back(static_cast<uint8_t>(head | ((n >> 8) & 7)));
  frame.push_back(static_cast<uint8_t>(n & 0xFF));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

}  // namespace

// Request fields through the shared big-endian helpers; replies grow as vectors.
uint32_t RequestU32(const uint8_t* p) {
  uint32_t value = 0;
  GetU32BE(p, value);
  return value;
}
uint16_t RequestU16(const uint8_t* p) {
  uint16_t value = 0;
  GetU16BE(p, value);
  return value;
}
void AppendU32(std::vector<uint8_t>& v, uint32_t x) {
  uint8_t bytes[4];
  PutU32BE(bytes, x);
  v.insert(v.end(), bytes, bytes + 4);
}

LinkPeer::LinkPeer(ProbeConfig config, const FlashTable& flashTable)
    : config_(std::move(config)), flash_(flashTable), speed_(config_.startSpeed) {}

std::vector<uint8_t> LinkPeer::Hello() {
  constexpr uint8_t kHello = 0x72;
  if (config_.helloOnce && !helloAnswered_) {
    helloAnswered_ = true;
    return {kHello};
  }
  return {0x00};
}

std::vector<Outgoing> LinkPeer::HandleFrame(const uint8_t* frame, int32_t length, bool serial,
                                            uint64_t client) {
  std::vector<Outgoing> out;
  // Pings are counted before the silent check, so even a silent peer counts them.
  if (length == 3 && frame[0] == 0x00 && frame[1] == 0x01 && frame[2] == 0x01) ++counters_.pings;
  if (config_.silent || length < 2) return out;
  // The length is read from the low three bits of byte 0 and all of byte 1, as MakeFrame writes
  // it.
  const int32_t payloadLength = ((frame[0] & 7) << 8) | frame[1];
  if (payloadLength != length - 2) return out;  // damaged: a real loader stays silent
  const uint8_t* payload = frame + 2;

  if ((frame[0] & 0x10) == 0) {
    // Link-control frame.
    if (payloadLength == 1 && payload[0] == 0x01) {
      resends_[client].request.clear();  // a ping opens a new link session
      // The ping's answer is the control frame 00 01 00.
      out.push_back({0, {0x00, 0x01, 0x00}});
    } else if (serial && payloadLength == 5 && payload[0] == 0x03) {
      // Each muted speed request gets no reply and uses up one count.
      if (config_.muteSpeedChanges > 0) {
        --config_.muteSpeedChanges;
        return out;
      }
      const uint32_t wanted = RequestU32(payload + 1);
      // Takes the last listed speed not above wanted, or the first listed one when none qualifies.
      uint32_t chosen = kSerialSpeeds[0];
      for (uint32_t s : kSerialSpeeds) {
        if (s <= wanted) chosen = s;
      }
      Outgoing o{0, {0x00, 0x05, 0x03}};
      AppendU32(o.frame, chosen);
      // The speed switches only after this reply, so the reply goes out at the old speed.
      o.switchSpeedAfter = chosen;
      out.push_back(std::move(o));
    }
    return out;
  }

  // Transaction request. An exact repeat of the last request is a resend: answer it again
  // without carrying the request out twice.
  const uint8_t sequence = frame[0] & 0xC0;
  std::vector<uint8_t> request(frame, frame + length);
  std::vector<uint8_t> reply;
  uint32_t busyMs = 0;
  bool fresh = true;
  // Each client has its own resend cache, so concurrent hosts never get each other's replies.
  Resend& last = resends_[client];
  if (request == last.request) {
    ++counters_.duplicates;
    reply = last.reply;
    fresh = false;
  } else {
    ++counters_.requests;
    // Once fresh requests exceed silentAfter, nothing more is answered, and the request is not
    // cached.
    if (config_.silentAfter >= 0 && counters_.requests > config_.silentAfter) return out;
    reply = HandleRequest(payload, payloadLength, busyMs);
    // A reply that no frame can carry (a read of too many bytes) is refused, as a loader would.
    if (reply.size() > static_cast<size_t>(kMaxReplyPayload)) {
      reply = {payload[0], kStatusBadRequest};
    }
    last.request = std::move(request);
    last.reply = reply;
  }

  const int n = counters_.requests;
  if (fresh && Every(config_.dropEvery, n)) {
    // A dropped reply's request has already run and been cached, so the host's resend gets the
    // cached reply.
    ++counters_.dropped;
    return out;
  }
  if (fresh && Every(config_.staleEvery, n)) {
    ++counters_.stale;
    // The stale copy carries the next sequence value in bits 6-7 (0xC0 wraps to 0x00) and goes out
    // before the real answer.
    const uint8_t staleSequence = static_cast<uint8_t>((sequence + 0x40) & 0xC0);
    out.push_back({0, MakeFrame(staleSequence, reply)});
  }
  uint32_t delay = 0;
  if (!SendsBusyReplies()) {
    // Without busy replies, the busy time only delays the answer.
    delay = busyMs;
  } else if (busyMs > 0 || (fresh && Every(config_.busyEvery, n))) {
    ++counters_.busy;
    out.push_back({0, {0x08, 0x01, 0x00}});
    // An injected busy reply with no real work behind it waits 20.
    delay = busyMs > 0 ? busyMs : 20;
  }
  Outgoing answer{delay, MakeFrame(sequence, reply)};
  // serialReplies_ counts only fresh serial replies, and that count decides the corruption.
  if (serial && fresh && Every(config_.corruptEvery, ++serialReplies_)) {
    ++counters_.corrupted;
    answer.corruptChecksum = true;
  }
  out.push_back(std::move(answer));
  return out;
}

std::vector<uint8_t> LinkPeer::HandleLoaderRequest(const uint8_t* p, int32_t length,
                                                   uint32_t& busyMs) {
  constexpr uint8_t kReadFlash = 0x65, kEraseSector = 0x67, kProgramFlash = 0x68,
                    kStartFirmware = 0x71, kHello = 0x72;
  switch (p[0]) {
    case kHello:
      return Hello();
    case kStartFirmware:
      NoteFirmwareStart();
      return {kStartFirmware, 0};
    case kReadFlash: {
      // Seven bytes: opcode, 4-byte address, 2-byte count. The reply keeps bytes 1-6 zero and puts
      // the data after them.
      if (length != 7) return {kReadFlash, kStatusBadRequest};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r(7u + count, 0);
      r[0] = kReadFlash;
      if (!flash_.Read(address, r.data() + 7, count)) return {kReadFlash, kStatusBadAddress};
      return r;
    }
    case kEraseSector: {
      if (length != 5) return {kEraseSector, kStatusBadRequest};
      const bool ok = flash_.EraseSector(RequestU32(p + 1));
      // The erase time applies whether or not the erase succeeded.
      busyMs = config_.eraseMs;
      return {kEraseSector, ok ? uint8_t{0} : kStatusBadAddress};
    }
    case kProgramFlash: {
      // Too short to hold the address and count; the reply still has the six-byte shape.
      if (length < 7) return {kProgramFlash, kStatusBadRequest, 0, 0, 0, 0};
      const uint32_t address = RequestU32(p + 1);
      const uint16_t count = RequestU16(p + 5);
      std::vector<uint8_t> r{kProgramFlash, 0};
      // The reply carries the address just past the programmed range: 0x100000 with count 0x400
      // gives 0x100400.
      AppendU32(r, address + count);
      if (length != 7 + count ||
          (config_.maxProgramCount != 0 && count > config_.maxProgramCount)) {
        r[1] = kStatusBadRequest;
      } else if (!flash_.Program(address, p + 7, count)) {
        r[1] = kStatusBadAddress;
      }
      busyMs = config_.programMs;
      return r;
    }
    default:
      // Unknown opcodes are echoed back with kStatusBadRequest.
      return {p[0], kStatusBadRequest};
  }
}

}  // namespace pxr::sim
