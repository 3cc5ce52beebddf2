#pragma once
// The image pipeline: turns the application's rows into the printer's lines
// (tables, sharpening, colour matching, white border) and hands them to the
// line assembler.

namespace zyl {

struct DeviceState;

class ImagePipeline {
public:
    explicit ImagePipeline(DeviceState &state);

    ImagePipeline(const ImagePipeline &) = delete;
    ImagePipeline &operator=(const ImagePipeline &) = delete;

private:
    DeviceState &state_;
};

} // namespace zyl
