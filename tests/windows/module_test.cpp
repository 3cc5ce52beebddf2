// The module directory and the loading of libraries beside it: always the
// directory of the module that holds the platform code (the SDK DLL), which
// need not be the program's.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/platform.h"

using namespace zyl::platform;

namespace {

std::string narrowAnsi(const std::wstring &wide)
{
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string programDirectory()
{
    wchar_t path[MAX_PATH * 4];
    std::wstring program(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4));
    return narrowAnsi(program.substr(0, program.find_last_of(L"\\/")));
}

// The probe DLL (module_probe.cpp) in its folder beside the program.
class ModuleProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_probeDir = programDirectory() + "\\" + ZYL_PROBE_FOLDER;
        const std::string path = m_probeDir + "\\" + ZYL_PROBE_NAME ".dll";
        m_probe = ::LoadLibraryA(path.c_str());
        ASSERT_NE(m_probe, nullptr) << path;
    }
    void TearDown() override
    {
        if (m_probe != nullptr) ::FreeLibrary(m_probe);
    }
    template <class F>
    F entry(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(::GetProcAddress(m_probe, name)));
    }
    std::string m_probeDir;
    HMODULE m_probe = nullptr;
};

TEST(Module, TheProgramsOwnDirectoryIsWhereItsFileIs)
{
    EXPECT_EQ(ownDirectory(), programDirectory());
}

TEST(Module, LibrariesAreDllFilesOfTheirName)
{
    EXPECT_EQ(libraryFileName("QorUsbCtrl"), "QorUsbCtrl.dll");
}

TEST_F(ModuleProbe, ALibrarysOwnDirectoryIsItsFolderNotTheProgramsOne)
{
    auto own = entry<const char *(*)()>("probeOwnDirectory");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(own()), m_probeDir);
}

TEST_F(ModuleProbe, LibrariesAreLoadedFromTheLoadersOwnDirectory)
{
    auto loadBeside = entry<void *(*)(const char *)>("probeLoadBesideSelf");
    ASSERT_NE(loadBeside, nullptr);
    // Beside the probe: its own file, so the module it already is.
    void *again = loadBeside(ZYL_PROBE_NAME);
    EXPECT_EQ(again, static_cast<void *>(m_probe));
    unloadLibrary(again);
    // The program's directory holds no such file.
    EXPECT_EQ(loadLibraryBesideSelf(ZYL_PROBE_NAME), nullptr);
    EXPECT_EQ(loadBeside("no-such-library"), nullptr);
}

TEST_F(ModuleProbe, SymbolsAreFoundByNameAndAMissingOneIsNull)
{
    EXPECT_EQ(findSymbol(m_probe, "probeOwnDirectory"),
              reinterpret_cast<void *>(::GetProcAddress(m_probe, "probeOwnDirectory")));
    EXPECT_NE(findSymbol(m_probe, "probeOwnDirectory"), nullptr);
    EXPECT_EQ(findSymbol(m_probe, "probeMissing"), nullptr);
    EXPECT_EQ(findSymbol(nullptr, "probeOwnDirectory"), nullptr);
}

}  // namespace
