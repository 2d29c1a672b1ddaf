#pragma once

#include "support/ProgramManual.h"

namespace vxo::app {

// vxo's options and manual text, for --help and the manual page the build writes with --man.
const ProgramManual& desktopManual();

} // namespace vxo::app
