#pragma once
// UsbSend: writes to the selected printer's bulk-out pipe, either on the
// object's send worker, bounded by the build's write time-out (send), or
// directly on the caller's thread (SendDirect, SendData). The worker is made
// with the object and lives as long as it (transfer_worker.h).
//
// Every operation returns 1 on success and 0 on failure and stores a result
// code (0 or 2600) through rResult when it is not null; rWritten (optional)
// receives the byte count.

#include <cstdint>
#include <memory>

#include "transport/link_state.h"

namespace zyl {

struct WriteTransfer;  // the send worker's transfer record (usb_send.cpp)
template <class Transfer>
class TransferWorker;

class UsbSend {
public:
    explicit UsbSend(LinkState &owner);
    ~UsbSend();
    UsbSend(const UsbSend &) = delete;
    UsbSend &operator=(const UsbSend &) = delete;

    int Send(const uint8_t *packet, uint32_t length, uint32_t *rWritten, uint16_t *rResult);
    int SendDirect(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult);
    int SendData(const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult);

    LinkState &owner() { return m_owner; }

private:
    LinkState &m_owner;
    // Shared ownership keeps the worker's type out of this header (its
    // deleter is bound where it is made); null when memory was short.
    std::shared_ptr<TransferWorker<WriteTransfer>> m_worker;
};

}  // namespace zyl
