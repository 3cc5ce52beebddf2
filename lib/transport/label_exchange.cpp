/*
 * Asks a printer for its unique string and copies the reply payload into label. The request goes
 * through sendPacket and the reply through ResponseReader::ResponseData into a local buffer. label
 * is cleared and filled only after both succeed, so a failure leaves it untouched and a short
 * payload leaves zero padding.
 */
#include "transport/label_exchange.h"

#include <cstring>

#include "transport/command_packets.h"
#include "transport/response_reader.h"
#include "transport/result.h"

namespace zyl {

int exchangeUniqueString(UsbSend &send, UsbRecv &recv, uint8_t label[kLabelSize], uint16_t *rResult)
{
    uint16_t code = 0;
    if (!sendPacket(send, packet::simple(Command::CMD_GET_UNIQUE_STRING), &code)) {
        setResult(rResult, code);
        return 0;
    }
    uint8_t payload[kReplyBufferSize] = {};
    uint32_t length = 0;
    ResponseReader reader(recv);
    const int ok = reader.ResponseData(payload, sizeof(payload), &length, &code);
    if (!ok) {
        setResult(rResult, code);
        return 0;
    }
    std::memset(label, 0, kLabelSize);
    std::memcpy(label, payload, length < kLabelSize ? length : kLabelSize);
    setResult(rResult, code);
    return 1;
}

}  // namespace zyl
