#pragma once
// A child process started from a program path and arguments, for tests that
// run the daemon as a real process.

#include <optional>
#include <string>
#include <vector>

namespace zylemu {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child that is still running
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` with `args`; its standard output and error go to
    // `logFile` (appended) when given, its standard error to `errorFile`
    // instead when that is given. False when it cannot be started.
    bool start(const std::string &program, const std::vector<std::string> &args, const std::string &logFile = "",
               const std::string &errorFile = "");
    bool running();
    int pid() const { return m_pid; }
    // Sends SIGTERM (or SIGKILL) and waits at most timeoutMs for the end.
    // Returns the exit status as waitpid reports it, nullopt if still running.
    std::optional<int> terminate(int timeoutMs);
    std::optional<int> kill(int timeoutMs = 5000);
    // Waits at most timeoutMs for the child to end on its own.
    std::optional<int> wait(int timeoutMs);

    static bool exitedNormally(int status, int *code);
    static bool killedBySignal(int status, int *signal);

private:
    std::optional<int> signalAndWait(int signal, int timeoutMs);
    int m_pid = -1;
    std::optional<int> m_status;
};

}  // namespace zylemu
