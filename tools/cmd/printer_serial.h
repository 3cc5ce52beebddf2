#pragma once
// Choosing the printer zylcmd talks to by its serial number.

#include <string>

namespace zyl::cmd {

// Lists the printers and selects the first whose serial number (its EEPROM
// data block) is `serial`. False when none has it; `found` then names the
// serial numbers that were seen.
bool selectPrinterBySerial(const std::string &serial, std::string &found);

}  // namespace zyl::cmd
