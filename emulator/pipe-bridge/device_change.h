#pragma once
// Tells every top-level window of the session that devices changed, as
// Windows does when a USB device arrives or leaves: WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED, sent (a sent message: receivers see it in their
// window procedure) and not waited for beyond one second per hung window.

namespace zylbridge {

void broadcastDeviceChange();

}  // namespace zylbridge
