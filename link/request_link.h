// The request interface of a probe link, the one thing the loaders use of it.
#pragma once

#include <cstdint>

namespace pxr {

// What a loader needs of a probe link: one request and its reply. Both probe models' links
// implement it. Returns the reply's payload length (the payload copied to reply) or a negative
// status; nothing on this path allocates.
class RequestLink {
 public:
  virtual ~RequestLink() = default;
  virtual int32_t LinkTransact(int32_t requestLength, const uint8_t* request, int32_t replyCapacity,
                               uint8_t* reply, uint32_t extraTimeoutMs) = 0;
};

}  // namespace pxr
