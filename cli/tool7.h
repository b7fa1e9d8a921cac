// pxr7tool: scriptable front end over the PXR7 procedures.
//
// Exit status: 0 success, 1 the operation failed, 2 usage error, 3 could not connect.
#pragma once

namespace pxr::cli {

int RunPxr7Tool(int argc, char** argv);

}  // namespace pxr::cli
