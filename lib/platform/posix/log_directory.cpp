// Where the diagnostic log goes on Linux: $ZYLUSB_LOG_DIR, else /var/log/zylusb.

#include "platform/platform.h"

namespace zyl::platform {

std::string logDirectory()
{
    const char *dir = environment("ZYLUSB_LOG_DIR");
    return (dir != nullptr && *dir != '\0') ? dir : "/var/log/zylusb";
}

std::string joinPath(const std::string &dir, const std::string &name)
{
    return dir + "/" + name;
}

}  // namespace zyl::platform
