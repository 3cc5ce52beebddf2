/*
 * Announces a firmware transfer with one start command chosen by its kind, waits for the printer's
 * acknowledgement, then pushes the caller's bytes in pieces. start clears the byte count and
 * records the kind only after a good acknowledgement; sendData reads that kind to pick the send
 * call and advances the count. The count carries over between sendData calls, so a new transfer
 * needs a new start first.
 */
#include "maint/firmware_download.h"

#include "platform/platform.h"
#include "transport/command_packets.h"
#include "transport/response_reader.h"
#include "transport/result.h"

namespace zyl {

namespace {

// How each download kind is announced.
enum class StartCommand : uint8_t { None, Update, UsbFirmware };

// Kinds 0 to 4 use the Update Command and 6 the USB one; 5 and 7 to 255 get None, which start
// turns into a parameter error with nothing sent.
constexpr StartCommand startCommandOf(uint8_t kind)
{
    if (kind <= 4) return StartCommand::Update;
    if (kind == 6) return StartCommand::UsbFirmware;
    return StartCommand::None;
}

constexpr uint8_t kUsbDownloadSubCommand = 1;
constexpr uint8_t kUsbKind = 6;

}  // namespace

int FirmwareDownload::start(uint32_t kindArg, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    // Only the low byte counts: a kind argument of 0x106 becomes 6 and is treated as a USB
    // firmware download.
    const uint8_t kind = static_cast<uint8_t>(kindArg & 0xFF);
    // Cleared before anything is sent, so a failed start leaves the kind at 0 and the count at 0.
    m_byTargetKind = 0;
    m_dwBytesSent = 0;

    Packet packet;
    switch (startCommandOf(kind)) {
    case StartCommand::Update:
        packet = packet::update(kind, startOffset, length);
        break;
    case StartCommand::UsbFirmware:
        // The USB controller takes 16-bit values: only the low bits go out.
        packet = packet::usbFirmwareDownload(kUsbDownloadSubCommand, static_cast<uint16_t>(startOffset & 0xFFFF),
                                             static_cast<uint16_t>(length & 0xFFFF));
        break;
    case StartCommand::None:
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }

    uint16_t code = ZYLUSB_SUCCESS;
    // Both steps write one code, but either failing gives the same download-start failure.
    const bool ok = sendPacket(m_send, packet, &code) != 0 && ResponseReader(m_recv).commandStatus(&code) != 0;
    if (!ok) {
        // The printer's own reason is not passed on.
        setResult(rResult, ZYLUSB_DOWNLOAD_START_FAILED);
        return 0;
    }
    m_byTargetKind = kind;
    platform::sleepMilliseconds(kStartPauseMs);
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

int FirmwareDownload::sendData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    // *rSize is zeroed at once and grows per piece, so on failure it holds exactly the bytes
    // written. A zero size succeeds without looking at data.
    uint32_t remaining = *rSize;
    *rSize = 0;
    if (remaining == 0) {
        setResult(rResult, ZYLUSB_SUCCESS);
        return 1;
    }
    if (data == nullptr) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    // data is the base of the whole image on every call, not the next chunk: after 8192 bytes
    // sent, a call with size 100 sends data[8192] to data[8291].
    const uint8_t *source = data + m_dwBytesSent;
    while (remaining > 0) {
        // Remaining 10000 goes out as 4096, 4096 and 1808.
        const uint32_t piece = remaining < kPieceSize ? remaining : kPieceSize;
        uint16_t code = ZYLUSB_SUCCESS;
        // USB controller data goes out as logged commands; the rest unlogged.
        const int written = m_byTargetKind == kUsbKind ? m_send.SendDirect(source, piece, nullptr, &code)
                                                       : m_send.SendData(source, piece, nullptr, &code);
        if (written == 0) {
            // A failed piece stops the loop; the pieces already written stay counted in *rSize and
            // in bytesSent.
            setResult(rResult, codeOr(code, ZYLUSB_USB_ERROR));
            return 0;
        }
        source += piece;
        *rSize += piece;
        m_dwBytesSent += piece;
        remaining -= piece;
    }
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

}  // namespace zyl
