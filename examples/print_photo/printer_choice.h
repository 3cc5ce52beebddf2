#pragma once
// Choosing the printer to print on: by its number in the library's listing
// or by its serial number, and telling which printer it is.

#include <cstdint>
#include <string>

namespace example {

struct PrinterIdentity {
    unsigned id = 255;
    std::string serial;  // empty when the printer does not tell
    std::string label;
};

// The serial number and label of the selected printer.
PrinterIdentity identifySelected(unsigned id);

// Selects printer `id`; false with the library's code when there is none.
bool selectById(unsigned id, PrinterIdentity &chosen, uint16_t &code);

// Lists the printers and selects the one whose serial number is `serial`;
// false when none has it (code 1008), with the serial numbers found in
// `others`.
bool selectBySerial(const std::string &serial, PrinterIdentity &chosen, std::string &others, uint16_t &code);

}  // namespace example
