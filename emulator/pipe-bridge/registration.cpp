/*
 * Sets up and tears down a printer's registration file, and works out the folder it lives in.
 * create first releases any file it still holds and builds the folder chain with createFolders. It
 * then opens the file with delete-on-close and writes the pipe base name into it. remove closes
 * that one handle, which deletes the file. describe turns Windows error codes into the text used
 * in failure reasons.
 */
#include "registration.h"

#include "registration_folder.h"
#include "wide_text.h"

namespace zylbridge {
namespace {

// Creates the folder and the folders above it that are missing.
bool createFolders(const std::wstring &folder)
{
    // The search starts at index 3 so a drive root's separator is passed over: for "C:\a\b" the
    // folders made are "C:\a" and then the whole path.
    for (size_t at = folder.find_first_of(L"\\/", 3); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1)) {
        std::wstring part = folder.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string describe(DWORD code)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = text ? narrow(text) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::wstring registrationFolder(const std::string &option)
{
    if (option.empty()) return qorusb::registrationFolder().path;
    std::wstring folder = widen(option);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}
bool Registration::create(const std::wstring &folder, const std::wstring &fileName, const std::string &pipeBase,
                          std::string *error)
{
    remove();
    if (!createFolders(folder)) {
        *error = "cannot create the registration folder " + narrow(folder) + ": " + describe(GetLastError());
        return false;
    }
    m_path = folder + L"\\" + fileName;
    // A registration just removed may stay "delete pending" while a lister
    // still reads it: retry for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // Only ERROR_ACCESS_DENIED is retried, up to 100 times 10 ms apart (about a second);
        // success or any other error ends the loop.
        if (m_file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
        Sleep(10);
    }
    if (m_file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        *error = narrow(m_path) + ": " +
                 (code == ERROR_SHARING_VIOLATION ? "another bridge serves this printer" : describe(code));
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure, and the file is then closed so no partial registration is
    // left.
    if (!WriteFile(m_file, pipeBase.data(), DWORD(pipeBase.size()), &written, nullptr) || written != pipeBase.size()) {
        *error = "cannot write " + narrow(m_path) + ": " + describe(GetLastError());
        remove();
        return false;
    }
    return true;
}

void Registration::remove()
{
    if (m_file == INVALID_HANDLE_VALUE) return;
    CloseHandle(m_file);  // delete-on-close: the file goes with the last handle
    m_file = INVALID_HANDLE_VALUE;
}

}  // namespace zylbridge
