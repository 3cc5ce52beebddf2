/*
 * zylusb.h - public interface of the ZYL-R7310 printer kit.
 *
 * libR7310usb.so exports the functions of the first block (29 names);
 * libR7310Mainte.so exports those and the maintenance block (67 names).
 * Every function reports its outcome through an optional 16-bit result code
 * (rResult; NULL means "not wanted"); 0 is success.
 *
 * 8-bit and 16-bit values travel in 32-bit argument slots; only their low
 * bits are used. Usable from C and C++.
 */
#ifndef ZYLUSB_H
#define ZYLUSB_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZYLUSB_CALL __stdcall
#else
#define ZYLUSB_CALL
#endif

#if defined(_WIN32)
#define ZYLUSB_API __declspec(dllexport)
#else
#define ZYLUSB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZYLUSB_BOOL;

/* Sizes of the listing arrays. */
#define ZYLUSB_MAX_PRINTERS 128 /* printers a process can list; ids 0 to 127, 255 = none */
#define ZYLUSB_LABEL_SIZE 23    /* bytes of a printer label (unique string), not terminated */
#define ZYLUSB_SERIAL_SIZE 8    /* bytes of a serial number, not terminated */

/* Printer-information tags of zylusb_getPrinterInfo / zylusb_setPrinterInfo. */
enum zylusb_info_tag {
    PINFTAG_PAPER = 0,      /* paper table (get, 101 bytes) / paper entry to print on (set, 12 bytes) */
    PINFTAG_MODEL = 2,      /* model block (get, 48 bytes) */
    PINFTAG_ENGID = 3,      /* firmware records (get, 267 bytes) */
    PINFTAG_STATUS = 4,     /* status block (get, 24 bytes) */
    PINFTAG_ERRCODE = 7,    /* error category and detail (get, 2 bytes) */
    PINFTAG_JOBSTATUS = 16, /* the two job slots (get, 18 bytes) */
    PINFTAG_PRINTMODE = 20, /* print mode 1, 2 or 3 (set, 2 bytes) */
    PINFTAG_UNIQUESTR = 25, /* printer label (get and set, 23 bytes) */
    PINFTAG_EEPDATA = 26,   /* EEPROM data (get, 8 bytes) */
    PINFTAG_OPBUTTON = 30,  /* operation button lock 0 or 1 (set) */
    PINFTAG_ERRLOG = 50     /* error log (get, 61 bytes) */
};

/* Exports of both libraries. */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_MakeThread(uint32_t maxCount);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_open(uint16_t *rResult);
ZYLUSB_API void ZYLUSB_CALL zylusb_close(void);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_ReleaseThread(uint16_t *rResult);
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinter(uint8_t ids[ZYLUSB_MAX_PRINTERS]);
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinterLbl(uint8_t labels[ZYLUSB_MAX_PRINTERS * ZYLUSB_LABEL_SIZE]);
ZYLUSB_API uint8_t ZYLUSB_CALL zylusb_selectPrinter(uint32_t printerId, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_selectPrinterLbl(const uint8_t *label, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getPrinterInfo(uint32_t tagNumber, void *buffer, uint32_t *rLen);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_imageformat(uint32_t format, uint32_t ncomp, uint32_t depth,
                                                      uint32_t width, uint32_t height, uint16_t *rResult);
ZYLUSB_API void ZYLUSB_CALL zylusb_setmtf(const int32_t *coefficients);
ZYLUSB_API void ZYLUSB_CALL zylusb_makeGamma(uint32_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setIcctable(const char *inputProfile, const char *outputProfile,
                                                      uint32_t intent, const uint8_t *pre0, const uint8_t *pre1,
                                                      const uint8_t *pre2, const uint8_t *post0,
                                                      const uint8_t *post1, const uint8_t *post2,
                                                      uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_copies(uint32_t copies, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_status(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_statusAll(const uint8_t *ids, uint16_t *results);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_startpage(uint16_t *pageID, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_endpage(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_write(const uint8_t *data, uint32_t *size, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setPrinterInfo(uint32_t tagNumber, const void *data, uint32_t *rLen,
                                                         uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getGamma(const char *fileName, uint8_t *table0, uint8_t *table1,
                                                   uint8_t *table2, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_cancelCopies(uint32_t pageID, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setPrinterToneCurve(uint32_t type, const uint8_t *data, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getPrinterToneCurve(uint32_t type, uint8_t *values, uint8_t *value,
                                                              uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_blinkLED(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetPrinter(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_AttachThreadCount(uint16_t *rCount, uint16_t *rMaxCount);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_universal_command(const uint8_t *command, uint32_t length,
                                                            uint8_t *response, uint8_t *responseLength,
                                                            uint16_t *rResult);

/* Further exports of libR7310Mainte.so. */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_openDownload(int32_t downloadParam, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length,
                                                      uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_endDlMode(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_continue(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
ZYLUSB_API uint8_t *ZYLUSB_CALL zylusb_newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum,
                                                  uint32_t *rStartAddress, uint32_t *rEndAddress,
                                                  uint16_t *rResult);
ZYLUSB_API void ZYLUSB_CALL zylusb_disposMotFile(uint8_t *image);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_executiveDiagnostic(uint32_t number, uint32_t firstArg,
                                                              uint32_t secondArg, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetErrHistory(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_SendCommand(const uint8_t *data, uint32_t size, uint8_t *answer,
                                                      uint32_t *rLen, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_SendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setEeprom(uint32_t index, const uint8_t *data, uint32_t size,
                                                    uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult);
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinterSN(uint8_t serials[ZYLUSB_MAX_PRINTERS * ZYLUSB_SERIAL_SIZE]);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_selectPrinterSN(uint32_t serialBytes0to3, uint32_t serialBytes4to7,
                                                          uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_DebugLog(uint8_t *data, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetPrinter2(uint32_t type, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_command_diagnostic(uint32_t number, uint32_t firstArg,
                                                             uint32_t secondArg, uint8_t *data,
                                                             uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest1(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest2(uint32_t jobNumber, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest3(uint32_t resetValue, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest4(uint32_t toneCurveType, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest5(uint32_t value, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest6(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest7(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest8(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest9(uint32_t number, uint32_t firstArg, uint32_t secondArg,
                                                       uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest10(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest11(uint32_t component, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest12(uint32_t address, uint32_t size, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest13(uint32_t address, uint32_t size, const uint8_t *data,
                                                        uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest14(uint32_t subCommand, uint32_t startOffset,
                                                        uint32_t length, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest15(uint32_t itemIndex, uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth,
                                                        uint32_t printLength, uint32_t mediaCode,
                                                        uint32_t printSetting, uint32_t cutMode,
                                                        uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest17(uint32_t target, uint32_t startOffset, uint32_t length,
                                                        uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest18(uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest19(const uint8_t *string, uint32_t length,
                                                        uint16_t *rResult);
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_undefine_command(uint16_t *rResult);

#ifdef __cplusplus
}
#endif

#endif /* ZYLUSB_H */
