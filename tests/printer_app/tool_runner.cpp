#include "tool_runner.h"

#include <cstdio>

#include <unistd.h>

#include "app_fixture.h"
#include "child_process.h"

namespace zylapptest {

ToolResult runTool(const std::string &program, const std::vector<std::string> &args, const std::string &logFile,
                   int timeoutMs)
{
    std::remove(logFile.c_str());
    ToolResult r;
    zylemu::ChildProcess child;
    if (!child.start(program, args, logFile)) return r;
    std::optional<int> status = child.wait(timeoutMs);
    if (!status) {
        child.kill();
    } else {
        r.finished = true;
        zylemu::ChildProcess::exitedNormally(*status, &r.exitCode);
    }
    r.output = readFile(logFile);
    return r;
}

bool haveProgram(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

}  // namespace zylapptest
