#include "profile.h"

#include "profile_file.h"

#include <vector>

namespace qorcm {

std::shared_ptr<Profile> Profile::open(const char *path)
{
    std::vector<uint8_t> data;
    if (!path || !readProfileFile(path, data)) return nullptr;
    // A profile whose tags lie outside it cannot be used; refusing it here
    // makes the caller report an unreadable profile, not a failed world.
    if (!iccLayoutSound(data.data(), data.size())) return nullptr;
    // LittleCMS copies the block; it checks the signature and the tag table.
    cmsHPROFILE handle = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
    if (!handle) return nullptr;
    return std::make_shared<Profile>(handle, headerToHostOrder(data.data()));
}

Profile::Profile(cmsHPROFILE handle, const IccHeader &hostHeader) : m_handle(handle), m_hostHeader(hostHeader) {}

Profile::~Profile()
{
    cmsCloseProfile(m_handle);
}

}  // namespace qorcm
