// Directory of the running executable on systems without a lookup of their own here: the
// current directory, so firmware files are looked for where the program was started.
#include "os/program_path.h"

namespace pxr {

std::string ProgramDirectory() {
  return "./";
}

}  // namespace pxr
