#include "cli/Commands.h"
#include "cli/Driver.h"

namespace tollvane::cli {

void AddDriveCommands(Driver&) {}

}  // namespace tollvane::cli
