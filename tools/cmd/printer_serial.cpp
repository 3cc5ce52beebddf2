/*
 * Finds a printer by serial number by selecting each listed printer id in turn and comparing the
 * serial read back from its EEPROM data block.
 */
#include "printer_serial.h"

#include <cstdint>

#include "zylusb.h"

namespace zyl::cmd {

namespace {

std::string serialOfSelected()
{
    uint8_t bytes[ZYLUSB_SERIAL_SIZE] = {};
    uint32_t length = sizeof bytes;
    std::string serial;
    if (zylusb_getPrinterInfo(PINFTAG_EEPDATA, bytes, &length) == 0) return serial;
    // Reading stops at the first zero byte. Bytes outside printable ASCII become '?'.
    for (uint32_t i = 0; i < length && bytes[i] != 0; ++i)
        serial += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    return serial;
}

}  // namespace

bool selectPrinterBySerial(const std::string &serial, std::string &found)
{
    uint8_t ids[ZYLUSB_MAX_PRINTERS];
    const uint16_t count = zylusb_listupPrinter(ids);
    // A count above ZYLUSB_MAX_PRINTERS is not a count, and ends the search with found left empty.
    if (count > ZYLUSB_MAX_PRINTERS) return false;  // a printer did not answer the listing
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t code = 0;
        if (zylusb_selectPrinter(ids[k], &code) != ids[k]) continue;
        const std::string seen = serialOfSelected();
        if (seen == serial) return true;
        found += (found.empty() ? "" : ", ") + (seen.empty() ? std::string("?") : seen);
    }
    return false;
}

}  // namespace zyl::cmd
