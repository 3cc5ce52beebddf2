// A colour world: a LittleCMS transform between two 8-bit chunky formats
// (RGB or CMYK, from the profiles' colour spaces) followed by three
// post-correction tables applied to output components 0-2.
#pragma once

#include "profile.h"
#include "qorcm.h"

#include <lcms2.h>

#include <cstdint>
#include <memory>

namespace qorcm {

class ColorWorld {
 public:
  // Null when an intent is outside 0-3, a profile's colour space is neither
  // RGB nor CMYK, or LittleCMS cannot link the two profiles. `postTables` is
  // the 1280-byte table block (tables 1-3 are used) or null for none.
  static std::shared_ptr<ColorWorld> create(int32_t intent, Profile& input, Profile& output,
                                            const uint8_t* postTables);

  ColorWorld(cmsHTRANSFORM transform, uint32_t inComponents, uint32_t outComponents, const uint8_t* postTables);
  ~ColorWorld();
  ColorWorld(const ColorWorld&) = delete;
  ColorWorld& operator=(const ColorWorld&) = delete;

  uint32_t inComponents() const { return inComponents_; }
  uint32_t outComponents() const { return outComponents_; }

  // Converts `source` into `destination`; QORCM_OK or an error code. Safe to
  // call from several threads at once on one world.
  int32_t match(const QorCMPixelMap& source, QorCMPixelMap& destination) const;

 private:
  void applyPostTables(uint8_t* line, uint32_t width) const;

  cmsHTRANSFORM transform_;
  uint32_t inComponents_;
  uint32_t outComponents_;
  bool postIdentity_;
  uint8_t post_[3][256];
};

}  // namespace qorcm
