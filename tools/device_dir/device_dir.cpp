/*
 * Builds the no-printer line from the directory deviceDirectory reports at call time.
 */
#include "device_dir.h"

namespace zyltools {

std::string noPrinterLine(const char *program)
{
    const DeviceDirectory dir = deviceDirectory();
    return std::string(program) + ": no printer found in " + dir.path + " (" + dir.from + ")";
}

}  // namespace zyltools
