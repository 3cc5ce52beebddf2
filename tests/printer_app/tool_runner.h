#pragma once
// Runs an outside program (ipptool, chromium, cupsd, lpadmin, lp) as a child
// process with its output in a file, bounded by a time-out.

#include <string>
#include <vector>

namespace zylapptest {

struct ToolResult {
    bool finished = false;  // ended within the time-out
    int exitCode = -1;
    std::string output;
};

ToolResult runTool(const std::string &program, const std::vector<std::string> &args, const std::string &logFile,
                   int timeoutMs);
bool haveProgram(const std::string &path);

}  // namespace zylapptest
