// The exported functions (except the slot-managing ones, slot_exports.cpp): each
// runs in the call frame its row of the export table describes and hands
// the call, with its arguments narrowed, to the calling thread's object.

#include <cstring>

#include "exports/call_frame.h"
#include "frame/zylusb_object.h"
#include "transport/result.h"
#include <zylusb.h>

using namespace zyl;

namespace {

// Keeps the low 8 bits; the exports take 32-bit arguments and narrow them here without any error
// code, so low8(300) is 44.
inline uint8_t low8(uint32_t v)
{
    return static_cast<uint8_t>(v & 0xFF);
}
// Keeps the low 16 bits: low16(0x12345678) is 0x5678.
inline uint16_t low16(uint32_t v)
{
    return static_cast<uint16_t>(v & 0xFFFF);
}

// Byte sizes of one label and one serial entry; the listing exports clear kMaxPrinters entries of
// these sizes before the object fills them.
constexpr size_t kLabelBytes = ZYLUSB_LABEL_SIZE;
constexpr size_t kSerialBytes = ZYLUSB_SERIAL_SIZE;

}  // namespace

// ---- listing and selection ------------------------------------------------------

uint16_t zylusb_listupPrinter(uint8_t ids[ZYLUSB_MAX_PRINTERS])
{
    // No rResult: this export reports only the count, so a thread without an object gets 0 and no
    // 1501.
    Frame f(ExportId::zylusb_listupPrinter, nullptr);
    f.start();
    uint8_t scratch[kMaxPrinters];
    // A null ids still runs the listing, into a local buffer that is then dropped, so the count is
    // returned either way.
    uint8_t *out = ids != nullptr ? ids : scratch;
    // Every entry starts as 0xFF, the end marker zylusb_statusAll stops at, so entries the object
    // leaves unwritten read as unused.
    std::memset(out, 0xFF, kMaxPrinters);
    uint16_t count = 0;
    if (Zylusb *z = f.object()) count = z->listupPrinter(out);
    // The End line uses the row's text as a format, with the count as its int argument.
    f.endFormat(count);
    return count;
}

uint16_t zylusb_listupPrinterLbl(uint8_t labels[ZYLUSB_MAX_PRINTERS * ZYLUSB_LABEL_SIZE])
{
    Frame f(ExportId::zylusb_listupPrinterLbl, nullptr);
    f.start();
    uint16_t count = 0;
    // Unlike zylusb_listupPrinter, a null labels buffer skips the listing entirely and returns 0.
    if (labels != nullptr) {
        // Labels are cleared to 0, while the serial buffer of zylusb_listupPrinterSN is filled
        // with 0xFF.
        std::memset(labels, 0, kMaxPrinters * kLabelBytes);
        if (Zylusb *z = f.object()) count = z->listupPrinterLbl(labels);
    }
    f.endFormat(count);
    return count;
}

uint16_t zylusb_listupPrinterSN(uint8_t serials[ZYLUSB_MAX_PRINTERS * ZYLUSB_SERIAL_SIZE])
{
    Frame f(ExportId::zylusb_listupPrinterSN, nullptr);
    f.start();
    uint16_t count = 0;
    if (serials != nullptr) {
        // Serial entries start as 0xFF; with a null buffer nothing is listed and the count stays
        // 0.
        std::memset(serials, 0xFF, kMaxPrinters * kSerialBytes);
        if (Zylusb *z = f.object()) count = z->listupPrinterSN(serials);
    }
    f.endFormat(count);
    return count;
}

uint8_t zylusb_selectPrinter(uint32_t printerId, uint16_t *rResult)
{
    // Narrowed before the frame, so the Start line, the selection and the End line all see the
    // same byte: 0x105 selects 5.
    const uint8_t id = low8(printerId);
    Frame f(ExportId::zylusb_selectPrinter, rResult);
    f.start();
    // kNoPrinter is what returns when the thread has no object; the code then holds 1501 from
    // noObject.
    uint8_t selected = kNoPrinter;
    if (Zylusb *z = f.object())
        selected = z->selectPrinter(id, f.code());
    else
        f.noObject();
    // End line arguments: the printer returned, then the id asked for.
    f.endFormat(selected, id);
    return selected;
}

ZYLUSB_BOOL zylusb_selectPrinterLbl(const uint8_t *label, uint16_t *rResult)
{
    // The label pointer goes to the object unchecked here.
    return inCallFrame(ExportId::zylusb_selectPrinterLbl, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.selectPrinterLbl(label, code); });
}

