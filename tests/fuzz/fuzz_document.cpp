// libFuzzer target: any bytes as a setup document (.gdb). A document that reads must write back
// to bytes that read as the same document.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frontend/setup_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  pxr::SetupDocument document;
  if (pxr::DecodeSetupDocument(bytes, document) != pxr::DocumentResult::kOk) return 0;
  pxr::SetupDocument again;
  const auto encoded = pxr::EncodeSetupDocument(document);
  if (pxr::DecodeSetupDocument(encoded, again) != pxr::DocumentResult::kOk) std::abort();
  if (pxr::EncodeSetupDocument(again) != encoded) std::abort();
  return 0;
}
