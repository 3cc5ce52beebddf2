#pragma once
// FirmwareDownload: frames one transfer of firmware bytes to the printer.
// start announces it with one command (the Update Command for kinds 0 to 4,
// the USB firmware download command for kind 6) and waits for the
// acknowledgement; sendData pushes the caller's bytes in pieces of at most
// 4096, continuing where the previous call stopped. The content of the bytes
// is the caller's business.

#include <cstdint>

#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

class FirmwareDownload {
public:
    FirmwareDownload(UsbSend &send, UsbRecv &recv) : m_send(send), m_recv(recv) {}
    FirmwareDownload(const FirmwareDownload &) = delete;
    FirmwareDownload &operator=(const FirmwareDownload &) = delete;

    static constexpr uint32_t kPieceSize = 4096;
    static constexpr uint32_t kStartPauseMs = 300;

    // Sends the start command of kind (low 8 bits) and reads its
    // acknowledgement: 1 and code 0, or 0 with 1006 (kind not known; nothing
    // sent) or 3200 (not sent or not acknowledged). Resets the bytes sent.
    int start(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    // Sends *rSize bytes of data starting at data + bytesSent(); *rSize
    // becomes the number sent. 0 with 2600 when a piece could not be written.
    int sendData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);

    uint8_t targetKind() const { return m_byTargetKind; }
    uint32_t bytesSent() const { return m_dwBytesSent; }

private:
    UsbSend &m_send;
    UsbRecv &m_recv;
    uint8_t m_byTargetKind = 0;  // kind of the last good start; 0 after a failed one
    uint32_t m_dwBytesSent = 0;  // sent since the last start
};

}  // namespace zyl
