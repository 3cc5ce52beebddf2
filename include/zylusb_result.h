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
 * documented with its number and text, the codes of
 * ZYLUSB_RESULT_CODES_OURS, each documented with its number and the kit's
 * short text, and the ranges in which the printer reports the codes without
 * a documented text.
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
 *
 * @def ZYLUSB_RESULT_CODES_OURS
 * The codes the kit can report that have no documented text (the printer's
 * busy states 2101 to 2107, its states 2200 to 2212 without a text, its
 * error replies 2601 to 2605), in ascending order, as rows
 * X(name, code, text) with a short text of the kit's own. These texts say
 * only what the code is; zylusb_resultText() does not know them,
 * zylusb_resultTextAny() does. Expand it like ZYLUSB_RESULT_CODES.
 *
 * @def ZYLUSB_RESULT_OURS_COUNT
 * The number of rows of ZYLUSB_RESULT_CODES_OURS.
 */
/**
 * @fn static inline const char *zylusb_resultText(uint16_t code)
 * The text of a code (the texts are the kit's own and are shown exactly as
 * they stand).
 * @param code A result code.
 * @return The text, a string constant, or NULL when the code has none (0
 *         included). Never fails, never allocates.
 */
/**
 * @fn static inline const char *zylusb_resultTextAny(uint16_t code)
 * The text of any code the kit can report: the documented text of
 * ZYLUSB_RESULT_CODES when the code has one (as zylusb_resultText() gives
 * it), else the kit's short text of ZYLUSB_RESULT_CODES_OURS.
 * @param code A result code.
 * @return The text, a string constant, or NULL for 0 and for numbers that
 *         are no code of the kit. Never fails, never allocates.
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
/* One row per line (the result-text test reads them so). */
/* clang-format off */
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
/* clang-format on */

/*
 * The codes the kit can report that have no text in the table above, with a
 * short text of ours: X(name, code, text). The printer's busy states and
 * states carry no meaning beyond their reply character, and the texts say
 * only that; an error reply is the printer refusing a command for one of five
 * reasons. zylusb_resultText does not know these texts (tools that show the
 * table above show "Unknown error" for them); zylusb_resultTextAny does.
 */
/* One row per line (the result-text test reads them so). */
/* clang-format off */
#define ZYLUSB_RESULT_CODES_OURS(X) \
    X(ZYLUSB_BUSY_STATE_1, 2101, "Printer busy state 1") \
    X(ZYLUSB_BUSY_STATE_2, 2102, "Printer busy state 2") \
    X(ZYLUSB_BUSY_STATE_3, 2103, "Printer busy state 3") \
    X(ZYLUSB_BUSY_STATE_4, 2104, "Printer busy state 4") \
    X(ZYLUSB_BUSY_STATE_5, 2105, "Printer busy state 5") \
    X(ZYLUSB_BUSY_STATE_6, 2106, "Printer busy state 6") \
    X(ZYLUSB_BUSY_STATE_7, 2107, "Printer busy state 7") \
    X(ZYLUSB_PRINTER_STATE_A, 2200, "Printer busy state a") \
    X(ZYLUSB_PRINTER_STATE_B, 2201, "Printer busy state b") \
    X(ZYLUSB_PRINTER_STATE_D, 2203, "Printer busy state d") \
    X(ZYLUSB_PRINTER_STATE_G, 2206, "Printer busy state g") \
    X(ZYLUSB_PRINTER_STATE_H, 2207, "Printer busy state h") \
    X(ZYLUSB_PRINTER_STATE_I, 2208, "Printer busy state i") \
    X(ZYLUSB_PRINTER_STATE_J, 2209, "Printer busy state j") \
    X(ZYLUSB_PRINTER_STATE_K, 2210, "Printer busy state k") \
    X(ZYLUSB_PRINTER_STATE_L, 2211, "Printer busy state l") \
    X(ZYLUSB_PRINTER_STATE_M, 2212, "Printer busy state m") \
    X(ZYLUSB_REFUSED_1, 2601, "The printer refused the command (reason 1)") \
    X(ZYLUSB_REFUSED_2, 2602, "The printer refused the command (reason 2)") \
    X(ZYLUSB_REFUSED_3, 2603, "The printer refused the command (reason 3)") \
    X(ZYLUSB_REFUSED_4, 2604, "The printer refused the command (reason 4)") \
    X(ZYLUSB_REFUSED_5, 2605, "The printer refused the command (reason 5)")
/* clang-format on */

/*
 * Every code by name. The printer reports the codes without a documented
 * text in ranges (ZYLUSB_*_FIRST to ZYLUSB_*_LAST).
 */
enum zylusb_result {
    ZYLUSB_SUCCESS = 0,
#define ZYLUSB_RESULT_ENUM_ROW(name, code, text) name = code,
    ZYLUSB_RESULT_CODES(ZYLUSB_RESULT_ENUM_ROW) ZYLUSB_RESULT_CODES_OURS(ZYLUSB_RESULT_ENUM_ROW)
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

/* The number of codes that have a documented text, and of those with ours. */
#define ZYLUSB_RESULT_TEXT_COUNT 40
#define ZYLUSB_RESULT_OURS_COUNT 22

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

/*
 * The text of any code the kit can report: the documented text when there is
 * one, else ours; NULL for 0 and for numbers that are no code of the kit.
 */
static inline const char *zylusb_resultTextAny(uint16_t code)
{
    const char *text = zylusb_resultText(code);
    if (text != NULL) return text;
    switch (code) {
#define ZYLUSB_RESULT_TEXT_ROW(name, value, text) \
    case value:                                   \
        return text;
        ZYLUSB_RESULT_CODES_OURS(ZYLUSB_RESULT_TEXT_ROW)
#undef ZYLUSB_RESULT_TEXT_ROW
    default:
        return NULL;
    }
}

#ifdef __cplusplus
}
#endif

#endif /* ZYLUSB_RESULT_H */
