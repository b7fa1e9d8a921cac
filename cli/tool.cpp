/*
 * Fills a PXR9 tool description from the build profile and hands it to the shared probe tool
 * frame; the command maker holds the profile by reference, which stays valid while RunProbeTool
 * runs.
 */
#include "cli/tool.h"

#include "cli/pxr9_commands.h"
#include "cli/tool_frame.h"

namespace pxr::cli {

int RunTool(int argc, char** argv, const BuildProfile& profile,
            ConfigurationStoreFactory makeStore) {
  ToolDescription tool;
  tool.name = profile.toolName;
  tool.title =
      tool.name + " - set up PXR9 probes (" + std::string(profile.targetText) + " firmware)";
  tool.versionText = profile.targetText;
  tool.probeName = "PXR9";
  tool.make = [&profile, makeStore](const ToolContext& context) {
    return MakePxr9Commands(context, profile, makeStore);
  };
  return RunProbeTool(argc, argv, tool);
}

}  // namespace pxr::cli
