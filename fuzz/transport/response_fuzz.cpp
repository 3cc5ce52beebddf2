// Fuzz target: one printer reply (the whole input), received by every
// response reader and by the label exchange. The scripted reads cut it the
// way the pipes do (300 bytes for a worker read, 512 for a direct read).
// Every copy must stay inside its buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/link_state.h"
#include "scripted_link.h"
#include "transport/label_exchange.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace zyl;
    static LinkState state;
    static UsbRecv recv(state);
    static UsbSend send(state);
    const test::Bytes transfer(data, data + size);
    ResponseReader reader(recv);
    uint8_t dest[260];
    uint32_t len = 0;
    uint8_t len8 = 0;
    uint16_t code = 0;
    uint16_t count = 0;
    uint8_t label[kLabelSize];

    auto again = [&] {
        test::link().clear();
        test::link().reply(transfer);
    };
    again();
    reader.commandStatus(&code);
    again();
    reader.Status(&code);
    again();
    reader.ToneCurveSize(&count, &code);
    again();
    reader.WholeResponse(dest, sizeof(dest), &len, &code);
    again();
    reader.ResponseData(dest, 24, &len, &code);
    again();
    reader.UniversalResponse(dest, 255, &len8, &code);
    again();
    exchangeUniqueString(send, recv, label, &code);
    return 0;
}
