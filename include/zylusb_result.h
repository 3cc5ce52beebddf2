/**
 * @file zylusb_result.h
 * @brief The result codes of the ZYL-R7310 printer kit.
 *
 * Every function of zylusb.h reports a 16-bit result code; 0 is success.
 * This header names the codes and gives the text of each code that has one.
 * It is header-only (nothing here is exported by the libraries) and usable
 * from C and C++.
 *
 *     uint16_t code = 0;
 *     if (!zylusb_status(&code))
 *         fprintf(stderr, "%u: %s\n", code, zylusb_resultText(code));
 *
 * The table below is the one source of every code's number and text: the
 * libraries, the tools, the examples and the bindings all read it.
 *
 * @enum zylusb_result
 * The result codes by name: the codes of ZYLUSB_RESULT_CODES, each
 * documented with its number and text, and those without a text of their
 * own, which the printer reports in ranges.
 *
 * @var ZYLUSB_SUCCESS
 * Success (0); it has no text.
 * @var ZYLUSB_BUSY_STATE_FIRST
 * First of the printer's busy states (2101 to 2107), from a status or an
 * error reply.
 * @var ZYLUSB_BUSY_STATE_LAST
 * Last of the printer's busy states.
 * @var ZYLUSB_PRINTER_STATE_FIRST
 * First of the printer states 2200 to 2212; 2202, 2204 and 2205 have names
 * and texts.
 * @var ZYLUSB_PRINTER_STATE_LAST
 * Last of the printer states.
 * @var ZYLUSB_USB_ERROR_FIRST
 * First of the printer's error replies 2601 to 2605; most functions report
 * them as ZYLUSB_USB_ERROR (2600).
 * @var ZYLUSB_USB_ERROR_LAST
 * Last of the printer's error replies.
 *
 * @def ZYLUSB_RESULT_CODES
 * The codes that have a text, in ascending order, as rows
 * X(name, code, text): the one table of numbers and texts. Expand it with a
 * row macro of your own to build tables of your own.
 *
 * @def ZYLUSB_RESULT_TEXT_COUNT
 * The number of rows of ZYLUSB_RESULT_CODES.
 */
/**
 * @fn static inline const char *zylusb_resultText(uint16_t code)
 * The text of a code (the texts are the kit's own and are shown exactly as
 * they stand).
 * @param code A result code.
 * @return The text, a string constant, or NULL when the code has none (0
 *         included). Never fails, never allocates.
 */
#ifndef ZYLUSB_RESULT_H
#define ZYLUSB_RESULT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The codes that have a text, in ascending order: X(name, code, text).
 * The texts are the printer kit's own and are shown exactly as they stand.
 */
