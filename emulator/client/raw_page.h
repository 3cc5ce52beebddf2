#pragma once
// One page printed on the wire without the SDK, as the host sends it: the
// Print Command, the page in messages of a given size, then a Get Status
// whose answer shows the printer has taken every byte. Used by benchmarks as
// the reference for what the socket alone costs.

#include <cstdint>
#include <optional>
#include <vector>

#include "seqpacket_client.h"

namespace zylemu {

enum class RawPageOutcome { Done, Refused, NoStatus };

struct RawPageResult {
    RawPageOutcome outcome;
    std::optional<std::vector<uint8_t>> status;  // the Get Status reply when Done
};

// Prints `page` (width x 3 x height bytes) as job `job`, one copy, media code
// 0, print mode 1, cut mode 0, in messages of `piece` bytes.
RawPageResult printRawPage(SeqpacketClient &link, uint8_t job, uint16_t width, uint16_t height,
                           const std::vector<uint8_t> &page, size_t piece);

}  // namespace zylemu
