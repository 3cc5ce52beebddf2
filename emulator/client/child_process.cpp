/*
 * Runs a program as a forked child, optionally sending its output to log files, and tracks its pid
 * and exit status. running() reaps the child with a non-blocking waitpid and caches the status.
 * wait, terminate and kill poll that every 5 ms up to a timeout. Once the status is cached, the
 * pid is never signalled or waited on again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zylemu {

ChildProcess::~ChildProcess()
{
    // Only a child whose status has not been collected is killed; kill() then waits up to its
    // default 5000 ms.
    if (m_pid > 0 && !m_status) kill();
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &args, const std::string &logFile,
                         const std::string &errorFile)
{
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv is built before fork. Its pointers refer into all, which stays alive until execv.
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int logFd = -1;
    int errorFd = -1;
    // O_CLOEXEC keeps these descriptors out of the program; only the copies made by dup2, which do
    // not inherit the flag, reach it.
    if (!logFile.empty()) logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!errorFile.empty()) errorFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t pid = ::fork();
    if (pid < 0) {
        if (logFd >= 0) ::close(logFd);
        if (errorFd >= 0) ::close(errorFd);
        return false;
    }
    if (pid == 0) {
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        // Applied after the log redirection, so errorFile wins for standard error.
        if (errorFd >= 0) ::dup2(errorFd, 2);
        // Standard input comes from /dev/null. If execv fails, the child leaves through _exit with
        // status 127.
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (logFd >= 0) ::close(logFd);
    if (errorFd >= 0) ::close(errorFd);
    m_pid = pid;
    m_status.reset();
    return true;
}

bool ChildProcess::running()
{
    // Once the status is cached, waitpid is not called again, so a reused pid is never queried.
    if (m_pid <= 0 || m_status) return false;
    int status = 0;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_status = status;
        return false;
    }
    // A result of -1, for example when the pid is not our child, counts as not running and leaves
    // no status.
    return r == 0;
}

std::optional<int> ChildProcess::wait(int timeoutMs)
{
    if (m_pid <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_status) {
        // running() stores m_status when it reaps the child, which ends the wait.
        if (!running() && m_status) break;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

std::optional<int> ChildProcess::signalAndWait(int signal, int timeoutMs)
{
    if (m_pid <= 0) return std::nullopt;
    // No signal is sent once the status is known, so a reused pid is never hit.
    if (!m_status) ::kill(m_pid, signal);
    return wait(timeoutMs);
}

std::optional<int> ChildProcess::terminate(int timeoutMs)
{
    return signalAndWait(SIGTERM, timeoutMs);
}
std::optional<int> ChildProcess::kill(int timeoutMs)
{
    return signalAndWait(SIGKILL, timeoutMs);
}

bool ChildProcess::exitedNormally(int status, int *code)
{
    if (!WIFEXITED(status)) return false;
    if (code) *code = WEXITSTATUS(status);
    return true;
}

bool ChildProcess::killedBySignal(int status, int *signal)
{
    if (!WIFSIGNALED(status)) return false;
    if (signal) *signal = WTERMSIG(status);
    return true;
}

}  // namespace zylemu
