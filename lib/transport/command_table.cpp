#include "transport/command_table.h"

namespace zyl {

const CommandInfo &commandInfo(Command id) {
    if (id == Command::CMD_UNDEFINED_PROBE) id = Command::CMD_GET_MODEL_NAME;
    return kCommands[static_cast<unsigned>(id)];
}

const char *commandLabel(uint8_t number, uint8_t group) {
    for (const CommandInfo &row : kCommands)
        if (row.number == number && row.group == group) return row.label;
    return "";
}

}  // namespace zyl
