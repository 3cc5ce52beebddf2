/*
 * Sends one broadcast WM_DEVICECHANGE and discards both the call's status and the reply value.
 */
#include "device_change.h"

#include <windows.h>

#include <dbt.h>

namespace zylbridge {

void broadcastDeviceChange()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 1000, &result);
}

}  // namespace zylbridge
