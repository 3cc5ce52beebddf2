#pragma once
// Steering interface of the in-test device-access library (built as
// libQorUsbCtrl.so next to a test copy of an SDK library). Devices sit at
// consecutive indexes; each has a SEQPACKET socket pair whose device end is
// served by a small responder thread.

#ifdef __cplusplus
extern "C" {
#endif

enum FakeAnswerMode {
    FAKE_ANSWER = 0,  // answers the unique-string command with its label, status with "ready"
    FAKE_REFUSE = 1,  // answers every command with an error reply (reason 0x02)
    FAKE_SILENT = 2,  // never answers
};

// Removes every device (closing whatever is open) and clears the counters.
void fakeqor_reset(void);
// Adds a device at the next index; returns the index.
int fakeqor_add(const char *vendorId, const char *productId, const char *serial, const char *label, int mode);
// The device disappears: CheckDevice reports 0 and the connection is cut.
void fakeqor_unplug(int index);
// Number of devices open now, number of QorUsb_Open calls that opened one,
// number of pipes closed through QorUsb_ClosePipe.
int fakeqor_openDevices(void);
int fakeqor_openCalls(void);
int fakeqor_closedPipes(void);

#ifdef __cplusplus
}
#endif
