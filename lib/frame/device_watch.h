#pragma once
// The device-watch thread: one per process, started by the first open and
// stopped by the last close. Every 200 ms it polls the device-change source;
// on a change it takes the global lock and lets every object check its
// selected printer, then slot 0's object check all listed printers.

namespace zyl {

// Starts the thread unless it runs already. Under the global lock.
void startDeviceWatch();
// Sets the stop flag and waits at most 5000 ms for the thread, logging the
// wait; the handle is forgotten either way. Under the global lock.
void stopDeviceWatch();

}  // namespace zyl