#define ZYLUSB_RESULT_CODES(X) \
    X(ZYLUSB_MEMORY_FULL, 1000, "Memory Full") \
    X(ZYLUSB_CANNOT_LOAD_DEVICE_LIBRARY, 1002, "Cannot load QorUsbCtrl.DLL") \
    X(ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY, 1003, "Cannot load QorColorMatch.DLL") \
    X(ZYLUSB_CANNOT_OPEN_PORT, 1004, "Cannot open the USB port") \
    X(ZYLUSB_CANNOT_ACCESS_PROFILE, 1005, "Cannot access the specified profile") \
    X(ZYLUSB_PARAMETER_ERROR, 1006, "Parameter error") \
    X(ZYLUSB_PRINTER_NOT_FOUND, 1008, "Printer with selected number is not found") \
    X(ZYLUSB_CANNOT_LOAD_TANK_LIBRARY, 1010, "Cannot load QorTankAPI.DLL") \
    X(ZYLUSB_CANNOT_LOAD_THERMAL_FILE, 1011, "Cannot load Thermal Compensation parameter definition file") \
    X(ZYLUSB_USED_BY_ANOTHER_PROCESS, 1500, "Printer is used by another process") \
    X(ZYLUSB_NO_THREAD_SLOT, 1501, "Cannot generate new thread") \
    X(ZYLUSB_USED_BY_ANOTHER_THREAD, 1502, "Printer is used by another thread") \
    X(ZYLUSB_NOT_RECOGNIZED, 2000, "The printer cannot be recognized") \
    X(ZYLUSB_BUSY, 2100, "The printer is busy") \
    X(ZYLUSB_RIBBON_TAKING_UP, 2202, "The ink ribbon is being taken up") \
    X(ZYLUSB_PANEL_IN_USE, 2204, "The operator panel is being used") \
    X(ZYLUSB_INITIALIZING, 2205, "The printer is initializing at the power-on time") \
    X(ZYLUSB_PAPER_NOT_AVAILABLE, 2301, "The specified paper information is not available to the currently selected printer") \
    X(ZYLUSB_NO_PAPER, 2305, "No Paper") \
    X(ZYLUSB_NO_RIBBON, 2306, "No Ink Ribbon") \
    X(ZYLUSB_PAPER_JAM, 2307, "Paper Jam") \
    X(ZYLUSB_COVER_OPEN, 2309, "Cover Open") \
    X(ZYLUSB_NO_SECURITY_CARD, 2401, "No security cards") \
    X(ZYLUSB_CARD_NOT_CORRESPONDING, 2402, "Not correspond cards") \
    X(ZYLUSB_CARD_COUNT_EMPTY, 2403, "No remaining print count in the card") \
    X(ZYLUSB_SERVICEMAN_CALL, 2500, "Serviceman Call") \
    X(ZYLUSB_UNDEFINED_ERROR, 2504, "Undefined error") \
    X(ZYLUSB_USB_ERROR, 2600, "USB communication error") \
    X(ZYLUSB_MOT_SYNTAX, 3001, "MOT file syntax error") \
    X(ZYLUSB_MOT_CHECKSUM, 3002, "Check sum error in MOT file") \
    X(ZYLUSB_MOT_ADDRESS_RANGE, 3003, "MOT file which can not use address range(size)") \
    X(ZYLUSB_FLASH_WRITE_1, 3105, "Flash writing error1") \
    X(ZYLUSB_FLASH_WRITE_2, 3106, "Flash writing error2") \
    X(ZYLUSB_FLASH_WRITE_3, 3107, "Flash writing error3") \
    X(ZYLUSB_DOWNLOAD_START_FAILED, 3200, "Failed to transferring to download start mode") \
    X(ZYLUSB_DOWNLOAD_MODE_ERROR, 3201, "Flash download mode error") \
    X(ZYLUSB_FLASH_ERASE_ERROR, 3202, "Flash erasing error") \
    X(ZYLUSB_MOT_DATA_ADDRESS, 3203, "MOT data error(address is incorrect)") \
    X(ZYLUSB_MOT_DATA_ADDRESS_2, 5000, "MOT data error(address is incorrect)") \
    X(ZYLUSB_SELF_DIAGNOSIS_RUNNING, 8000, "Executing self-diagnostic test")

/*
 * Codes that have no text of their own; they reach the caller as numbers.
 * The printer reports them in ranges (ZYLUSB_*_FIRST to ZYLUSB_*_LAST).
 */
enum zylusb_result {
    ZYLUSB_SUCCESS = 0,
#define ZYLUSB_RESULT_ENUM_ROW(name, code, text) name = code,
    ZYLUSB_RESULT_CODES(ZYLUSB_RESULT_ENUM_ROW)
#undef ZYLUSB_RESULT_ENUM_ROW
    /* Printer busy states from an error reply or a status reply. */
    ZYLUSB_BUSY_STATE_FIRST = 2101,
    ZYLUSB_BUSY_STATE_LAST = 2107,
    /* Printer states (2202, 2204 and 2205 have texts above). */
    ZYLUSB_PRINTER_STATE_FIRST = 2200,
    ZYLUSB_PRINTER_STATE_LAST = 2212,
    /* Error replies of the printer, reported as communication errors by
       most calls (2600 above). */
    ZYLUSB_USB_ERROR_FIRST = 2601,
    ZYLUSB_USB_ERROR_LAST = 2605
};

/* The number of codes that have a text. */
#define ZYLUSB_RESULT_TEXT_COUNT 40

/*
 * The text of a code, or NULL when the code has none (0 included).
 * Never fails, never allocates; the text is a string constant.
 */
static inline const char *zylusb_resultText(uint16_t code)
{
    switch (code) {
#define ZYLUSB_RESULT_TEXT_ROW(name, value, text) \
    case value:                                   \
        return text;
        ZYLUSB_RESULT_CODES(ZYLUSB_RESULT_TEXT_ROW)
#undef ZYLUSB_RESULT_TEXT_ROW
    default:
        return NULL;
    }
}

#ifdef __cplusplus
}
#endif

#endif /* ZYLUSB_RESULT_H */
