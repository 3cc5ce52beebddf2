#include "print/image_pipeline.h"

namespace zyl {

ImagePipeline::ImagePipeline(DeviceState &state) : state_(state) {}

} // namespace zyl
