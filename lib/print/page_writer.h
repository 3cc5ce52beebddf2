#pragma once
// The image-data side of a page: takes the application's bytes, runs whole
// lines through the image pipeline in chunks of the work buffer, lets
// partial lines bypass it, collects the two images of the two-image mode
// and sends them with the gap lines between them.

#include <cstdint>

namespace zyl {

struct DeviceState;
class ImagePipeline;

// Image bytes of one two-image page: 2 x 1844 x 1240 x 3.
inline constexpr uint32_t kTwoImageBytes = 13719360;

class PageWriter {
public:
    // Asks the printer for its state after a failed write; the code it
    // reports is the write's code (0 included).
    using StatusCheck = int (*)(void *context, uint16_t *rResult);

    PageWriter(DeviceState &state, ImagePipeline &pipeline, StatusCheck status, void *statusContext);

    // One zylusb_write call on an open page. In the two-image mode the data
    // is collected; data that would fill past one complete two-image page,
    // or a page without its buffer, is refused with 1006 and nothing taken.
    int write(const uint8_t *data, uint32_t *size, uint16_t *rResult);

    // Runs image lines through the pipeline (whole lines) or straight to the
    // line assembler (a size that is no whole number of lines). Bytes past
    // the page total are refused with 1006 and nothing of the call is sent.
    int writeLines(const uint8_t *data, uint32_t *size, uint16_t *rResult);

private:
    int fail(uint32_t *size, uint16_t *rResult);

    DeviceState &m_state;
    ImagePipeline &m_pipeline;
    StatusCheck m_status;
    void *m_statusContext;
};

}  // namespace zyl
