// The entry points of the colour library: open profiles and colour worlds
// live in two process-wide tables and are named by their references.
#include "qorcm.h"

#include "color_world.h"
#include "grid_access.h"
#include "handle_table.h"
#include "profile.h"

#include <cstring>
#include <new>

namespace qorcm {
namespace {

// A function-local static gives one table per process, built on first use with thread-safe
// initialization, so no entry point depends on the order of static initialization.
HandleTable<Profile> &profiles()
{
    static HandleTable<Profile> table;
    return table;
}

HandleTable<ColorWorld> &worlds()
{
    static HandleTable<ColorWorld> table;
    return table;
}

// World handles are table references widened to intptr_t; 0 for anything
// that cannot be one.
uint32_t worldRef(intptr_t world)
{
    // A value above 32 bits is mapped to 0 rather than truncated: on a 64-bit build, 0x100000001
    // becomes 0, not 1.
    return (world <= 0 || static_cast<uintmax_t>(world) > UINT32_MAX) ? 0 : static_cast<uint32_t>(world);
}

std::shared_ptr<ColorWorld> findWorld(intptr_t world)
{
    return worlds().get(worldRef(world));
}

// A null pointer gives null, which callers report as an unknown reference or as failure.
std::shared_ptr<Profile> findProfile(const uint32_t *ref)
{
    return ref ? profiles().get(*ref) : nullptr;
}

}  // namespace

bool waitForGrid(intptr_t world)
{
    // An unknown world gives false; otherwise the world's own wait decides.
    std::shared_ptr<ColorWorld> w = findWorld(world);
    return w && w->waitForGrid();
}

}  // namespace qorcm

using namespace qorcm;

extern "C" {

int32_t QorCMOpenProfile(const char *path, uint32_t *profile)
{
    // *profile is zeroed before the path is checked, so the caller holds 0 after every error.
    if (!profile) return QORCM_ERR_PARAM;
    *profile = 0;
    if (!path) return QORCM_ERR_PARAM;
    try {
        std::shared_ptr<Profile> opened = Profile::open(path);
        if (!opened) return QORCM_ERR_PROFILE;
        // A zero reference from the table is reported as a memory failure.
        uint32_t ref = profiles().add(std::move(opened));
        if (ref == 0) return QORCM_ERR_MEMORY;
        *profile = ref;
        return QORCM_OK;
    } catch (const std::bad_alloc &) {
        return QORCM_ERR_MEMORY;
    }
}

int32_t QorCMGetProfileHeader(uint32_t *profile, uint8_t header[128])
{
    if (!profile || !header) return QORCM_ERR_PARAM;
    // The shared_ptr keeps the profile alive through the copy even if another thread closes its
    // reference meanwhile.
    std::shared_ptr<Profile> p = findProfile(profile);
    if (!p) return QORCM_ERR_REFERENCE;
    std::memcpy(header, p->hostHeader().data(), QORCM_HEADER_SIZE);
    return QORCM_OK;
}

int32_t QorCMCloseProfile(uint32_t *profile)
{
    // *profile is cleared only when removal succeeds, so an unknown reference is left as the
    // caller passed it.
    if (!profile) return QORCM_ERR_PARAM;
    // A world being built from it keeps its own share until done.
    if (!profiles().remove(*profile)) return QORCM_ERR_REFERENCE;
    *profile = 0;
    return QORCM_OK;
}

intptr_t QorCMCreateColorWorld(int32_t intent, uint32_t *inputProfile, void * /*reserved*/, uint32_t *outputProfile,
                               const uint8_t tables[1280])
{
    try {
        // The local shared_ptrs keep both profiles alive while the world is built, even if they
        // are closed concurrently; a null or closed reference makes this call return 0.
        std::shared_ptr<Profile> input = findProfile(inputProfile);
        std::shared_ptr<Profile> output = findProfile(outputProfile);
        if (!input || !output) return 0;
        std::shared_ptr<ColorWorld> world = ColorWorld::create(intent, *input, *output, tables);
        if (!world) return 0;
        // The table reference itself becomes the handle, so a zero reference from add also reads
        // as failure.
        return static_cast<intptr_t>(worlds().add(std::move(world)));
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int32_t QorCMDisposeColorWorld(intptr_t world)
{
    // A conversion running on another thread keeps the transform until it ends.
    return worlds().remove(worldRef(world)) ? QORCM_OK : QORCM_ERR_REFERENCE;
}

int32_t QorCMGetNumsOfInPixComp(intptr_t world)
{
    std::shared_ptr<ColorWorld> w = findWorld(world);
    // An unknown world reports 0 components.
    return w ? static_cast<int32_t>(w->inComponents()) : 0;
}

int32_t QorCMGetNumsOfOutPixComp(intptr_t world)
{
    std::shared_ptr<ColorWorld> w = findWorld(world);
    return w ? static_cast<int32_t>(w->outComponents()) : 0;
}

int32_t QorCMMatchPixelMap(intptr_t world, const QorCMPixelMap *source, QorCMPixelMap *destination)
{
    if (!source || !destination) return QORCM_ERR_PARAM;
    std::shared_ptr<ColorWorld> w = findWorld(world);
    if (!w) return QORCM_ERR_REFERENCE;
    // The world holds its own share for the whole conversion, so a concurrent dispose does not
    // free it mid-call.
    return w->match(*source, *destination);
}

int32_t QorCMCreatLUT(void)
{
    return QORCM_ERR_UNSUPPORTED;
}
int32_t QorCMMatchPlaneMap(void)
{
    return QORCM_ERR_UNSUPPORTED;
}
int32_t QorCMConvertColorWorldToIPB(void)
{
    return QORCM_ERR_UNSUPPORTED;
}
int32_t QorCMGetPartialProfileElement(void)
{
    return QORCM_ERR_UNSUPPORTED;
}

}  // extern "C"
