#pragma once
// Sends a job's pictures to the printer. On a single-picture media each
// picture is one page with the job's copies. In the two-image and split
// modes two pictures share a sheet and copies count pictures: a picture
// with n copies fills n / 2 sheets (one page with that many printer copies)
// and, when n is odd, half of the next sheet, which the next picture
// completes; finish() prints a last half-filled sheet with its other half
// white.

#include <optional>

#include <pappl/pappl.h>

#include "image_fit.h"
#include "media_table.h"
#include "page_printer.h"

namespace zylapp {

class SheetQueue {
public:
    SheetQueue(pappl_job_t *job, const MediaKind &media, const PageSettings &settings)
        : m_job(job), m_media(media), m_settings(settings)
    {}

    // `picture` is media.width x media.height. False as printJobPage.
    bool add(RgbImage picture);
    bool finish();

private:
    bool print(RgbImage sheet, unsigned copies);

    pappl_job_t *m_job;
    const MediaKind &m_media;
    PageSettings m_settings;
    std::optional<RgbImage> m_pending;
};

}  // namespace zylapp
