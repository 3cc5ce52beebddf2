// Where the diagnostic log goes on Windows: c:\bin exactly, whatever the
// environment says (ZYLUSB_LOG_DIR is for other systems).

#include "platform/platform.h"

namespace zyl::platform {

std::string logDirectory()
{
    return "c:\\bin";
}

std::string joinPath(const std::string &dir, const std::string &name)
{
    return dir + "\\" + name;
}

}  // namespace zyl::platform
