// Linux: the printers are sockets in $QORUSB_DEVICE_DIR, else /run/qorusb.

#include <cstdlib>

#include "device_dir.h"

namespace zyltools {

DeviceDirectory deviceDirectory()
{
    const char *value = std::getenv("QORUSB_DEVICE_DIR");
    DeviceDirectory dir;
    if (value != nullptr && *value != '\0') {
        dir.path = value;
        dir.from = "QORUSB_DEVICE_DIR";
    } else {
        dir.path = "/run/qorusb";
        dir.from = "the default; QORUSB_DEVICE_DIR is not set";
    }
    while (dir.path.size() > 1 && dir.path.back() == '/') dir.path.pop_back();
    return dir;
}

}  // namespace zyltools
