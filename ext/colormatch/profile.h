// One open ICC profile: the LittleCMS profile and the header as read from
// the file. LittleCMS profiles are not safe for use by two threads at once,
// so users hold `mutex` while they pass `handle` to LittleCMS.
#pragma once

#include "icc_header.h"

#include <lcms2.h>

#include <memory>
#include <mutex>

namespace qorcm {

class Profile {
public:
    // Reads and parses the file; null when it is missing, unreadable, too
    // large or not an ICC profile.
    static std::shared_ptr<Profile> open(const char *path);

    Profile(cmsHPROFILE handle, const IccHeader &hostHeader);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    cmsHPROFILE handle() const { return m_handle; }
    const IccHeader &hostHeader() const { return m_hostHeader; }
    std::mutex &mutex() { return m_mutex; }

private:
    cmsHPROFILE m_handle;
    IccHeader m_hostHeader;
    std::mutex m_mutex;
};

}  // namespace qorcm
