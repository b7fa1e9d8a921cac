// pxr9tool and pxr9tool-ppc: scriptable front end over the probe procedures.
//
// Exit status: 0 success, 1 the operation failed, 2 usage error, 3 could not connect.
#pragma once

#include "cli/common.h"
#include "frontend/profile.h"

namespace pxr::cli {

int RunTool(int argc, char** argv, const BuildProfile& profile,
            ConfigurationStoreFactory makeStore);

}  // namespace pxr::cli
