// Correction settings of the print job: sharpening kernel, gamma tables,
// correction tables with ICC colour matching, and the two file readers.

#include <cstring>

#include "print/print_job.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "print/color_matching.h"
#include "print/correction_files.h"
#include "print/file_access.h"
#include "print/gamma_curve.h"
#include "print/image_pipeline.h"

namespace zyl {

namespace {

// Copies from into the 260-byte path field, truncating to 259 characters so the terminator always
// fits; a null source leaves an empty string, and a 300-character path keeps its first 259.
void copyPath(char (&to)[260], const char *from)
{
    to[0] = '\0';
    if (from == nullptr) return;
    const size_t n = std::strlen(from);
    const size_t keep = n < sizeof to - 1 ? n : sizeof to - 1;
    std::memcpy(to, from, keep);
    to[keep] = '\0';
}

}  // namespace

void PrintJob::setmtf(const int32_t *coefficients)
{
    setSharpeningKernel(m_state, coefficients);
}

void PrintJob::makeGamma(uint16_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2)
{
    makeGammaTables(wk, table0, table1, table2);
}

int PrintJob::setIcctable(const char *inputProfile, const char *outputProfile, uint16_t intent, const uint8_t *pre0,
                          const uint8_t *pre1, const uint8_t *pre2, const uint8_t *post0, const uint8_t *post1,
                          const uint8_t *post2, uint16_t *rResult)
{
    DeviceState &s = m_state;
    // Every table is reset to identity first, so a null table pointer below leaves that channel
    // mapping each value to itself.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) s.preTables[c][i] = s.postTables[c][i] = static_cast<uint8_t>(i);
    const uint8_t *pre[3] = {pre0, pre1, pre2};
    const uint8_t *post[3] = {post0, post1, post2};
    for (int c = 0; c < 3; ++c) {
        if (pre[c]) std::memcpy(s.preTables[c], pre[c], 256);
        if (post[c]) std::memcpy(s.postTables[c], post[c], 256);
    }
    // Any earlier colour world is released before the profiles are checked, so passing both
    // profiles as null leaves the job with the tables only and no colour matching.
    if (m_colorMatching) m_colorMatching->disposeColorWorld(s.m_tColorMatch);
    if (inputProfile == nullptr && outputProfile == nullptr) return finishResult(1, rResult, 0);

    copyPath(s.m_tColorMatch.inputProfile, inputProfile);
    copyPath(s.m_tColorMatch.outputProfile, outputProfile);
    // The paths are stored before this check, so they stay in the state even when there is no
    // colour binding to use them.
    if (!m_colorMatching) return finishResult(0, rResult, ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY);

    // Table block: identity, the three post-correction tables, identity.
    uint8_t tables[5][256];
    // Rows 0 and 4 are identity; copying the whole postTables array into row 1 fills rows 1 to 3.
    for (int i = 0; i < 256; ++i) tables[0][i] = tables[4][i] = static_cast<uint8_t>(i);
    std::memcpy(tables[1], s.postTables, sizeof s.postTables);
    return m_colorMatching->createColorWorld(s.m_tColorMatch, s.components, s.components, &tables[0][0], intent,
                                             rResult);
}

int PrintJob::getGamma(const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2, uint16_t *rResult)
{
    // Without the job's file service, a FileAccess on the stack serves this one read.
    FileAccess local;
    return readGammaFile(m_fileAccess ? *m_fileAccess : local, fileName, table0, table1, table2, rResult);
}

int PrintJob::getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult)
{
    FileAccess local;
    return readMtfFile(m_fileAccess ? *m_fileAccess : local, fileName, coefficients, rResult);
}

}  // namespace zyl
