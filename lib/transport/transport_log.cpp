#include "transport/transport_log.h"

// The diagnostic log writers are not linked in yet; the transport's entries
// are dropped until they are.

namespace zyl {

void logTransportData(const char *, int32_t) {}
void logTransportResult(const char *, uint16_t) {}
void logTransportText(const char *) {}

}  // namespace zyl
