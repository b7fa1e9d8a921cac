// The PXR9 commands of the tools (pxr9tool, pxr9tool-ppc, pxrtool), for one build profile.
#pragma once

#include <memory>

#include "cli/tool_frame.h"
#include "frontend/profile.h"

namespace pxr::cli {

std::unique_ptr<ModelCommands> MakePxr9Commands(const ToolContext& context,
                                                const BuildProfile& profile,
                                                ConfigurationStoreFactory makeStore);

// The JSON name of a PXR9 profile's model: "pxr9" (MPC85xx) or "pxr9-ppc".
const char* Pxr9ModelKey(const BuildProfile& profile);

}  // namespace pxr::cli
