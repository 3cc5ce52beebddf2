#pragma once
// UsbRecv: reads one transfer from the selected printer's bulk-in pipe, either
// on the object's receive worker, bounded by the build's read time-out
// (Receive), or directly on the caller's thread (ReceiveDirect and the block
// readers). The worker is made with the object and lives as long as it
// (transfer_worker.h).
//
// Every operation returns 1 on success and 0 on failure and stores a result
// code (0 or 2600) through rResult when it is not null. destSize bounds every
// copy into dest; rLen (optional) receives the length delivered (for the block
// readers: the payload length).

#include <cstdint>
#include <memory>

#include "transport/link_state.h"

namespace zyl {

struct ReadTransfer;  // the receive worker's transfer record (usb_recv.cpp)
template <class Transfer>
class TransferWorker;

class UsbRecv {
public:
    explicit UsbRecv(LinkState &owner);
    ~UsbRecv();
    UsbRecv(const UsbRecv &) = delete;
    UsbRecv &operator=(const UsbRecv &) = delete;

    int Receive(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);
    int ReceiveDirect(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);
    int ReceiveToneCurveBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);
    int ReceiveLogBlock(uint8_t *dest, uint32_t destSize, uint32_t *rLen, uint16_t *rResult);

    LinkState &owner() { return m_owner; }

private:
    LinkState &m_owner;
    // Shared ownership keeps the worker's type out of this header (its
    // deleter is bound where it is made); null when memory was short.
    std::shared_ptr<TransferWorker<ReadTransfer>> m_worker;
};

}  // namespace zyl
