#pragma once
// The Windows tests' second processes: this test program run again with a
// "--child-..." argument (see runChild). A child that should be ready before
// the test goes on signals a named event whose name it is given.

#include <windows.h>

#include <string>

namespace ztest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // a child still running is terminated
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Runs this program with the child mode and its arguments; the name of a
    // fresh ready event is appended as the last argument.
    bool start(const std::string &mode, const std::string &arguments);
    // Whether the child signalled its ready event within ms.
    bool waitReady(DWORD ms);
    // Whether the child ended within ms; its exit code goes to *code.
    bool waitExit(DWORD ms, DWORD *code = nullptr);
    void terminate();
    bool running() const;

private:
    PROCESS_INFORMATION m_process{};
    HANDLE m_ready = nullptr;
};

// The child side: runs the mode named by argv[1] and returns the process's
// exit code. Modes:
//   --child-hold-mutex <name> <ready>: takes the named mutex, signals, waits forever.
//   --child-broadcast <send|post> <wParam> <ready>: WM_DEVICECHANGE to every top-level window.
int runChild(int argc, char **argv);

}  // namespace ztest
