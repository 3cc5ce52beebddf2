// libFuzzer target: the virtual printer's packet parser. The input is a
// sequence of messages, each a connection byte and a 16-bit length, fed to
// the printer model from two connections; every reply it sends must be well
// formed and every page it hands out must have its announced size.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "printer.h"
#include "protocol.h"

namespace {

class CheckingSink : public zylemu::PageSink {
public:
    void submit(zylemu::Page page) override
    {
        if (page.data.size() != size_t(page.width) * 3 * page.height) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckingSink sink;
    zylemu::PrinterConfig config;
    config.dataTimeoutMs = 50;
    zylemu::Printer printer(config, zylemu::PrinterState::factory("ZV000001"), sink);
    const zylemu::ConnectionId connections[2] = {printer.connect(0), printer.connect(0)};
    zylemu::Millis now = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const zylemu::ConnectionId id = connections[data[at] & 1];
        const bool late = (data[at] & 2) != 0;
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<zylemu::Outgoing> out;
        if (length == 0)
            printer.receiveMalformed(id, now);
        else
            printer.receive(id, data + at, length, now, out);
        at += length;
        // Without injected faults every message out is a whole reply (its
        // length field matches) or a tone-curve block (first byte 0).
        for (const zylemu::Outgoing &o : out) {
            const zylemu::Bytes &b = o.bytes;
            if (b.empty()) std::abort();
            if (b[0] == zylemu::kReplyNormal || b[0] == zylemu::kReplyError) {
                if (b.size() < zylemu::kReplyHeaderSize || b.size() != zylemu::kReplyHeaderSize + zylemu::le16(&b[8]))
                    std::abort();
            } else if (b[0] != 0) {
                std::abort();
            }
        }
        if (late) now += 60;
        printer.tick(now);
    }
    return 0;
}
