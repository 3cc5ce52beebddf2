#include "pipe_device_source.h"

#include "device_file_name.h"
#include "device_path.h"
#include "pipe_pairing.h"
#include "registration_folder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace qorusb {
namespace {

constexpr const wchar_t kPipeNamespace[] = L"\\\\.\\pipe\\";
// A registration's pipe base name is short; anything longer is not one.
constexpr DWORD kMaxRegistrationText = 240;

std::wstring widen(const std::string &text)
{
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring &text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring directoryW()
{
    return registrationFolder().path;
}

// The folder's path as the file system spells it (links resolved), so every
// spelling of one folder gives one directory tag.
std::string canonicalDirectory(const std::wstring &dir)
{
    HANDLE h = CreateFileW(dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring path;
    if (h != INVALID_HANDLE_VALUE) {
        wchar_t buffer[MAX_PATH * 2];
        DWORD n = GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), VOLUME_NAME_DOS);
        if (n > 0 && n < std::size(buffer)) path.assign(buffer, n);
        CloseHandle(h);
    }
    if (path.empty()) {
        wchar_t buffer[MAX_PATH * 2];
        DWORD n = GetFullPathNameW(dir.c_str(), DWORD(std::size(buffer)), buffer, nullptr);
        path = (n > 0 && n < std::size(buffer)) ? std::wstring(buffer, n) : dir;
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
    return narrow(path);
}

// The pipe base name a registration names, when its server still holds it:
// that server keeps the file open for writing and refuses to share write
// access, so an open for writing fails with a sharing violation exactly
// while it lives. A file left by a server that is gone opens; it is stale.
bool liveRegistration(const std::wstring &path, std::wstring &pipeBase)
{
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char text[kMaxRegistrationText + 1];
    DWORD n = 0;
    BOOL ok = ReadFile(file, text, kMaxRegistrationText + 1, &n, nullptr);
    CloseHandle(file);
    if (!ok || n > kMaxRegistrationText) return false;
    std::string base(text, n);
    while (!base.empty() && (base.back() == '\r' || base.back() == '\n' || base.back() == ' ')) base.pop_back();
    pipeBase = widen(base);
    return pipeBase.size() > std::size(kPipeNamespace) - 1 && pipeBase.rfind(kPipeNamespace, 0) == 0;
}

// A client end of one pipe instance, waiting while every instance is busy;
// null when the pipe does not exist or the deadline passes.
HANDLE connectPipe(const std::wstring &name, DWORD access, ULONGLONG deadline)
{
    for (;;) {
        HANDLE h = CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        DWORD error = GetLastError();
        ULONGLONG now = GetTickCount64();
        if (error != ERROR_PIPE_BUSY || now >= deadline) return nullptr;
        WaitNamedPipeW(name.c_str(), DWORD(std::min<ULONGLONG>(deadline - now, 1000)));
    }
}

bool writeAll(HANDLE pipe, const uint8_t *data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(pipe, data, size, &written, nullptr) && written == size;
}

// The server's one-byte answer that the pair is complete, waited for at most
// until the deadline (nothing else uses the handle yet, so peeking is safe).
bool awaitPaired(HANDLE in, ULONGLONG deadline)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) break;
        if (GetTickCount64() >= deadline) return false;
        Sleep(2);
    }
    uint8_t answer = 0;
    DWORD n = 0;
    return ReadFile(in, &answer, 1, &n, nullptr) && n == 1 && answer == pairing::kPaired;
}

class PipeConnection : public DeviceConnection {
public:
    PipeConnection(HANDLE out, HANDLE in, std::wstring registration, std::wstring pipeBase)
        : m_out(out), m_in(in), m_registration(std::move(registration)), m_pipeBase(std::move(pipeBase))
    {}
    ~PipeConnection() override
    {
        CloseHandle(m_out);
        CloseHandle(m_in);
    }

    intptr_t deviceHandle() const override { return reinterpret_cast<intptr_t>(m_in); }

    // The registration this connection was opened through is still there
    // and still held by its server. The pipe handles themselves are not
    // asked: a synchronous pipe handle waits behind a read blocked on it.
    bool attached() const override
    {
        std::wstring base;
        return liveRegistration(m_registration, base) && base == m_pipeBase;
    }

    // A handle of its own for the caller, on the instance of that direction.
    intptr_t openPipe(uint32_t pipeIndex) override
    {
        HANDLE copy = nullptr;
        HANDLE self = GetCurrentProcess();
        if (!DuplicateHandle(self, pipeIndex == 0 ? m_out : m_in, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return -1;
        return reinterpret_cast<intptr_t>(copy);
    }

private:
    HANDLE m_out, m_in;
    std::wstring m_registration, m_pipeBase;
};

}  // namespace

std::vector<std::unique_ptr<DeviceSource>> platformSources()
{
    std::vector<std::unique_ptr<DeviceSource>> sources;
    sources.push_back(std::make_unique<PipeDeviceSource>());
    return sources;
}

std::string PipeDeviceSource::directory()
{
    return narrow(directoryW());
}

std::vector<DeviceEntry> PipeDeviceSource::list() const
{
    const std::wstring dir = directoryW();
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    std::vector<DeviceEntry> devices;
    std::string tag;
    for (const std::wstring &name : names) {
        DeviceEntry device;
        if (!parseDeviceFileName(narrow(name), pairing::kRegistrationSuffix, device)) continue;
        const std::wstring path = dir + L"\\" + name;
        std::wstring base;
        if (!liveRegistration(path, base)) continue;
        if (tag.empty()) tag = directoryTag(canonicalDirectory(dir));
        device.location = narrow(path);
        device.directoryTag = tag;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::unique_ptr<DeviceConnection> PipeDeviceSource::open(const DeviceEntry &device) const
{
    static std::atomic<uint32_t> sequence{0};
    const std::wstring registration = widen(device.location);
    std::wstring base;
    if (!liveRegistration(registration, base)) return nullptr;
    const ULONGLONG deadline = GetTickCount64() + pairing::kPairingTimeoutMs;
    const pairing::Token token =
        pairing::makeToken(GetCurrentProcessId(), ++sequence, static_cast<uint32_t>(GetTickCount64()));

    HANDLE out = connectPipe(base + pairing::kOutSuffix, GENERIC_WRITE, deadline);
    if (!out) return nullptr;
    HANDLE in = nullptr;
    bool ok = writeAll(out, token.data(), DWORD(token.size()));
    if (ok) in = connectPipe(base + pairing::kInSuffix, GENERIC_READ | GENERIC_WRITE, deadline);
    DWORD mode = PIPE_READMODE_MESSAGE;
    ok = ok && in && SetNamedPipeHandleState(in, &mode, nullptr, nullptr) &&
         writeAll(in, token.data(), DWORD(token.size())) && awaitPaired(in, deadline);
    if (ok) {
        try {
            return std::make_unique<PipeConnection>(out, in, registration, base);
        } catch (...) {}
    }
    CloseHandle(out);
    if (in) CloseHandle(in);
    return nullptr;
}

void PipeDeviceSource::closePipe(intptr_t pipe) const
{
    CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

}  // namespace qorusb
