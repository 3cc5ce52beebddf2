#pragma once
// FirmwareDownload: the printer's firmware download mode (start, continue,
// end).

#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

class FirmwareDownload {
public:
    FirmwareDownload(UsbSend &send, UsbRecv &recv) : m_send(send), m_recv(recv) {}

private:
    UsbSend &m_send;
    UsbRecv &m_recv;
};

}  // namespace zyl