ZYLUSB_BOOL zylusb_selectPrinterSN(uint32_t serialBytes0to3, uint32_t serialBytes4to7, uint16_t *rResult)
{
    // The eight serial bytes are rebuilt from two 32-bit halves, lowest byte first: 0x44332211
    // gives serial[0..3] = 11 22 33 44 in hex, and the second half fills serial[4..7] the same
    // way.
    uint8_t serial[kSerialBytes];
    for (int i = 0; i < 4; ++i) {
        serial[i] = static_cast<uint8_t>(serialBytes0to3 >> (8 * i));
        serial[4 + i] = static_cast<uint8_t>(serialBytes4to7 >> (8 * i));
    }
    // serial is captured by reference; it lives until inCallFrame returns, which is after the
    // call.
    return inCallFrame(ExportId::zylusb_selectPrinterSN, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.selectPrinterSN(serial, code); });
}

// ---- printer information and print job ------------------------------------------

ZYLUSB_BOOL zylusb_getPrinterInfo(uint32_t tagNumber, void *buffer, uint32_t *rLen)
{
    // Only the low 16 bits name the tag: 0x10020 reads tag 0x20.
    const uint16_t tag = low16(tagNumber);
    // No rResult: failure shows only as the 0 return, and a thread without an object sets no 1501.
    Frame f(ExportId::zylusb_getPrinterInfo, nullptr);
    // Start line arguments: the tag and the caller's length, or 0 when rLen is null.
    f.startFormat(tag, rLen != nullptr ? *rLen : 0);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object()) ok = z->job().getPrinterInfo(tag, buffer, rLen);
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_setPrinterInfo(uint32_t tagNumber, const void *data, uint32_t *rLen, uint16_t *rResult)
{
    const uint16_t tag = low16(tagNumber);
    Frame f(ExportId::zylusb_setPrinterInfo, rResult);
    f.startFormat(tag, rLen != nullptr ? *rLen : 0);
    ZYLUSB_BOOL ok = 0;
    // rLen goes on as the caller's own pointer, so any length the object writes back reaches the
    // caller directly.
    if (Zylusb *z = f.object())
        ok = z->job().setPrinterInfo(tag, data, rLen, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_imageformat(uint32_t format, uint32_t ncomp, uint32_t depth, uint32_t width, uint32_t height,
                               uint16_t *rResult)
{
    // All five values are narrowed once, so a width of 0x10100 reaches the Start line and the
    // object as 0x100 (256).
    const uint16_t v[5] = {low16(format), low16(ncomp), low16(depth), low16(width), low16(height)};
    Frame f(ExportId::zylusb_imageformat, rResult);
    f.startFormat(v[0], v[1], v[2], v[3], v[4]);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->job().imageformat(v[0], v[1], v[2], v[3], v[4], f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_copies(uint32_t copies, uint16_t *rResult)
{
    // Copies narrowed to 16 bits: 70000 becomes 4464.
    const uint16_t n = low16(copies);
    Frame f(ExportId::zylusb_copies, rResult);
    f.startFormat(n);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->job().copies(n, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_startpage(uint16_t *pageID, uint16_t *rResult)
{
    // The page id goes through a local copy, so a null pageID still reaches the object as 0 and
    // nothing is written through it.
    uint16_t page = pageID != nullptr ? *pageID : 0;
    Frame f(ExportId::zylusb_startpage, rResult);
    f.start();
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->job().startpage(&page, f.code());
    else
        f.noObject();
    // Copied back whether or not the call succeeded; without an object it keeps the caller's
    // value.
    if (pageID != nullptr) *pageID = page;
    // The End line shows the page and the code as they stand now, before the destructor copies the
    // code to rResult.
    f.endFormat(page, f.codeValue());
    return ok;
}

ZYLUSB_BOOL zylusb_endpage(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_endpage, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.job().endpage(code); });
}

ZYLUSB_BOOL zylusb_write(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    Frame f(ExportId::zylusb_write, rResult);
    // Start and End are size lines: the size before the call and *size after it, as the object
    // left it through the pointer.
    f.startSize(size != nullptr ? static_cast<int32_t>(*size) : 0);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->job().write(data, size, f.code());
    else
        f.noObject();
    f.endSize(size != nullptr ? static_cast<int32_t>(*size) : 0);
    return ok;
}

// ---- image pipeline and correction -----------------------------------------------

void zylusb_setmtf(const int32_t *coefficients)
{
    // No result code: without an object the call is skipped silently, and only the Start and End
    // lines are logged.
    Frame f(ExportId::zylusb_setmtf, nullptr);
    f.start();
    if (Zylusb *z = f.object()) z->job().setmtf(coefficients);
    f.end();
}

void zylusb_makeGamma(uint32_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2)
{
    // Only the low 16 bits of wk reach the Start line and makeGamma.
    const uint16_t w = low16(wk);
    Frame f(ExportId::zylusb_makeGamma, nullptr);
    f.startFormat(w);
    if (Zylusb *z = f.object()) z->job().makeGamma(w, table0, table1, table2);
    f.end();
}

ZYLUSB_BOOL zylusb_setIcctable(const char *inputProfile, const char *outputProfile, uint32_t intent,
                               const uint8_t *pre0, const uint8_t *pre1, const uint8_t *pre2, const uint8_t *post0,
                               const uint8_t *post1, const uint8_t *post2, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_setIcctable, rResult, [&](Zylusb &z, uint16_t *code) {
        // intent is narrowed to 16 bits as it is handed on; the profile names and six tables pass
        // unchanged.
        return z.job().setIcctable(inputProfile, outputProfile, low16(intent), pre0, pre1, pre2, post0, post1, post2,
                                   code);
    });
}

ZYLUSB_BOOL zylusb_getGamma(const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_getGamma, rResult, [&](Zylusb &z, uint16_t *code) {
        // fileName and the three tables are handed on exactly as the caller gave them.
        return z.job().getGamma(fileName, table0, table1, table2, code);
    });
}

ZYLUSB_BOOL zylusb_getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult)
{
    // The coefficients pointer goes on unchecked, as in zylusb_setmtf.
    return inCallFrame(ExportId::zylusb_getMtf, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.job().getMtf(fileName, coefficients, code); });
}

