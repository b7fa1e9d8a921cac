/*
 * Describes pxr7tool to the shared probe tool frame: serial line only, with setup documents and
 * record gathering offered, 9600 baud by default and its own erase question.
 */
#include "cli/tool7.h"

#include "cli/pxr7_commands.h"
#include "cli/tool_frame.h"

namespace pxr::cli {

int RunPxr7Tool(int argc, char** argv) {
  ToolDescription tool;
  tool.name = "pxr7tool";
  tool.title = "pxr7tool - set up PXR7 probes (serial line)";
  tool.versionText = "PXR7";
  tool.probeName = "PXR7";
  tool.network = false;
  tool.document = true;
  tool.gather = true;
  tool.defaultSpeed = "9600";
  tool.eraseQuestion = "Erase Flash and EPLD?";
  tool.make = [](const ToolContext& context) { return MakePxr7Commands(context); };
  return RunProbeTool(argc, argv, tool);
}

}  // namespace pxr::cli
