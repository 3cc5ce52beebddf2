/*
 * Chooses one printer through the library and reads who it is. selectById selects by list number
 * and checks that the library selected exactly that printer. selectBySerial lists the printers,
 * selects each in turn and compares its serial. Both fill a PrinterIdentity through
 * identifySelected, which reads the serial and label of the printer currently selected.
 */
#include "printer_choice.h"

#include <zylusb.h>
#include <zylusb_result.h>

namespace example {

namespace {

// The printable characters of a fixed-size text field, up to its first zero.
std::string fieldText(const uint8_t *bytes, size_t size)
{
    std::string text;
    // Stops at the first zero byte or after size bytes, and replaces any byte outside printable
    // ASCII with '?'.
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    return text;
}

}  // namespace

PrinterIdentity identifySelected(unsigned id)
{
    PrinterIdentity who;
    who.id = id;
    // The serial number is the printer's EEPROM data block (EEPROM 0x20-0x27).
    uint8_t serial[ZYLUSB_SERIAL_SIZE] = {};
    uint32_t length = sizeof serial;
    // A read that fails leaves that field empty, which the callers treat as not reported.
    if (zylusb_getPrinterInfo(PINFTAG_EEPDATA, serial, &length)) who.serial = fieldText(serial, length);
    uint8_t label[ZYLUSB_LABEL_SIZE] = {};
    length = sizeof label;
    if (zylusb_getPrinterInfo(PINFTAG_UNIQUESTR, label, &length)) who.label = fieldText(label, length);
    return who;
}

bool selectById(unsigned id, PrinterIdentity &chosen, uint16_t &code)
{
    code = 0;
    const uint8_t selected = zylusb_selectPrinter(id, &code);
    // Getting back a different id counts as failure even without a code, and it is then given
    // ZYLUSB_PRINTER_NOT_FOUND.
    if (selected != id || code != 0) {
        if (code == 0) code = ZYLUSB_PRINTER_NOT_FOUND;
        return false;
    }
    chosen = identifySelected(id);
    return true;
}

bool selectBySerial(const std::string &serial, PrinterIdentity &chosen, std::string &others, uint16_t &code)
{
    uint8_t ids[ZYLUSB_MAX_PRINTERS];
    const uint16_t count = zylusb_listupPrinter(ids);
    code = ZYLUSB_PRINTER_NOT_FOUND;
    if (count > ZYLUSB_MAX_PRINTERS) return false;  // the listing failed: a printer did not answer
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t selectCode = 0;
        // A printer that cannot be selected is skipped and does not appear in others.
        if (zylusb_selectPrinter(ids[k], &selectCode) != ids[k]) continue;
        const PrinterIdentity who = identifySelected(ids[k]);
        if (who.serial == serial) {
            chosen = who;
            code = 0;
            return true;
        }
        // Serials are comma-separated, with "?" for a printer that reported none.
        others += (others.empty() ? "" : ", ") + (who.serial.empty() ? std::string("?") : who.serial);
    }
    return false;
}

}  // namespace example