// ---- printer control --------------------------------------------------------------

ZYLUSB_BOOL zylusb_status(uint16_t *rResult)
{
    // Status and printer control go through the object's link(), the print job through job() and
    // maintenance through maint().
    return inCallFrame(ExportId::zylusb_status, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.link().status(code); });
}

ZYLUSB_BOOL zylusb_statusAll(const uint8_t *ids, uint16_t *results)
{
    // No rResult: per-printer codes land in results instead.
    Frame f(ExportId::zylusb_statusAll, nullptr);
    f.start();
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object()) {
        ok = z->link().statusAll(ids, results);
    } else if (ids != nullptr && results != nullptr) {
        // Without an object each listed printer gets 1501, stopping at the first 0xFF id or after
        // kMaxPrinters entries: ids {2, 0, 0xFF} set results[0] and results[1] to 1501, and the
        // call still returns 0.
        for (int k = 0; k < kMaxPrinters && ids[k] != 0xFF; ++k) results[k] = ZYLUSB_NO_THREAD_SLOT;
    }
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_cancelCopies(uint32_t pageID, uint16_t *rResult)
{
    // Page id narrowed to 16 bits: 0x10005 cancels page 5.
    const uint16_t page = low16(pageID);
    Frame f(ExportId::zylusb_cancelCopies, rResult);
    f.startFormat(page);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->job().cancelCopies(page, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_setPrinterToneCurve(uint32_t type, const uint8_t *data, uint16_t *rResult)
{
    // The tone curve type is the low byte only: 0x102 reaches the object as 2.
    const uint8_t t = low8(type);
    Frame f(ExportId::zylusb_setPrinterToneCurve, rResult);
    f.startFormat(t);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->link().setPrinterToneCurve(t, data, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_getPrinterToneCurve(uint32_t type, uint8_t *values, uint8_t *value, uint16_t *rResult)
{
    const uint8_t t = low8(type);
    Frame f(ExportId::zylusb_getPrinterToneCurve, rResult);
    f.startFormat(t);
    ZYLUSB_BOOL ok = 0;
    // values and value pass through as given; their sizes are not checked here.
    if (Zylusb *z = f.object())
        ok = z->link().getPrinterToneCurve(t, values, value, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_blinkLED(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_blinkLED, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.link().blinkLED(code); });
}

ZYLUSB_BOOL zylusb_resetPrinter(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_resetPrinter, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.link().resetPrinter(code); });
}

ZYLUSB_BOOL zylusb_universal_command(const uint8_t *command, uint32_t length, uint8_t *response,
                                     uint8_t *responseLength, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_universal_command, rResult, [&](Zylusb &z, uint16_t *code) {
        // Only the low byte of length is passed: a length of 300 reaches the object as 44.
        return z.link().universalCommand(command, low8(length), response, responseLength, code);
    });
}

ZYLUSB_BOOL zylusb_resetPrinter2(uint32_t type, uint16_t *rResult)
{
    // The reset type is narrowed to its low byte, like the tone curve type.
    const uint8_t t = low8(type);
    Frame f(ExportId::zylusb_resetPrinter2, rResult);
    f.startFormat(t);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->link().resetPrinter2(t, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

// ---- firmware download and MOT files ------------------------------------------------

ZYLUSB_BOOL zylusb_startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    // kind, startOffset and length go to maint() at full 32-bit width, unlike the narrowed
    // arguments of the job and link exports.
    return inCallFrame(ExportId::zylusb_startDlMode, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().startDlMode(kind, startOffset, length, code);
    });
}

ZYLUSB_BOOL zylusb_endDlMode(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_endDlMode, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().endDlMode(code); });
}

