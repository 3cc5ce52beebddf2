#pragma once
// What the printer keeps across power cycles: identity, EEPROM, firmware
// records, tone curves, counters. Saved as a small text file of hex fields.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol.h"

namespace zylemu {

using FirmwareRecord = std::array<uint8_t, kFirmwareRecordSize>;
using ToneCurve = std::array<uint8_t, kToneCurveSize>;

struct PrinterState {
    std::string serial;  // exactly 8 of [A-Za-z0-9]
    std::array<uint8_t, kUniqueStringSize> uniqueString{};
    std::array<uint8_t, kEepromSize> eeprom{};
    std::array<FirmwareRecord, kFirmwareComponents> firmware{};
    uint16_t modelNumber1 = 0x0010;
    uint16_t modelNumber2 = 0x0001;
    std::string modelText = "ZYL-R7310";
    std::array<uint8_t, kErrorLogSize> errorLog{};
    std::array<ToneCurve, 2> toneCurves{};
    bool customToneCurve = false;
    uint8_t operationButton = 0;
    std::string media = "4x6";
    uint32_t remainingPrints = 700;
    uint32_t lifetimePrints = 0;
    uint32_t pageSequence = 0;  // number of the last page written out

    // A fresh printer with that serial: default records, linear tone curves.
    static PrinterState factory(const std::string &serial);

    std::string serialize() const;
    // Reads what serialize() wrote; fields that are missing keep the values
    // of `base`. Returns nullopt and an explanation for a damaged file.
    static std::optional<PrinterState> parse(const std::string &text, const PrinterState &base, std::string *error);

    // Writes the serial into the EEPROM bytes that mirror it.
    void mirrorSerial();
    void setUniqueString(const std::string &text);
};

// The default tone curve: three 256-entry ramps of 16-bit little-endian
// values from 0 to 65535.
ToneCurve defaultToneCurve();

bool validSerial(const std::string &serial);

}  // namespace zylemu
