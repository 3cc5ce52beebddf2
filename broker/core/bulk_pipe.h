#pragma once
// The USB side of one printer as the broker sees it: one bulk OUT and one
// bulk IN endpoint. One call is one transfer. The libusb implementation
// lives in broker/usb; the benchmark uses an in-memory one.

#include <cstddef>
#include <cstdint>

namespace zylbroker {

enum class TransferStatus {
    Ok,
    Timeout,   // nothing (or not everything) moved within the time-out
    Stall,     // the endpoint answered with a STALL (EPIPE)
    NoDevice,  // the printer is gone (ENODEV)
    Overflow,  // the device sent more than the buffer holds
    Error,     // any other failure
};

struct TransferResult {
    TransferStatus status = TransferStatus::Error;
    size_t length = 0;  // bytes moved, also on a time-out
};

const char *statusText(TransferStatus status);

class BulkPipe {
public:
    virtual ~BulkPipe() = default;
    // One OUT transfer of `size` bytes, ended by a zero-length packet when
    // `size` is a non-zero multiple of the endpoint's packet size.
    virtual TransferResult write(const uint8_t *data, size_t size, int timeoutMs) = 0;
    // One IN transfer into at most `capacity` bytes.
    virtual TransferResult read(uint8_t *data, size_t capacity, int timeoutMs) = 0;
    // Clears a halt on the OUT (`out`) or IN endpoint; false when that fails.
    virtual bool clearHalt(bool out) = 0;
    // The printer class's SOFT_RESET request: the printer is to drop what it
    // holds of a transfer and return its pipes to their first state. False
    // when the printer refuses it (or the pipe has no such request).
    virtual bool softReset() { return false; }
};

}  // namespace zylbroker
