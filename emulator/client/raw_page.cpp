/*
 * Sends one Print Command, waits up to ten seconds for a ten-byte acknowledgement whose first byte
 * is 1, streams the page in pieces, then asks for status; the outcome tells which step stopped the
 * page.
 */
#include "raw_page.h"

#include <algorithm>

namespace zylemu {

RawPageResult printRawPage(SeqpacketClient &link, uint8_t job, uint16_t width, uint16_t height,
                           const std::vector<uint8_t> &page, size_t piece)
{
    // Width and height are packed low byte first.
    const uint8_t print[] = {
        0x01, 0x40, 0x0A, 0x00, job, 1, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
        0,    1,    0};
    link.send(print, sizeof print);
    auto ack = link.receive(10000);
    if (!ack || ack->size() != 10 || (*ack)[0] != 1) return {RawPageOutcome::Refused, std::nullopt};
    // The last piece carries what remains: a 100-byte page in 64-byte pieces goes as 64, then 36.
    for (size_t pos = 0; pos < page.size(); pos += piece)
        link.send(page.data() + pos, std::min(piece, page.size() - pos));
    const uint8_t getStatus[] = {0x01, 0x00, 0x00, 0x00};
    link.send(getStatus, sizeof getStatus);
    auto status = link.receive(10000);
    if (!status) return {RawPageOutcome::NoStatus, std::nullopt};
    return {RawPageOutcome::Done, std::move(status)};
}

}  // namespace zylemu
