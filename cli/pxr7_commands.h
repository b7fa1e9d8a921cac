// The PXR7 commands of the tools (pxr7tool, pxrtool).
#pragma once

#include <memory>

#include "cli/tool_frame.h"

namespace pxr::cli {

std::unique_ptr<ModelCommands> MakePxr7Commands(const ToolContext& context);

}  // namespace pxr::cli
