#pragma once
// PrintJob: the print part of a printer object. It owns the file service,
// the image pipeline and the colour binding (created by open, deleted by
// close) and runs the operations of printer information, the page sequence
// and the correction settings, exchanging its packets through the object's
// PrinterLink.
//
// Operations return 1 for success and 0 for failure and store a result code
// through rResult when it is not null.

#include <cstdint>
#include <memory>

#include "print/device_state.h"

namespace zyl {

class PrinterLink;
class FileAccess;
class ImagePipeline;
class ColorMatching;

class PrintJob {
public:
    // The print job of the calling thread's object, or null when the thread
    // has no object: the pipeline hands each chunk of page data to it.
    using ThreadJobLookup = PrintJob *(*)();

    PrintJob(DeviceState &state, PrinterLink &link, ThreadJobLookup threadJob);
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Creates the file service, the pipeline and the colour binding when
    // missing; false when memory is short.
    bool create();
    void destroy();

    PrinterLink &link() const { return m_link; }
    DeviceState &state() const { return m_state; }
    // The print job of the calling thread's object, or null.
    PrintJob *threadJob() const { return m_threadJob != nullptr ? m_threadJob() : nullptr; }
    FileAccess *fileAccess() const { return m_fileAccess.get(); }
    ImagePipeline *imagePipeline() const { return m_imagePipeline.get(); }
    ColorMatching *colorMatching() const { return m_colorMatching.get(); }

    // ---- printer information (print_job_printer_info.cpp) -------------------
    int getPrinterInfo(uint16_t tagNumber, void *buffer, uint32_t *rLen);
    int setPrinterInfo(uint16_t tagNumber, const void *data, uint32_t *rLen, uint16_t *rResult);

    // ---- page sequence (print_job.cpp) -------------------------------------
    int imageformat(uint16_t format, uint16_t ncomp, uint16_t depth, uint16_t width, uint16_t height,
                    uint16_t *rResult);
    int copies(uint16_t copies, uint16_t *rResult);
    int startpage(uint16_t *pageID, uint16_t *rResult);
    int endpage(uint16_t *rResult);
    int write(const uint8_t *data, uint32_t *size, uint16_t *rResult);
    int cancelCopies(uint16_t pageID, uint16_t *rResult);

    // ---- correction settings (print_job_corrections.cpp) --------------------
    void setmtf(const int32_t *coefficients);
    void makeGamma(uint16_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2);
    int setIcctable(const char *inputProfile, const char *outputProfile, uint16_t intent, const uint8_t *pre0,
                    const uint8_t *pre1, const uint8_t *pre2, const uint8_t *post0, const uint8_t *post1,
                    const uint8_t *post2, uint16_t *rResult);
    int getGamma(const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2, uint16_t *rResult);
    int getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult);

private:
    DeviceState &m_state;
    PrinterLink &m_link;
    ThreadJobLookup m_threadJob;
    std::unique_ptr<FileAccess> m_fileAccess;
    std::unique_ptr<ImagePipeline> m_imagePipeline;
    std::unique_ptr<ColorMatching> m_colorMatching;
};

}  // namespace zyl
