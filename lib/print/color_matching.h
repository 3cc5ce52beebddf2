#pragma once
// ColorMatching: the object's binding to the outside colour library
// (R7310ColorMatch or QorColorMatch by build: lib...so on Linux, ...dll on
// Windows), loaded from the SDK library's own directory with its twelve
// entry points resolved by name.
// Calls into the library that use a colour world or profiles are made under
// the process-wide colour lock.

#include <mutex>

#include "print/device_state.h"

namespace zyl {

class FileAccess;

class ColorMatching {
public:
    explicit ColorMatching(FileAccess &files);
    ColorMatching(const ColorMatching &) = delete;
    ColorMatching &operator=(const ColorMatching &) = delete;

    // 1 when bound (at once when already bound), else 0 with the binding empty.
    int load(ColorBinding &binding);
    // Disposes of the colour world and unbinds; nothing when not bound.
    void unload(ColorBinding &binding);
    // Disposes of the colour world, if any (only while bound).
    void disposeColorWorld(ColorBinding &binding);
    // Empties the binding: intent 0, no module, no entry points, no world, no paths.
    static void clear(ColorBinding &binding);

    // The process-wide colour lock (never destroyed).
    static std::mutex &colorLock();

    // ---- colour worlds (color_matching_world.cpp) -------------------------
    // Makes a colour world from the two profile paths stored in the binding:
    // each profile's colour space must fit its component count (3: RGB,
    // 4: CMYK); tables is the 1280-byte table block. 1 with code 0, else 0
    // with 1003 (library not loaded), 1006 (a path missing, a colour space
    // that does not fit), 1005 (a profile cannot be opened) or 1000 (no
    // colour world made). Any previous world is disposed of first.
    int createColorWorld(ColorBinding &binding, uint32_t inputComponents, uint32_t outputComponents,
                         const uint8_t *tables, uint16_t intent, uint16_t *rResult);
    // Converts width x lines three-component pixels from source to
    // destination (the same memory is allowed) through the colour world: 1
    // when converted. A world of other component counts is not used.
    int match(ColorBinding &binding, const uint8_t *source, uint32_t width, uint32_t lines, uint8_t *destination);

protected:
    FileAccess &m_files;
};

}  // namespace zyl
