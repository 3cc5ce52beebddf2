#pragma once
// The transport layer's own entries in the diagnostic log.

#include <cstdint>

namespace zyl {

// A data line ("< text > data = value").
void logTransportData(const char *text, int32_t value);
// A result line ("< text > result = code").
void logTransportResult(const char *text, uint16_t code);
// A plain line ("< text >").
void logTransportText(const char *text);

}  // namespace zyl