ZYLUSB_BOOL zylusb_continue(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    // rSize is the caller's own pointer, so any size the object writes lands there.
    return inCallFrame(ExportId::zylusb_continue, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().continueDownload(data, rSize, code); });
}

uint8_t *zylusb_newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                           uint32_t *rEndAddress, uint16_t *rResult)
{
    Frame f(ExportId::zylusb_newMotFile, rResult);
    f.start();
    uint8_t *image = nullptr;
    // The image stays null when there is no object, with 1501 in the code; a non-null image is
    // later handed to zylusb_disposMotFile.
    if (Zylusb *z = f.object())
        image = z->maint().newMotFile(fileName, rSize, rSum, rStartAddress, rEndAddress, f.code());
    else
        f.noObject();
    f.end();
    return image;
}

void zylusb_disposMotFile(uint8_t *image)
{
    // No result code and no object lookup: the image goes straight to the static
    // Maintenance::disposMotFile.
    Frame f(ExportId::zylusb_disposMotFile, nullptr);
    f.start();
    // The image is the caller's, not the object's: it is released from a
    // thread without a slot too, where skipping it would leak it.
    Maintenance::disposMotFile(image);
    f.end();
}

// ---- maintenance ----------------------------------------------------------------------

ZYLUSB_BOOL zylusb_executiveDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult)
{
    // Whether the global lock is taken comes from this export's row; none of these wrappers locks
    // by itself.
    return inCallFrame(ExportId::zylusb_executiveDiagnostic, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().executiveDiagnostic(number, firstArg, secondArg, code);
    });
}

ZYLUSB_BOOL zylusb_getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult)
{
    // data and rLen are handed on unchecked; any returned length goes through rLen.
    return inCallFrame(ExportId::zylusb_getDiagnostic, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().getDiagnostic(data, rLen, code); });
}

ZYLUSB_BOOL zylusb_resetErrHistory(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_resetErrHistory, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().resetErrHistory(code); });
}

ZYLUSB_BOOL zylusb_SendCommand(const uint8_t *data, uint32_t size, uint8_t *answer, uint32_t *rLen, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_SendCommand, rResult, [&](Zylusb &z, uint16_t *code) {
        // size and rLen pass unchanged; the answer buffer is the caller's.
        return z.maint().sendCommand(data, size, answer, rLen, code);
    });
}

ZYLUSB_BOOL zylusb_SendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_SendRawData, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().sendRawData(data, rSize, code); });
}

ZYLUSB_BOOL zylusb_setEeprom(uint32_t index, const uint8_t *data, uint32_t size, uint16_t *rResult)
{
    Frame f(ExportId::zylusb_setEeprom, rResult);
    // The Start line shows only the low byte of index, and size as an int, but setEeprom receives
    // the full 32-bit index.
    f.startFormat(low8(index), size);
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->maint().setEeprom(index, data, size, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult)
{
    Frame f(ExportId::zylusb_getEeprom, rResult);
    // Same split as zylusb_setEeprom: the Start line logs low8(index), while the object gets the
    // index whole.
    f.startFormat(low8(index));
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = z->maint().getEeprom(index, data, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

ZYLUSB_BOOL zylusb_DebugLog(uint8_t *data, uint16_t *rResult)
{
    // data is handed on unchecked for the object to fill.
    return inCallFrame(ExportId::zylusb_DebugLog, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().debugLog(data, code); });
}

ZYLUSB_BOOL zylusb_command_diagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint8_t *data,
                                      uint16_t *rResult)
{
    // number and both arguments pass at full width, with data handed on unchecked.
    return inCallFrame(ExportId::zylusb_command_diagnostic, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().commandDiagnostic(number, firstArg, secondArg, data, code);
    });
}

