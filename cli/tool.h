// pxr9tool and pxr9tool-ppc: scriptable front end over the probe procedures.
//
// Exit status: 0 success, 1 the operation failed, 2 usage error, 3 could not connect.
#pragma once

#include "frontend/profile.h"

namespace pxr::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoConnection = 3;

int RunTool(int argc, char** argv, const BuildProfile& profile,
            ConfigurationStoreFactory makeStore);

}  // namespace pxr::cli
