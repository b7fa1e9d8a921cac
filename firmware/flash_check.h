// Flash erase and check: erase every sector outside boot code and loader, check that the rest of
// the boot and loader sectors is blank, and compute the CRC of the boot and loader region.
//
// Results: 0; -4008 data where the flash must be blank; otherwise the loader status.
#pragma once

#include <cstdint>

#include "procedure/progress.h"

namespace pxr {

// CRC-16/ARC (reflected 0x8005, initial value given, no final XOR).
uint16_t Crc16(uint16_t crc, const uint8_t* bytes, uint32_t count);
// True when every byte is 0xFF.
bool IsErased(uint32_t count, const uint8_t* bytes);

namespace pxr9 {

class Loader;

// Blank checks after the boot code and the loader image, then the CRC over 0x0-0x2FFFF with the
// bytes 0x20-0x27 taken as 0. A failed read ends the check with the read's status.
int32_t CheckBootLoaderSectors(Loader& loader, uint16_t& crc);

// The sector the flash erase erases at step (0 to 67): the sectors of flash::kEraseRuns in order.
uint32_t EraseStepSector(uint32_t step);

// Erases the 68 sectors in order with progress, then checks. No erase is sent after a failure.
// erased (optional): how many sectors, from the first step on, were erased.
int32_t EraseAndCheckFlash(Loader& loader, Reporter& report, uint16_t& crc,
                           uint32_t* erased = nullptr);

}  // namespace pxr9
}  // namespace pxr