ZYLUSB_BOOL zylusb_CommandTest1(uint16_t *rResult)
{
    // Each CommandTest export is a plain wrapper: all its 32-bit arguments reach the matching
    // maint() method untouched.
    return inCallFrame(ExportId::zylusb_CommandTest1, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest1(code); });
}

ZYLUSB_BOOL zylusb_CommandTest2(uint32_t jobNumber, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest2, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest2(jobNumber, code); });
}

ZYLUSB_BOOL zylusb_CommandTest3(uint32_t resetValue, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest3, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest3(resetValue, code); });
}

ZYLUSB_BOOL zylusb_CommandTest4(uint32_t toneCurveType, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest4, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest4(toneCurveType, code); });
}

ZYLUSB_BOOL zylusb_CommandTest5(uint32_t value, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest5, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest5(value, code); });
}

ZYLUSB_BOOL zylusb_CommandTest6(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest6, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest6(code); });
}

ZYLUSB_BOOL zylusb_CommandTest7(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest7, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest7(code); });
}

ZYLUSB_BOOL zylusb_CommandTest8(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest8, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest8(code); });
}

ZYLUSB_BOOL zylusb_CommandTest9(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest9, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().commandTest9(number, firstArg, secondArg, code);
    });
}

ZYLUSB_BOOL zylusb_CommandTest10(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest10, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest10(code); });
}

ZYLUSB_BOOL zylusb_CommandTest11(uint32_t component, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest11, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest11(component, code); });
}

ZYLUSB_BOOL zylusb_CommandTest12(uint32_t address, uint32_t size, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest12, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest12(address, size, code); });
}

// data is handed on with address and size; nothing here ties size to the length of data.
ZYLUSB_BOOL zylusb_CommandTest13(uint32_t address, uint32_t size, const uint8_t *data, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest13, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest13(address, size, data, code); });
}

ZYLUSB_BOOL zylusb_CommandTest14(uint32_t subCommand, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest14, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().commandTest14(subCommand, startOffset, length, code);
    });
}

ZYLUSB_BOOL zylusb_CommandTest15(uint32_t itemIndex, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest15, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest15(itemIndex, code); });
}

ZYLUSB_BOOL zylusb_CommandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth, uint32_t printLength,
                                 uint32_t mediaCode, uint32_t printSetting, uint32_t cutMode, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest16, rResult, [&](Zylusb &z, uint16_t *code) {
        // All seven print values pass at full width, unlike zylusb_copies and zylusb_cancelCopies,
        // which narrow copies and page ids to 16 bits.
        return z.maint().commandTest16(pageID, copies, printWidth, printLength, mediaCode, printSetting, cutMode, code);
    });
}

ZYLUSB_BOOL zylusb_CommandTest17(uint32_t target, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest17, rResult, [&](Zylusb &z, uint16_t *code) {
        return z.maint().commandTest17(target, startOffset, length, code);
    });
}

ZYLUSB_BOOL zylusb_CommandTest18(uint16_t *rResult)
{
    return inCallFrame(ExportId::zylusb_CommandTest18, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest18(code); });
}

ZYLUSB_BOOL zylusb_CommandTest19(const uint8_t *string, uint32_t length, uint16_t *rResult)
{
    // length is not narrowed here, unlike the length of zylusb_universal_command.
    return inCallFrame(ExportId::zylusb_CommandTest19, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().commandTest19(string, length, code); });
}

ZYLUSB_BOOL zylusb_undefine_command(uint16_t *rResult)
{
    // Takes only the result pointer; lock, log lines and slot rule all come from its row of the
    // export table.
    return inCallFrame(ExportId::zylusb_undefine_command, rResult,
                       [&](Zylusb &z, uint16_t *code) { return z.maint().undefineCommand(code); });
}
