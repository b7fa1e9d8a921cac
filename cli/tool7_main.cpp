// pxr7tool's entry point.
#include "cli/tool7.h"

int main(int argc, char** argv) {
  return pxr::cli::RunPxr7Tool(argc, argv);
}
