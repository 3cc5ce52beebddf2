#include "data_phase.h"

namespace zylbroker {

namespace {

// Command packets: number, group, 16-bit little-endian parameter length,
// parameters.
constexpr size_t kHeader = 4;
constexpr uint8_t kGroupControl = 0x40, kGroupDownload = 0x80, kGroupMaintenance = 0xC0;
constexpr uint8_t kPrint = 0x01, kCancelPrintJob = 0x02, kUpdate = 0x04, kUsbFirmwareDownload = 0x01;
// Update targets 3 and 4 load a tone curve; 0 to 2 are firmware.
constexpr uint8_t kFirstToneTarget = 3;
// An answer: kind 1 is normal, 2 an error.
constexpr uint8_t kNormalAnswer = 1;
constexpr size_t kAnswerHeader = 10;

uint32_t le16(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// The phase a command packet announces, if it is one of the three.
std::optional<DataPhaseTracker::Phase> phaseOf(const uint8_t *data, size_t size)
{
    if (size < kHeader || le16(data + 2) != size - kHeader) return std::nullopt;
    const uint8_t number = data[0], group = data[1];
    const uint8_t *p = data + kHeader;
    const size_t n = size - kHeader;
    DataPhaseTracker::Phase phase;
    if (group == kGroupControl && number == kPrint && n == 10) {
        phase.kind = DataPhaseTracker::Kind::Page;
        phase.job = p[0];
        phase.remaining = le16(p + 3) * 3u * le16(p + 5);
    } else if (group == kGroupMaintenance && number == kUpdate && n == 9) {
        phase.kind = p[0] >= kFirstToneTarget ? DataPhaseTracker::Kind::ToneCurve : DataPhaseTracker::Kind::Firmware;
        phase.remaining = le32(p + 5);
    } else if (group == kGroupDownload && number == kUsbFirmwareDownload && n == 5 && p[0] == 1) {
        phase.kind = DataPhaseTracker::Kind::Firmware;
        phase.remaining = le16(p + 3);
    } else {
        return std::nullopt;
    }
    if (phase.remaining == 0) return std::nullopt;  // refused by the printer, nothing follows
    return phase;
}

}  // namespace

void DataPhaseTracker::sent(uint64_t connection, const uint8_t *data, size_t size)
{
    if (m_open) {
        // Data, from whichever connection: the printer cannot tell them apart.
        m_open->remaining -= uint32_t(size < m_open->remaining ? size : m_open->remaining);
        if (m_open->remaining == 0) m_open.reset();
        return;
    }
    // A client that sends on before the answer came is not followed: what
    // the printer makes of it depends on that answer.
    m_awaiting = phaseOf(data, size);
    if (m_awaiting) m_awaiting->owner = connection;
}

void DataPhaseTracker::answered(const uint8_t *data, size_t size)
{
    if (!m_awaiting) return;
    if (size >= kAnswerHeader && data[0] == kNormalAnswer) m_open = m_awaiting;
    m_awaiting.reset();
}

void DataPhaseTracker::reset()
{
    m_awaiting.reset();
    m_open.reset();
}

void cancelCommand(uint8_t job, uint8_t (&packet)[kCancelCommandSize])
{
    packet[0] = kCancelPrintJob;
    packet[1] = kGroupControl;
    packet[2] = 1;
    packet[3] = 0;
    packet[4] = job;
}

}  // namespace zylbroker
