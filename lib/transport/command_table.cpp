/*
 * Indexes kCommands by enumerator; the probe, one past the last row, borrows Get Model Name's row.
 */
#include "transport/command_table.h"

namespace zyl {

const CommandInfo &commandInfo(Command id)
{
    if (id == Command::CMD_UNDEFINED_PROBE) id = Command::CMD_GET_MODEL_NAME;
    return kCommands[static_cast<unsigned>(id)];
}

}  // namespace zyl
