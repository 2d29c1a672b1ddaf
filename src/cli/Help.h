#pragma once

#include "support/ProgramManual.h"

#include <ostream>
#include <string>

namespace vxo::cli {

// vxo-cli's options, commands and manual text: --help, --man and the completion script all
// read them from here and from the command table.
const ProgramManual& cliManual();
void printHelp(std::ostream& out);
std::string bashCompletion();

} // namespace vxo::cli
