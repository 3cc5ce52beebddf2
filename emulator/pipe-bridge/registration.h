#pragma once
// A printer's registration: the file <vid>-<pid>-<serial>.pipe in the
// registration folder, holding the base name of its pipes. It is created
// with delete-on-close and kept open, for writing, with write sharing
// refused: it disappears when it is removed or when this process ends in
// any way, and a file nobody holds any more (left by a crashed system) can
// be told apart by anyone, since it then opens for writing.

#include <windows.h>

#include <string>

namespace zylbridge {

class Registration {
public:
    Registration() = default;
    ~Registration() { remove(); }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

    // Creates the folder when needed and the file in it; false and a reason
    // when that fails (another server holds a registration of that name).
    bool create(const std::wstring &folder, const std::wstring &fileName, const std::string &pipeBase,
                std::string *error);
    void remove();
    const std::wstring &path() const { return m_path; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path;
};

// The registration folder: `option` when given, else %QORUSB_DEVICE_DIR%,
// else %ProgramData%\qorusb.
std::wstring registrationFolder(const std::string &option);

}  // namespace zylbridge
