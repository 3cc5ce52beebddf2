#pragma once
// The SDK's status codes as IPP printer-state-reasons, written once as a table.

#include <cstdint>
#include <string>

#include <pappl/pappl.h>

namespace zylapp {

// The reasons this application sets and clears from the printer's state.
constexpr pappl_preason_t kDeviceReasons =
    PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_JAM | PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MARKER_SUPPLY_EMPTY |
    PAPPL_PREASON_MARKER_SUPPLY_LOW | PAPPL_PREASON_MEDIA_NEEDED | PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER;

// Reasons for a result code of zylusb_status (0 and the busy states: none).
pappl_preason_t reasonsForStatus(uint16_t code);

// A sentence for the job message while the printer keeps a job waiting.
const char *waitingText(uint16_t code);

// The printer's state in words for the operator: a sentence for each reason
// set in `reasons` (most urgent first), empty when there is none.
std::string reasonsText(pappl_preason_t reasons);

}  // namespace zylapp
