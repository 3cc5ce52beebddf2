// The outside libraries as the SDK meets them: loaded with dlopen by file
// name from one directory, every entry point found by name, and unloading
// followed by loading again keeps what was opened in between valid.
#include "qorusb_fixture.h"

#include <dlfcn.h>

#include <string>
#include <vector>

namespace zyl::test {
namespace {

// Directory every library is loaded from, fixed when the tests are built; each dlopen joins it
// with a bare file name, so the loader's own search path plays no part.
const std::string kLibDir = ZYL_EXT_LIB_DIR;

// One shared library and the entry point names it must export.
struct Library {
    const char *file;
    std::vector<const char *> names;
};

// The device library and one colour build; the second colour build is added inside the test.
const Library kLibraries[] = {
    {"libQorUsbCtrl.so",
     {"QorUsb_Open", "QorUsb_OpenEx", "QorUsb_Close", "QorUsb_GetDeviceHandle", "QorUsb_GetDeviceName",
      "QorUsb_GetPipeHandle", "QorUsb_ClosePipe", "QorUsb_AbortPipe", "QorUsb_ResetPipe", "QorUsb_CheckDeviceName",
      "QorUsb_CheckDevice", "QorUsb_ResetDevice", "QorUsb_GetDeviceIDString"}},
    {"libR7310ColorMatch.so",
     {"QorCMCreatLUT", "QorCMMatchPixelMap", "QorCMMatchPlaneMap", "QorCMConvertColorWorldToIPB", "QorCMOpenProfile",
      "QorCMCloseProfile", "QorCMCreateColorWorld", "QorCMDisposeColorWorld", "QorCMGetNumsOfInPixComp",
      "QorCMGetNumsOfOutPixComp", "QorCMGetPartialProfileElement", "QorCMGetProfileHeader"}},
};

TEST(ExtLoading, EveryEntryPointResolvesInBothColourBuildsAndTheDeviceLibrary)
{
    std::vector<Library> libraries(std::begin(kLibraries), std::end(kLibraries));
    // libQorColorMatch.so must export exactly the names of libR7310ColorMatch.so, so that list is
    // reused rather than written out again.
    libraries.push_back({"libQorColorMatch.so", kLibraries[1].names});
    for (const Library &lib : libraries) {
        // RTLD_NOW resolves all undefined symbols at load time, so a library that cannot be fully
        // linked fails here rather than at its first call; RTLD_LOCAL keeps each library's symbols
        // out of the lookups of the others.
        void *module = dlopen((kLibDir + "/" + lib.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << lib.file << ": " << dlerror();
        // EXPECT rather than ASSERT, so every missing name of a library is reported in one run.
        for (const char *name : lib.names) EXPECT_NE(dlsym(module, name), nullptr) << lib.file << " " << name;
        dlclose(module);
    }
}

using OpenFn = int32_t (*)(int32_t);
using CheckFn = int32_t (*)(int32_t);

TEST_F(DeviceDirTest, DeviceHandlesSurviveUnloadAndReload)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    const std::string file = kLibDir + "/libQorUsbCtrl.so";
    void *module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // Only index 0 is opened; the handle is then kept across dlclose and a fresh dlopen of the
    // same file.
    int32_t h = reinterpret_cast<OpenFn>(dlsym(module, "QorUsb_Open"))(0);
    ASSERT_GE(h, 0);
    dlclose(module);

    module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // Every function here is looked up again after the reload, so these checks need the new load
    // to still see h as attached, as the open handle of index 0, and as a handle it can close (1).
    EXPECT_NE(reinterpret_cast<CheckFn>(dlsym(module, "QorUsb_CheckDevice"))(h), 0);
    EXPECT_EQ(reinterpret_cast<CheckFn>(dlsym(module, "QorUsb_CheckDeviceName"))(0), h);
    EXPECT_EQ(reinterpret_cast<CheckFn>(dlsym(module, "QorUsb_Close"))(h), 1);
    dlclose(module);
}

}  // namespace
}  // namespace zyl::test
