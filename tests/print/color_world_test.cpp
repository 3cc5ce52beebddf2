// Colour worlds through the colour binding, against a stand-in colour
// library that records how it is called: which profiles are opened and
// closed, the intent it receives, and what the binding makes of its answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "print/color_matching.h"
#include "print/file_access.h"

namespace zyl {
namespace {

// The stand-in library's behaviour and what it saw (one test at a time).
struct FakeLibrary {
    std::string failOpen;                           // this path cannot be opened
    uint32_t spaces[2] = {0x52474220, 0x52474220};  // colour space of profile 1 and 2
    // The handle createWorld returns; 0 stands for the library making no world.
    intptr_t worldToMake = 42;
    int32_t inComponents = 3, outComponents = 3, matchResult = 0;
    std::vector<uint32_t> opened, closed;
    std::vector<intptr_t> disposed;
    // Stays -1 unless createWorld is called.
    int32_t intentSeen = -1;
    int matches = 0;
};
// A global, because the binding holds plain function pointers that cannot capture state; each case
// resets it.
FakeLibrary fake;

// Numbers profiles 1, 2, … in the order they are opened, so opened is always ascending. A path
// equal to failOpen returns 2 and is not recorded.
int32_t openProfile(const char *path, uint32_t *profile)
{
    if (fake.failOpen == path) return 2;
    *profile = static_cast<uint32_t>(fake.opened.size() + 1);
    fake.opened.push_back(*profile);
    return 0;
}
int32_t closeProfile(uint32_t *profile)
{
    fake.closed.push_back(*profile);
    return 0;
}
int32_t profileHeader(uint32_t *profile, uint8_t *header)
{
    std::memset(header, 0, 128);
    // The colour space goes into bytes 16–19 of the 128-byte header. Profile n uses spaces[(n - 1)
    // % 2], so the first profile opened gets spaces[0] and the second gets spaces[1]; for example,
    // profile 2 gives index 1.
    std::memcpy(header + 16, &fake.spaces[(*profile - 1) % 2], 4);
    return 0;
}
intptr_t createWorld(int32_t intent, uint32_t *, void *, uint32_t *, const uint8_t *)
{
    fake.intentSeen = intent;
    return fake.worldToMake;
}
int32_t disposeWorld(intptr_t world)
{
    fake.disposed.push_back(world);
    return 0;
}
int32_t inComponents(intptr_t)
{
    return fake.inComponents;
}
int32_t outComponents(intptr_t)
{
    return fake.outComponents;
}
int32_t matchPixelMap(intptr_t, const QorCMPixelMap *, QorCMPixelMap *)
{
    ++fake.matches;
    return fake.matchResult;
}

// Points every entry the binding uses at the fakes, marks the binding loaded and copies both
// profile paths into its arrays.
ColorBinding loadedBinding(const char *in, const char *out)
{
    ColorBinding b;
    b.loaded = 1;
    b.QorCMOpenProfile = &openProfile;
    b.QorCMCloseProfile = &closeProfile;
    b.QorCMGetProfileHeader = &profileHeader;
    b.QorCMCreateColorWorld = &createWorld;
    b.QorCMDisposeColorWorld = &disposeWorld;
    b.QorCMGetNumsOfInPixComp = &inComponents;
    b.QorCMGetNumsOfOutPixComp = &outComponents;
    b.QorCMMatchPixelMap = &matchPixelMap;
    std::strcpy(b.inputProfile, in);
    std::strcpy(b.outputProfile, out);
    return b;
}

TEST(ColorWorld, EveryOpenedProfileIsClosedWhateverTheOutcome)
{
    constexpr uint32_t kRgb = 0x52474220, kCmyk = 0x434D594B, kGray = 0x47524159;
    struct Case {
        const char *name;
        const char *in, *out;
        std::string failOpen;
        uint32_t inSpace, outSpace;
        intptr_t world;
        uint16_t intent;
        int ok;
        uint16_t code;
        int32_t intentSeen;  // -1: the library was not asked for a world
    };
    // Each row lists the inputs, then the expected return, the code left in *code, and the intent
    // the library saw. Intent 7 is expected to reach the library as 0.
    const Case cases[] = {
        {"a world", "a.icc", "b.icc", "", kRgb, kRgb, 42, 2, 1, 0, 2},
        {"intent 7 is passed as 0", "a.icc", "b.icc", "", kRgb, kRgb, 42, 7, 1, 0, 0},
        {"no input path", "", "b.icc", "", kRgb, kRgb, 42, 0, 0, 1006, -1},
        {"no output path", "a.icc", "", "", kRgb, kRgb, 42, 0, 0, 1006, -1},
        {"input cannot be opened", "a.icc", "b.icc", "a.icc", kRgb, kRgb, 42, 0, 0, 1005, -1},
        {"output cannot be opened", "a.icc", "b.icc", "b.icc", kRgb, kRgb, 42, 0, 0, 1005, -1},
        {"CMYK input for three components", "a.icc", "b.icc", "", kCmyk, kRgb, 42, 0, 0, 1006, -1},
        {"grey output", "a.icc", "b.icc", "", kRgb, kGray, 42, 0, 0, 1006, -1},
        {"the library makes no world", "a.icc", "b.icc", "", kRgb, kRgb, 0, 0, 0, 1000, 0},
    };
    for (const Case &c : cases) {
        fake = FakeLibrary{};
        fake.failOpen = c.failOpen;
        fake.spaces[0] = c.inSpace;
        fake.spaces[1] = c.outSpace;
        fake.worldToMake = c.world;
        ColorBinding b = loadedBinding(c.in, c.out);
        b.colorWorld = 7;  // a previous world, disposed of first
        FileAccess files;
        ColorMatching colors(files);
        uint8_t tables[1280] = {};
        // Starts at 0xFFFF so a code that is never written is noticed.
        uint16_t code = 0xFFFF;
        EXPECT_EQ(colors.createColorWorld(b, 3, 3, tables, c.intent, &code), c.ok) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(fake.disposed, std::vector<intptr_t>{7}) << c.name;
        EXPECT_EQ(b.colorWorld, c.ok ? c.world : 0) << c.name;
        EXPECT_EQ(fake.intentSeen, c.intentSeen) << c.name;
        // Sorting the closed list and comparing it with the ascending opened list checks that each
        // opened profile was closed exactly once, in any order, and that nothing else was closed.
        auto closed = fake.closed;
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, fake.opened) << c.name << ": every opened profile closed once";
        // The binding's intent is checked only when a world was requested, and then it holds the
        // caller's value. In the "intent 7" row that is 7, even though the library saw 0.
        if (c.intentSeen >= 0) {
            EXPECT_EQ(b.intent, c.intent) << c.name;
        }
    }
}

// With loaded set to 0, the test expects return 0 and code 1003, and no profile may be opened.
TEST(ColorWorld, NotLoadedMeansNoWorld)
{
    fake = FakeLibrary{};
    ColorBinding b = loadedBinding("a.icc", "b.icc");
    b.loaded = 0;
    FileAccess files;
    ColorMatching colors(files);
    uint8_t tables[1280] = {};
    uint16_t code = 0;
    EXPECT_EQ(colors.createColorWorld(b, 3, 3, tables, 0, &code), 0);
    EXPECT_EQ(code, 1003);
    EXPECT_TRUE(fake.opened.empty());
}

TEST(ColorWorld, MatchUsesOnlyThreeComponentWorlds)
{
    struct Case {
        int32_t in, out, libraryResult;
        intptr_t world;
        int expected;
        int calls;
    };
    // A match is expected only with 3 input and 3 output components and a nonzero world. A nonzero
    // library result still costs one call but gives 0.
    const Case cases[] = {
        {3, 3, 0, 42, 1, 1}, {3, 3, 5, 42, 0, 1}, {3, 4, 0, 42, 0, 0}, {4, 3, 0, 42, 0, 0}, {3, 3, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        fake = FakeLibrary{};
        fake.inComponents = c.in;
        fake.outComponents = c.out;
        fake.matchResult = c.libraryResult;
        ColorBinding b = loadedBinding("a.icc", "b.icc");
        b.colorWorld = c.world;
        FileAccess files;
        ColorMatching colors(files);
        // 2 × 2 pixels of 3 components each is 12 bytes, and the same buffer serves as both source
        // and destination.
        uint8_t pixels[2 * 3 * 2] = {};
        EXPECT_EQ(colors.match(b, pixels, 2, 2, pixels), c.expected) << c.in << "/" << c.out;
        EXPECT_EQ(fake.matches, c.calls) << c.in << "/" << c.out;
    }
}

}  // namespace
}  // namespace zyl
