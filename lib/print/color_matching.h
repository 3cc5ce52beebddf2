#pragma once
// ColorMatching: the object's binding to the outside colour library
// (libR7310ColorMatch.so or libQorColorMatch.so by build), loaded from the
// SDK library's own directory with its twelve entry points resolved by name.
// Calls into the library that use a colour world or profiles are made under
// the process-wide colour lock.

#include <mutex>

#include "frame/device_state.h"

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

protected:
    FileAccess &m_files;
};

}  // namespace zyl
