/**
 * @file zylusb.h
 * @brief Public interface of the ZYL-R7310 printer kit.
 *
 * libR7310usb.so exports the functions of the first block (29 names);
 * libR7310Mainte.so exports those and the maintenance block (67 names).
 * Usable from C and C++. The result codes are named in zylusb_result.h,
 * which also gives their texts (zylusb_resultText()).
 *
 * @section zylusb_conventions Conventions
 *
 * - Most functions return a ::ZYLUSB_BOOL, 1 for success and 0 for failure,
 *   and report the reason through their last argument `rResult`, a pointer
 *   to a 16-bit result code: ZYLUSB_SUCCESS (0) or one of the ZYLUSB_* codes
 *   of zylusb_result.h. A null `rResult` means "not wanted". Every
 *   out-pointer may be null unless its function says otherwise; the library
 *   never stores through a null pointer.
 * - Each function lists the codes it can report. A function that works on
 *   the calling thread's object reports ZYLUSB_NO_THREAD_SLOT (1501) and
 *   does nothing else when the calling thread has no slot or its slot has no
 *   object yet (@ref zylusb_threads).
 * - "A printer state" stands for the codes into which the printer's replies
 *   decode: ZYLUSB_BUSY (2100), ZYLUSB_BUSY_STATE_FIRST to
 *   ZYLUSB_BUSY_STATE_LAST (2101 to 2107), ZYLUSB_PRINTER_STATE_FIRST to
 *   ZYLUSB_PRINTER_STATE_LAST (2200 to 2212; 2202, 2204 and 2205 have names),
 *   ZYLUSB_NO_PAPER (2305), ZYLUSB_NO_RIBBON (2306), ZYLUSB_PAPER_JAM (2307),
 *   ZYLUSB_COVER_OPEN (2309), ZYLUSB_SERVICEMAN_CALL (2500) and
 *   ZYLUSB_UNDEFINED_ERROR (2504). A failed transfer, a malformed reply and
 *   the printer's own error replies ZYLUSB_USB_ERROR_FIRST to
 *   ZYLUSB_USB_ERROR_LAST (2601 to 2605) are reported as ZYLUSB_USB_ERROR
 *   (2600), except where a function says that it passes 2601 to 2605 on.
 * - "The mutex codes" are what waiting for the selected printer's named
 *   mutex can report: ZYLUSB_NOT_RECOGNIZED (2000) when no printer is
 *   selected or the selected one is gone, ZYLUSB_USED_BY_ANOTHER_PROCESS
 *   (1500) when another thread or process holds it for more than 500 ms,
 *   ZYLUSB_UNDEFINED_ERROR (2504) when the wait fails otherwise.
 * - 8-bit and 16-bit values travel in 32-bit argument slots; only their low
 *   bits are used (a length of 300 given as an 8-bit value is 44).
 * - Multi-byte numbers in the blocks exchanged with the library are
 *   little-endian.
 * - Printer id: 0 to 127, the index of a listed printer; 255 (0xFF) means
 *   none. Page id: printer id * 256 + the job number (1 to 255) that the
 *   printer was given for the page.
 * - Image data: 8 bits per component, three components per pixel,
 *   interleaved; a line is width * 3 bytes, lines follow each other without
 *   gaps.
 *
 * @section zylusb_threads Thread slots
 *
 * The library keeps a process-wide table of up to 100 thread slots. A slot
 * pairs a thread with a printer object: the selected printer, the paper and
 * page settings, the correction tables, the colour matching, the download
 * and MOT state, and the buffers. Every function works on the object of the
 * calling thread's slot; only the listings always work on slot 0's object.
 *
 * - The slot count starts at 1. With one slot, the first thread that opens
 *   holds slot 0 and every other thread shares it: all functions work from
 *   any thread, on the one object. The application then keeps its threads
 *   from interleaving one page, download or MOT read.
 * - zylusb_MakeThread() raises the slot count (up to 100; it never lowers
 *   it) and creates and opens the objects of all slots in use, so that up to
 *   that many threads get an object each. Optional.
 * - zylusb_open() (or zylusb_openDownload() of libR7310Mainte.so), called
 *   once by every thread that will use the library: opens the object of
 *   every slot in use, creating those missing, and gives the calling thread
 *   a free slot. A selection function (zylusb_selectPrinter(),
 *   zylusb_selectPrinterLbl(), zylusb_selectPrinterSN()) also gives the
 *   calling thread a free slot. With more than one slot, a thread that holds
 *   none gets ZYLUSB_NO_THREAD_SLOT (1501) from every function but the slot
 *   functions and the listings; so does a thread that finds every slot
 *   taken.
 * - zylusb_close(), called by every thread that holds a slot, gives that
 *   slot up. The call that leaves no slot held closes every printer of the
 *   process, releases all objects, sets the slot count back to 1 and stops
 *   the device-watch thread. Objects are never released while a thread holds
 *   a slot.
 * - zylusb_ReleaseThread() releases all objects explicitly (for example
 *   those that zylusb_MakeThread() created for threads that never opened);
 *   it refuses with ZYLUSB_USED_BY_ANOTHER_THREAD (1502) while any thread
 *   holds a slot.
 * - zylusb_AttachThreadCount() reports the held slots and the slot count,
 *   at any time.
 *
 * Locks. The functions that say so hold the process's global lock for the
 * whole call, so they run one at a time; the others work without it on the
 * calling thread's own object, and their command transfers take it only for
 * each transfer. One printer is shared by all threads and processes through
 * its named mutex: an operation waits for it at most 500 ms. zylusb_startpage()
 * keeps the mutex until zylusb_endpage(), so the zylusb_write() calls and the
 * zylusb_endpage() of a page must come from the thread that started it; the
 * mutex is recursive for its owner, so that thread's other calls still work
 * during the page while other threads and processes get
 * ZYLUSB_USED_BY_ANOTHER_PROCESS (1500).
 *
 * Every zylusb_open() and zylusb_openDownload(), from any thread, drops the
 * colour-matching transform of every object (set by zylusb_setIcctable());
 * zylusb_openDownload() also leaves the colour library unloaded until the
 * next zylusb_open(). Set colour matching after all threads have opened.
 *
 * @section zylusb_blocking Blocking and time limits
 *
 * Every function returns only when its work is done. What it may wait for:
 *
 * - The global lock: a function that holds it first waits until no other
 *   thread's call holds it, for as long as that call runs (worker transfers
 *   hold it too). The lock has no time limit of its own.
 * - The selected printer's named mutex: at most 500 ms, then
 *   ZYLUSB_USED_BY_ANOTHER_PROCESS (1500). Only the listings wait for the
 *   mutex of a newly attached printer without a time limit, for as long as
 *   another process holds it.
 * - Worker transfers: every command packet, and the answer to nearly every
 *   command, is moved within the library's time-out (on the calling thread
 *   when it completes within 20 ms, else on a worker thread
 *   that the caller waits for): 60 s for a write and 60 s for a read in
 *   libR7310usb.so, 10 s for a write and 30 s for a read in
 *   libR7310Mainte.so. "One exchange" below (a command and its answer) thus
 *   takes at most 120 s in libR7310usb.so and 40 s in libR7310Mainte.so. A
 *   transfer that runs out fails with ZYLUSB_USB_ERROR (2600), and for the
 *   rest of the process the library no longer closes the pipes of that
 *   direction (the abandoned transfer may still hold them).
 * - Direct transfers run on the calling thread without any time limit while
 *   the printer is connected: they end when the printer has taken or sent
 *   the data. They move page data (zylusb_write(), the white lines of
 *   zylusb_endpage()), tone-curve data, firmware and raw data, the printer's
 *   debug log, the universal command's answer, the answer of
 *   zylusb_SendCommand() and the answers of the command tests. A printer
 *   that stays connected but stops taking or sending data (paper out in the
 *   middle of a page) blocks them for as long as it stays so; this is by
 *   design, so that no page is lost. A printer that is gone (unplugged, its
 *   socket closed) ends a blocked direct transfer at once with
 *   ZYLUSB_USB_ERROR (2600).
 * - zylusb_ReleaseThread() waits 50 ms before it releases; the last
 *   zylusb_close() waits at most 5 s for the device-watch thread to end.
 *
 * @section zylusb_ownership Ownership
 *
 * - Every buffer that crosses the interface belongs to the caller. The
 *   library reads or writes it only during the call and keeps no pointer to
 *   it; what it needs later it copies (labels, serial numbers, paper
 *   entries, correction tables, the sharpening kernel, profile paths).
 *   zylusb_continue() is given the same data pointer in every call of one
 *   download and reads on from where the earlier calls stopped; the library
 *   keeps only that byte count.
 * - zylusb_newMotFile() returns a MOT image that the library allocated. The
 *   caller holds it until it hands it to zylusb_disposMotFile(), the only
 *   way to release it (never free() or delete it, never release it twice).
 *   The image is plain memory, independent of the printer objects: it stays
 *   valid after zylusb_close() and any thread may release it, but
 *   zylusb_disposMotFile() does its work only for a thread that has a slot
 *   with an object, so release images before the last zylusb_close() (or
 *   after the next open).
 * - Objects, printer handles, pipes, named mutexes and the outside libraries
 *   (device access, colour matching) belong to the library. The last
 *   zylusb_close(), or zylusb_ReleaseThread(), releases them.
 * - The texts of zylusb_resultText() are string constants.
 */
#ifndef ZYLUSB_H
#define ZYLUSB_H

#include <stdint.h>

/**
 * @def ZYLUSB_CALL
 * Calling convention of the exports: `__stdcall` on 32-bit Windows, the
 * platform's default elsewhere.
 *
 * @def ZYLUSB_API
 * Marks a function as exported by the libraries: on Windows dllimport for
 * applications, so MSVC and mingw programs call through the import table;
 * while the library itself is built (ZYLUSB_BUILDING_LIBRARY) its
 * module-definition file names the exports.
 */
#if defined(_WIN32) && !defined(_WIN64)
#define ZYLUSB_CALL __stdcall
#else
#define ZYLUSB_CALL
#endif

#if defined(_WIN32) && defined(ZYLUSB_BUILDING_LIBRARY)
/* Inside the library the module-definition file made from the export table
 * decides what each DLL exports: both DLLs hold the same functions, and a
 * dllexport here would export the maintenance set from R7310usb.dll too. */
#define ZYLUSB_API
#elif defined(_WIN32)
#define ZYLUSB_API __declspec(dllimport)
#else
#define ZYLUSB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Truth value of the exports: 1 for success, 0 for failure. */
typedef int32_t ZYLUSB_BOOL;

/* Sizes of the listing arrays. */
/** Printers a process can list: ids 0 to 127 (255 = none); the length of the id array of zylusb_listupPrinter(). */
#define ZYLUSB_MAX_PRINTERS 128
/** Bytes of a printer label (its unique string), not terminated; an entry of zylusb_listupPrinterLbl(). */
#define ZYLUSB_LABEL_SIZE 23
/** Bytes of a serial number, not terminated; an entry of zylusb_listupPrinterSN(). */
#define ZYLUSB_SERIAL_SIZE 8

/**
 * Printer-information tags of zylusb_getPrinterInfo() and
 * zylusb_setPrinterInfo(). A read delivers a block of the tag's fixed size
 * (its get size below); multi-byte numbers in it are little-endian and its
 * texts are not terminated.
 */
enum zylusb_info_tag {
    /**
     * Paper. Get, 101 bytes: byte 0 is the number of paper entries that the
     * loaded media allows (it may exceed 10), then up to 10 paper entries of
     * 10 bytes, the rest zero. A paper entry: media code (byte 0), image
     * width in pixels (bytes 1-2), image height in lines (bytes 3-4), media
     * attribute (byte 5), cut mode (byte 6; 2 is the two-image mode, 4 the
     * split print), zero (bytes 7-9). Set: one entry of that list (10 bytes)
     * selects the paper of the following pages.
     */
    PINFTAG_PAPER = 0,
    /**
     * Model. Get, 48 bytes: two 16-bit numbers (bytes 0-1 and 2-3), a
     * 40-byte text (bytes 4-43), zero (bytes 44-47).
     */
    PINFTAG_MODEL = 2,
    /**
     * Firmware records. Get, 267 bytes: byte 0 is 7, then one 38-byte record
     * for each firmware component 1 to 7: program name (8 characters),
     * program type (16), creation date (10), major and minor version (one
     * byte each), two further bytes.
     */
    PINFTAG_ENGID = 3,
    /** Status block. Get, 24 bytes: the printer's status block, unchanged. */
    PINFTAG_STATUS = 4,
    /**
     * Error code. Get, 2 bytes: the error category and detail while the
     * printer is in its error state, else two zero bytes.
     */
    PINFTAG_ERRCODE = 7,
    /**
     * The printer's two job slots. Get, 18 bytes: page id held in job slot 1
     * (bytes 0-1: the printer's job number, then the selected printer's id)
     * and in job slot 2 (bytes 2-3), job data of slot 1 (bytes 4-9), state of
     * slot 1 (byte 10, non-zero while it holds a job), job data of slot 2
     * (bytes 11-16), state of slot 2 (byte 17).
     */
    PINFTAG_JOBSTATUS = 16,
    /**
     * Print mode. Set only: a uint16_t of 1, 2 or 3, sent with every page;
     * back to 1 whenever a printer is selected by id.
     */
    PINFTAG_PRINTMODE = 20,
    /**
     * Printer label (unique string). Get, 23 bytes. Set: 1 to 23 bytes,
     * written into the printer.
     */
    PINFTAG_UNIQUESTR = 25,
    /** EEPROM data. Get, 8 bytes (EEPROM address 0x20). Cannot be set. */
    PINFTAG_EEPDATA = 26,
    /** Operation button lock. Set only: a uint16_t of 0 or 1. */
    PINFTAG_OPBUTTON = 30,
    /** Error log. Get, 61 bytes: the printer's error log, unchanged. */
    PINFTAG_ERRLOG = 50
};

/* Sizes of the blocks a read of a tag delivers (the get sizes above). */
/** Bytes of a PINFTAG_PAPER block: a count byte and up to 10 paper entries. */
#define ZYLUSB_INFO_SIZE_PAPER 101
/** Bytes of a PINFTAG_MODEL block. */
#define ZYLUSB_INFO_SIZE_MODEL 48
/** Bytes of a PINFTAG_ENGID block: a count byte and 7 firmware records. */
#define ZYLUSB_INFO_SIZE_ENGID 267
/** Bytes of a PINFTAG_STATUS block. */
#define ZYLUSB_INFO_SIZE_STATUS 24
/** Bytes of a PINFTAG_ERRCODE block. */
#define ZYLUSB_INFO_SIZE_ERRCODE 2
/** Bytes of a PINFTAG_JOBSTATUS block. */
#define ZYLUSB_INFO_SIZE_JOBSTATUS 18
/** Bytes of a PINFTAG_UNIQUESTR block (a printer label). */
#define ZYLUSB_INFO_SIZE_UNIQUESTR ZYLUSB_LABEL_SIZE
/** Bytes of a PINFTAG_EEPDATA block. */
#define ZYLUSB_INFO_SIZE_EEPDATA 8
/** Bytes of a PINFTAG_ERRLOG block. */
#define ZYLUSB_INFO_SIZE_ERRLOG 61

/* Exports of both libraries. */
/** @name Exports of both libraries
 *  libR7310usb.so and libR7310Mainte.so. */
/** @{ */

/**
 * @brief Sets the number of thread slots and opens an object for each.
 *
 * Raises the slot count to `maxCount` and, for every slot below it that has
 * no object yet, creates the object and opens it as zylusb_open() does
 * (loading the outside libraries; the first open of the process lists the
 * printers). Does not give the calling thread a slot. The slot count never
 * goes down here; the release sets it back to 1 (@ref zylusb_threads).
 *
 * @param maxCount Slot count wanted (16-bit value): from the current slot
 *                 count to 100. Outside that range nothing changes.
 * @return 1 when every slot in use has an open object; 0 when `maxCount` is
 *         out of range, or an object cannot be created or opened. After such
 *         a failure the slot count stays `maxCount`; the open's result code
 *         is not reported (call zylusb_open() to learn it).
 *
 * @par Blocking
 * Holds the global lock. Each object opened blocks like zylusb_open(); the
 * first listing of the process waits without a time limit for the named
 * mutex of each printer that another process holds, plus one exchange per
 * printer.
 * @par Threads
 * Any thread.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_MakeThread(uint32_t maxCount);

/**
 * @brief Opens the library for the calling thread.
 *
 * Opens the object of every slot in use, creating the missing ones: loads
 * the device-access library and the colour library from the directory of
 * this library, allocates the buffers, lists the printers once per process
 * (the first successful open; each printer is asked for its label) and
 * selects printer 0 on an object's first open. Objects already open are
 * opened again (nothing is created twice), which drops their colour-matching
 * transform. Then gives the calling thread a free slot, if it has none, and
 * starts the device-watch thread, which closes the pipes of printers that
 * are unplugged.
 *
 * On a failure other than ZYLUSB_NO_THREAD_SLOT every object is released
 * again, unless a thread holds a slot (zylusb_ReleaseThread()).
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_MEMORY_FULL (1000): an object, part or buffer cannot be allocated.
 * - ZYLUSB_CANNOT_LOAD_DEVICE_LIBRARY (1002): libQorUsbCtrl.so is missing or
 *   lacks an entry point.
 * - ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY (1003): the colour library is missing
 *   or lacks an entry point.
 * - ZYLUSB_CANNOT_OPEN_PORT (1004): the first listing found no printer.
 * - ZYLUSB_USB_ERROR (2600): a printer did not answer during the first
 *   listing; for the rest of the process the library then no longer closes
 *   any pipe.
 * - ZYLUSB_NO_THREAD_SLOT (1501): every slot is taken; the objects stay open
 *   and the device-watch thread runs, but the call counts as failed.
 *
 * @par Blocking
 * Holds the global lock. The first listing of the process waits without a
 * time limit for the named mutex of each printer that another process
 * holds, then runs one exchange per printer; later opens do not list.
 * @par Threads
 * Any thread; every thread that uses the library calls it once and ends
 * with zylusb_close().
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_open(uint16_t *rResult);

/**
 * @brief Gives up the calling thread's slot; the last one closes the library.
 *
 * Frees every slot the calling thread holds. When no thread holds a slot
 * afterwards, it releases everything (zylusb_ReleaseThread(): closes every
 * printer of the process, unloads the outside libraries, frees all objects
 * and buffers, sets the slot count to 1) and stops the device-watch thread.
 * MOT images are not released (@ref zylusb_ownership).
 *
 * @par Blocking
 * Holds the global lock. The last close waits 50 ms, closes the printers and
 * waits at most 5 s for the device-watch thread.
 * @par Threads
 * Any thread; meant for each thread that holds a slot, as its last call.
 */
ZYLUSB_API void ZYLUSB_CALL zylusb_close(void);

/**
 * @brief Releases all objects when no thread holds a slot.
 *
 * Closes and frees the object of every slot in use, closes every printer of
 * the process, unloads the outside libraries and sets the slot count back
 * to 1. It does not stop the device-watch thread (zylusb_close() does).
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when everything was released, 0 when nothing changed.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_USED_BY_ANOTHER_THREAD (1502): a thread (the caller included)
 *   still holds a slot; nothing is released.
 *
 * @par Blocking
 * Holds the global lock; waits 50 ms, then closes the printers.
 * @par Threads
 * Any thread.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_ReleaseThread(uint16_t *rResult);

/**
 * @brief Lists the attached printers.
 *
 * Fills `ids` with 0xFF, then lists the printers in device order and writes
 * their ids. A printer that is new to the process is opened, identified
 * (only the printer models this library drives are taken), given its named mutex and pipes
 * and asked for its label; printers listed before are not asked again. The
 * listing probes only as many device positions as the first listing (in the
 * first open of the process) opened devices, all 128 before that; a printer
 * at a higher position is found after the library was closed and opened
 * again. Afterwards the calling thread's object
 * selects the printer that slot 0's object had selected, through
 * zylusb_selectPrinter().
 *
 * @param[out] ids ::ZYLUSB_MAX_PRINTERS bytes: the ids of the listed
 *                 printers, then 0xFF. May be null (the listing still runs).
 * @return The number of printers listed (0 also when the library is not
 *         open), or 2000 (ZYLUSB_NOT_RECOGNIZED) when a newly found printer
 *         did not answer its label request; `ids` then holds the printers
 *         that were listed.
 *
 * @par Blocking
 * Holds the global lock. For each newly found printer: waits without a time
 * limit for its named mutex while another process holds it, then one
 * exchange.
 * @par Threads
 * Any thread: it runs on slot 0's object. The re-selection at the end may
 * give the calling thread a free slot.
 */
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinter(uint8_t ids[ZYLUSB_MAX_PRINTERS]);

/**
 * @brief Lists the attached printers and returns their labels.
 *
 * Fills `labels` with zero bytes, runs the listing of zylusb_listupPrinter()
 * and copies the label of the k-th listed printer into entry k.
 *
 * @param[out] labels ::ZYLUSB_MAX_PRINTERS entries of ::ZYLUSB_LABEL_SIZE
 *                    bytes (2944 bytes), each a label as the printer holds it
 *                    (not terminated). When null, nothing is listed.
 * @return The number of labels written; 0 when no printer was listed, the
 *         listing failed (a printer did not answer), 128 printers were
 *         listed, the library is not open or `labels` is null.
 *
 * @par Blocking
 * As zylusb_listupPrinter().
 * @par Threads
 * Any thread (as zylusb_listupPrinter()).
 */
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinterLbl(uint8_t labels[ZYLUSB_MAX_PRINTERS * ZYLUSB_LABEL_SIZE]);

/**
 * @brief Selects a printer by id, or tells which one is selected.
 *
 * Selecting makes the calling thread's object talk to that printer and sets
 * its print mode back to 1; the paper selection stays. A printer that the
 * device-access library reports gone (unplugged, its socket closed) is never
 * selected, even while it is still listed because the device watch has not
 * yet taken it out of the table: the call returns 255 with
 * ZYLUSB_PRINTER_NOT_FOUND and the selection is unchanged.
 *
 * @param printerId Printer id (8-bit value): 0 to 127 selects that printer;
 *                  255 asks for the current selection and changes nothing.
 * @param[out] rResult Result code; may be null.
 * @return The selected printer id, or 255 when nothing was selected.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0): selected, or (for 255) a printer is selected and
 *   still attached.
 * - ZYLUSB_PRINTER_NOT_FOUND (1008): no listed printer has that id or the
 *   one listed is gone (the selection is unchanged), or (for 255) none is
 *   selected or the selected one is gone.
 * - ZYLUSB_NO_THREAD_SLOT (1501): no free slot, or the slot has no object.
 *
 * @par Blocking
 * Holds the global lock; no printer traffic.
 * @par Threads
 * Any thread; gives the calling thread a free slot if it has none.
 */
ZYLUSB_API uint8_t ZYLUSB_CALL zylusb_selectPrinter(uint32_t printerId, uint16_t *rResult);

/**
 * @brief Selects a printer by its label.
 *
 * Selects the listed printer with the lowest id whose label equals all
 * ::ZYLUSB_LABEL_SIZE bytes at `label` (bytes after a zero byte included).
 * The print mode is not touched. A label that matches no listed printer
 * still returns 1, with ZYLUSB_PRINTER_NOT_FOUND (1008), and leaves the
 * selection unchanged: check the code, not only the return value. A printer
 * that the device-access library reports gone is never selected, even while
 * it is still listed: when the first match is gone the call also returns 1
 * with 1008.
 *
 * @param[in] label ::ZYLUSB_LABEL_SIZE bytes, or null to check the current
 *                  selection.
 * @param[out] rResult Result code; may be null.
 * @return 1 (also when nothing matched: see the result code), except 0 when
 *         `label` is null and no attached printer is selected, and 0 with
 *         ZYLUSB_NO_THREAD_SLOT.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0): selected (or, for null, a printer is selected).
 * - ZYLUSB_PRINTER_NOT_FOUND (1008), returned with 1: no listed printer has
 *   that label, or the first one that has it is gone; the selection is
 *   unchanged.
 * - ZYLUSB_NOT_RECOGNIZED (2000): `label` is null and no attached printer is
 *   selected.
 * - ZYLUSB_NO_THREAD_SLOT (1501): no free slot, or the slot has no object.
 *
 * @par Blocking
 * Holds the global lock; no printer traffic.
 * @par Threads
 * Any thread; gives the calling thread a free slot if it has none.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_selectPrinterLbl(const uint8_t *label, uint16_t *rResult);

/**
 * @brief Reads a block of printer information.
 *
 * Waits for the selected printer's mutex, asks the printer for its status
 * and then, unless the printer is unreachable, reads the tag's block (one
 * command; seven for ::PINFTAG_ENGID). Printer errors and a busy printer do
 * not stop the read. There is no `rResult`: a failure is not explained.
 *
 * @param tagNumber One of the readable ::zylusb_info_tag values (16-bit
 *                  value); ::PINFTAG_PRINTMODE, ::PINFTAG_OPBUTTON and other
 *                  numbers fail.
 * @param[out] buffer Receives the first `*rLen` bytes of the block; null asks
 *                    only for the tag's size (no tag command is sent).
 * @param[in,out] rLen Required. In: the capacity of `buffer`. Out: the bytes
 *                     delivered, the smaller of the capacity and the tag's
 *                     size (with a null `buffer`: the tag's size); 0 after
 *                     most failures.
 * @return 1 when the block (or the size) was delivered. 0, with `*rLen`
 *         unchanged, when `rLen` is null, the calling thread has no slot
 *         with an object or the printer's mutex cannot be had (no printer
 *         selected, or held elsewhere for 500 ms); 0 with `*rLen` set to 0
 *         when the printer is not recognised or does not answer, the tag
 *         cannot be read, or a command fails. Nothing is copied on failure.
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus two
 * exchanges (eight for ::PINFTAG_ENGID).
 * @par Threads
 * A thread with a slot (@ref zylusb_threads).
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getPrinterInfo(uint32_t tagNumber, void *buffer, uint32_t *rLen);

/**
 * @brief Declares the image format of the following pages.
 *
 * Stores format and size for the page start, which checks them against the
 * selected paper entry. When the selected paper is the two-image mode (cut
 * mode 2), it allocates the buffer that collects both images
 * (13,796,808 bytes), so select the paper first.
 *
 * @param format Component order (16-bit value): 3 (the printer's order) or
 *               4 (first and third component exchanged).
 * @param ncomp Components per pixel (16-bit value): 3.
 * @param depth Bits per component (16-bit value): 8.
 * @param width Image width in pixels (16-bit value), 1 to 4096.
 * @param height Image height in lines (16-bit value), 1 to 4096.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): a value is out of range; nothing stored.
 * - ZYLUSB_MEMORY_FULL (1000): the two-image buffer cannot be allocated.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer traffic.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_imageformat(uint32_t format, uint32_t ncomp, uint32_t depth, uint32_t width,
                                                      uint32_t height, uint16_t *rResult);

/**
 * @brief Sets the 3 x 3 sharpening filter.
 *
 * The kernel k0 to k8 is row-major (k0 to k2 act on the line above, k3 to k5
 * on the line itself, k6 to k8 on the line below), scaled by 100: each
 * output value is the sum of coefficient times neighbour, divided by 100,
 * truncated toward zero and clamped to 0 to 255. Pixels outside the image
 * count as white. The kernel is taken as given, without range checks. It
 * takes effect at the next page start. Nothing happens when the calling
 * thread has no slot with an object.
 *
 * @param[in] coefficients Nine signed coefficients, copied; null or the
 *                         identity kernel (0, 0, 0, 0, 100, 0, 0, 0, 0)
 *                         turns sharpening off.
 *
 * @par Blocking
 * No lock, no printer traffic.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API void ZYLUSB_CALL zylusb_setmtf(const int32_t *coefficients);

/**
 * @brief Computes a gamma table.
 *
 * Entry i is 255 * (i / 255) to the power wk / 100, truncated toward zero
 * and clamped to 0 to 255: wk 100 gives the identity, wk 220 a gamma of
 * 2.2, wk 0 a table of 255. Pass the result to zylusb_setIcctable() as
 * correction tables. Changes no state, but writes nothing when the calling
 * thread has no slot with an object.
 *
 * @param wk The gamma value times 100 (16-bit value).
 * @param[out] table0 256 bytes, or null (skipped).
 * @param[out] table1 256 bytes, or null (skipped).
 * @param[out] table2 256 bytes, or null (skipped).
 *
 * @par Blocking
 * No lock, no printer traffic.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API void ZYLUSB_CALL zylusb_makeGamma(uint32_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2);

/**
 * @brief Sets the correction tables and, with two ICC profiles, colour matching.
 *
 * First sets all six correction tables to identity and copies the given
 * ones: a pre-correction table per component applied to every pixel before
 * the other stages, and a post-correction table per component applied after
 * them (or inside the colour transform when there is one). Then drops the
 * current colour transform. With both profile paths null that is all (code
 * 0); otherwise it builds a colour transform from the input to the output
 * profile with the colour library. Tables, transform and sharpening take
 * effect at the next page start. A failure leaves the tables installed and
 * no transform: pages then print without colour matching. Every
 * zylusb_open() and zylusb_openDownload() drops the transform again.
 *
 * @param[in] inputProfile Path of the source ICC profile (RGB), or null.
 * @param[in] outputProfile Path of the destination ICC profile (RGB), or
 *                          null. Paths are copied (at most 259 characters)
 *                          and must name regular files.
 * @param intent Rendering intent (16-bit value): 0 perceptual, 1 relative
 *               colorimetric, 2 saturation, 3 absolute colorimetric; any
 *               other value is used as 0.
 * @param[in] pre0 Pre-correction table of component 0 (256 bytes), or null
 *                 for identity.
 * @param[in] pre1 Pre-correction table of component 1, or null.
 * @param[in] pre2 Pre-correction table of component 2, or null.
 * @param[in] post0 Post-correction table of component 0 (256 bytes), or null
 *                  for identity.
 * @param[in] post1 Post-correction table of component 1, or null.
 * @param[in] post2 Post-correction table of component 2, or null.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the tables (and the transform, if asked for) are set, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): only one profile path given (or one is
 *   empty), or a profile's colour space is not RGB.
 * - ZYLUSB_CANNOT_ACCESS_PROFILE (1005): a profile cannot be opened: it is
 *   missing, it is no regular file (a FIFO, a device or a directory is
 *   refused without blocking), or it cannot be read because it is damaged
 *   (cut short, tags outside the profile); the colour library refuses such
 *   a profile when it opens it, so it is not reported as 1000.
 * - ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY (1003): the colour library is not
 *   loaded (after zylusb_openDownload(), or a failed load).
 * - ZYLUSB_MEMORY_FULL (1000): the colour library made no transform from
 *   two profiles it opened.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock and no printer traffic; the colour library reads the
 * profile files, under the process's colour lock.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setIcctable(const char *inputProfile, const char *outputProfile,
                                                      uint32_t intent, const uint8_t *pre0, const uint8_t *pre1,
                                                      const uint8_t *pre2, const uint8_t *post0, const uint8_t *post1,
                                                      const uint8_t *post2, uint16_t *rResult);

/**
 * @brief Sets the number of copies of the next page.
 *
 * Goes back to 1 after every zylusb_endpage().
 *
 * @param copies Copies (16-bit value), 1 to 999.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): out of range; the count is unchanged.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer traffic.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_copies(uint32_t copies, uint16_t *rResult);

/**
 * @brief Asks the selected printer whether it can take a page.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the code is ZYLUSB_SUCCESS, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0): ready (also in the printer states 2200 to 2212 of a
 *   normal status reply, which do not prevent printing).
 * - ZYLUSB_BUSY (2100): both job slots hold a job, or the printer is busy.
 * - A printer state (2101 to 2107, 2200 to 2212 from an error reply, 2305,
 *   2306, 2307, 2309, 2500, 2504).
 * - ZYLUSB_USB_ERROR (2600): the exchange failed or the reply is malformed.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus one
 * exchange.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_status(uint16_t *rResult);

/**
 * @brief Asks several printers for their status.
 *
 * For each id, in order, selects that printer on the calling thread's object
 * and stores what zylusb_status() reports for it (ZYLUSB_NOT_RECOGNIZED,
 * 2000, for an id with no listed printer). Afterwards the previous selection
 * is restored when there was one; with none, the last printer asked stays
 * selected.
 *
 * @param[in] ids Printer ids, ended by 0xFF or after ::ZYLUSB_MAX_PRINTERS
 *                entries.
 * @param[out] results One result code per id before the end mark (at most
 *                     ::ZYLUSB_MAX_PRINTERS). Without a slot every one of
 *                     them is ZYLUSB_NO_THREAD_SLOT (1501).
 * @return 1 when at least one printer reported ZYLUSB_SUCCESS; 0 otherwise,
 *         also when `ids` or `results` is null or the list is empty.
 *
 * @par Blocking
 * Holds the global lock. Per listed printer: at most 500 ms for its mutex
 * plus one exchange.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_statusAll(const uint8_t *ids, uint16_t *results);

/**
 * @brief Starts a page on the selected printer.
 *
 * Takes the printer's mutex and keeps it until zylusb_endpage(), so that no
 * other thread or process talks to the printer during the page. Checks
 * copies and format, asks the printer for its status, checks the image size
 * against the selected paper entry (::PINFTAG_PAPER) and finds its print
 * format, picks a job number from the printer's two job slots (one above the
 * higher, or past 255 the smallest number neither slot holds), makes sure a
 * job slot is free and sends the Print Command. A page still open on this
 * object is ended first. Chooses the image stages of the page from the
 * correction tables, sharpening and colour matching then set.
 *
 * @param[out] pageID Receives 0, then the page id (printer id * 256 + job
 *                    number) once the job number is chosen, also when the
 *                    start fails later; may be null.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the page is open, else 0 (the mutex is then released).
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): copies or format out of range, no paper
 *   selected, the image size differs from the selected paper entry, or no
 *   print format fits.
 * - ZYLUSB_BUSY (2100): both job slots hold a job.
 * - A printer state, from the status query or the Print Command.
 * - ZYLUSB_USB_ERROR (2600): the job slots cannot be read, or an exchange
 *   failed.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus five
 * exchanges.
 * @par Threads
 * A thread with a slot. The same thread writes and ends the page.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_startpage(uint16_t *pageID, uint16_t *rResult);

/**
 * @brief Ends the page and releases the printer.
 *
 * A page that received all its bytes is ended without printer traffic. A
 * page that did not is completed with white lines up to the page total
 * (print width x print height x 3 bytes), so that the printer's data phase
 * ends where it expects and its next command is read as one; the call then
 * fails, since the page was incomplete. Either way it then sets copies back
 * to 1 and releases the printer's mutex taken by zylusb_startpage(). Without
 * an open page it succeeds and does nothing else.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the page was complete (or none was open); 0 when it had to
 *         be completed with white lines, and 0 with ZYLUSB_NO_THREAD_SLOT.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): the page was incomplete; the white lines
 *   were sent.
 * - ZYLUSB_USB_ERROR (2600): the page was incomplete and the white lines
 *   could not be sent (the printer is gone).
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock. A complete page causes no printer traffic. The white lines of an
 * incomplete page are direct transfers without a time limit while the
 * printer stays connected; a printer that is gone ends them at once with
 * ZYLUSB_USB_ERROR (2600).
 * @par Threads
 * The thread that started the page.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_endpage(uint16_t *rResult);

/**
 * @brief Writes image data of the open page.
 *
 * A size that is a whole number of image lines (width * 3 bytes of the
 * declared format) runs through the image pipeline (correction tables,
 * sharpening, colour matching) and goes to the printer in blocks of 4096
 * bytes. A size that is not a whole number of lines bypasses the pipeline
 * and goes to the printer as it is. Write the image top line first, in one
 * or more calls. In the two-image mode (cut mode 2) the library collects
 * both images of 1240 lines and sends the page when the second one is
 * complete.
 *
 * The page takes no more than its total, print width x print height x 3
 * bytes as the printer receives them (each image line is placed on one
 * print line of the paper). A call whose bytes would go past that total is
 * refused whole with ZYLUSB_PARAMETER_ERROR (1006) and nothing of it is
 * sent: the printer would read such bytes as commands after its data phase.
 *
 * @param[in] data Image bytes; null writes nothing and succeeds.
 * @param[in,out] size In: the bytes offered; 0 or null writes nothing and
 *                     succeeds. Out: the bytes taken (all of them on
 *                     success), 0 after a failure.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure. After a failure the page is lost: end
 *         it with zylusb_endpage() (and cancel it with zylusb_cancelCopies()).
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): no page is open, the bytes would go past
 *   the page total (nothing is sent), or two-image data does not fit its
 *   buffer (or it was not allocated: paper selected after
 *   zylusb_imageformat()).
 * - ZYLUSB_NOT_RECOGNIZED (2000): no printer is selected (it was unplugged).
 * - After a failed transfer: whatever zylusb_status() then reports, which
 *   can be ZYLUSB_SUCCESS (0) although the call failed.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. The blocks are direct transfers without a time
 * limit while the printer stays connected; a printer that is gone
 * (unplugged, its socket closed) ends them at once with ZYLUSB_USB_ERROR
 * (2600). After a failure, at most 500 ms for the mutex plus one exchange.
 * @par Threads
 * The thread that started the page.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_write(const uint8_t *data, uint32_t *size, uint16_t *rResult);

/**
 * @brief Sets printer information.
 *
 * Settable tags: ::PINFTAG_PAPER (asks the printer for its status and its
 * current paper list; the entry must be one the list offers),
 * ::PINFTAG_PRINTMODE (stored, sent with every page), ::PINFTAG_UNIQUESTR
 * (written into the printer; the listings keep the label they read until
 * the library is closed and opened again), ::PINFTAG_OPBUTTON (sent to the
 * printer). A failed ::PINFTAG_PAPER setting after the status query leaves
 * no paper selected.
 *
 * @param tagNumber The tag (16-bit value).
 * @param[in] data ::PINFTAG_PAPER: a 10-byte paper entry from the
 *                 ::PINFTAG_PAPER list; ::PINFTAG_PRINTMODE: a uint16_t of
 *                 1, 2 or 3; ::PINFTAG_UNIQUESTR: the label's bytes;
 *                 ::PINFTAG_OPBUTTON: a uint16_t of 0 or 1.
 * @param[in] rLen The length of `data`, read and never changed:
 *                 ::PINFTAG_PAPER at least 10; ::PINFTAG_UNIQUESTR 1 to 23;
 *                 not read for the other tags.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): a tag that cannot be set (::PINFTAG_EEPDATA
 *   included), a value or length out of range, or null data.
 * - ZYLUSB_PAPER_NOT_AVAILABLE (2301): the printer's current paper list does
 *   not offer the entry, or cannot be read.
 * - A printer state or ZYLUSB_USB_ERROR (2600), from the status query or the
 *   command.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex, plus three
 * exchanges for ::PINFTAG_PAPER, one for ::PINFTAG_UNIQUESTR and
 * ::PINFTAG_OPBUTTON, none for ::PINFTAG_PRINTMODE.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setPrinterInfo(uint32_t tagNumber, const void *data, uint32_t *rLen,
                                                         uint16_t *rResult);

/**
 * @brief Reads three correction tables from a file.
 *
 * The file is binary: bytes 0-255 are the first table, 256-511 the second,
 * 512-767 the third; anything after byte 767 is ignored. Tables read before
 * a failure keep what was read.
 *
 * @param[in] fileName Path of a regular file.
 * @param[out] table0 256 bytes.
 * @param[out] table1 256 bytes.
 * @param[out] table2 256 bytes.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_CANNOT_ACCESS_PROFILE (1005): no file name, the file cannot be
 *   opened or is no regular file (a FIFO, a device or a directory is refused
 *   without blocking), or it is shorter than 768 bytes.
 * - ZYLUSB_PARAMETER_ERROR (1006): a table pointer is null.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer traffic; reads the file.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getGamma(const char *fileName, uint8_t *table0, uint8_t *table1,
                                                   uint8_t *table2, uint16_t *rResult);

/**
 * @brief Reads the nine sharpening coefficients from a text file.
 *
 * The file is text holding at least nine decimal integers, k0 to k8 in
 * order, each optionally preceded by one sign. Any byte that is neither a
 * digit nor '+' nor '-' separates numbers, so "12,-5;+7" gives 12, -5, 7
 * and "4x5" gives 4, 5. A run of digits and signs is one number, converted
 * up to its first character that is not a digit after the leading sign:
 * "3-4" gives 3 and a sign alone gives 0. A 0xFF byte counts as the end of
 * the file where a number is looked for (inside a number it only ends that
 * number). The text after the ninth number is ignored. Pass the result to
 * zylusb_setmtf().
 *
 * Values are stored as they are read. When the file has fewer than nine
 * numbers the call fails: the values before the missing one keep what was
 * read, the missing one is set to 0, the rest are left as they were. A
 * number outside the signed 32-bit range (-2147483648 to 2147483647) or a
 * run of digits and signs longer than 255 characters fails the same way, as
 * if that number were missing.
 *
 * @param[in] fileName Path of a regular file; null gives the identity
 *                     kernel (0, 0, 0, 0, 100, 0, 0, 0, 0) without reading
 *                     a file.
 * @param[out] coefficients Nine values, k0 to k8 (on failure, see above).
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_CANNOT_ACCESS_PROFILE (1005): the file cannot be opened or is no
 *   regular file (a FIFO, a device or a directory is refused without
 *   blocking), or it holds fewer than nine sound numbers (see above).
 * - ZYLUSB_PARAMETER_ERROR (1006): `coefficients` is null.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer traffic; reads the file.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult);

/**
 * @brief Cancels the remaining copies of a page, or every job.
 *
 * Reads the printer's job slots and sends the Cancel Print Job Command for
 * the job of that page (or, for 0xFFFF, for the job of slot 1 and then of
 * slot 2, stopping at the first failure). A job in neither slot is already
 * done: nothing is sent and the call succeeds.
 *
 * @param pageID Page id from zylusb_startpage() (16-bit value) of the
 *               selected printer, or 0xFFFF for all jobs.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_BUSY (2100): the page id names another printer.
 * - ZYLUSB_USB_ERROR (2600): the job slots cannot be read, or an exchange
 *   failed.
 * - A printer state, from the printer's answer to the cancel.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus four
 * exchanges.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_cancelCopies(uint32_t pageID, uint16_t *rResult);

/**
 * @brief Writes a tone curve into the printer, or restores the default ones.
 *
 * @param type Tone curve (8-bit value): 1 or 2 writes that curve; 0 resets
 *             both to the printer's defaults.
 * @param[in] data Types 1 and 2: the 1536 bytes of the curve in the
 *                 printer's own representation, sent unchanged. Not read for
 *                 type 0.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): another type, or null data.
 * - ZYLUSB_USB_ERROR (2600): an exchange or the data write failed, or the
 *   printer refused.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus one
 * exchange; the curve's 1536 bytes are a direct transfer without a time
 * limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setPrinterToneCurve(uint32_t type, const uint8_t *data, uint16_t *rResult);

/**
 * @brief Reads a tone curve from the printer.
 *
 * @param type Tone curve (8-bit value): 1 or 2.
 * @param[out] values Receives the curve's bytes as the printer sends them:
 *                    the count it announces, at most 1536 (a curve written
 *                    with zylusb_setPrinterToneCurve() is 1536). Must hold
 *                    1536 bytes; undefined after a failure.
 * @param[out] value One byte of the printer's status reply that belongs to
 *                   the tone curves, unchanged; may be null.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): another type, or null `values`.
 * - ZYLUSB_USB_ERROR (2600): an exchange or a block read failed, the
 *   printer announced more than 1536 bytes, or a block was malformed.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus two
 * exchanges; the curve's blocks are direct transfers without a time limit
 * while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getPrinterToneCurve(uint32_t type, uint8_t *values, uint8_t *value,
                                                              uint16_t *rResult);

/**
 * @brief Flashes the selected printer's LED.
 *
 * Checks first that the printer answers a status query; a busy printer or a
 * printer error does not stop the command.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_USB_ERROR (2600): the printer is not recognised or does not
 *   answer, or the command failed or was refused.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus two
 * exchanges.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_blinkLED(uint16_t *rResult);

/**
 * @brief Resets the selected printer.
 *
 * Checks first that the printer answers a status query (a busy printer or a
 * printer error does not stop the reset), then sends the Reset Command
 * with the printer reset (3).
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_USB_ERROR (2600): the printer is not recognised or does not
 *   answer, or the command failed or was refused.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the global lock. At most 500 ms for the printer's mutex plus two
 * exchanges.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetPrinter(uint16_t *rResult);

/**
 * @brief Reports how many slots are held and how many are in use.
 *
 * @param[out] rCount Number of threads that hold a slot; may be null.
 * @param[out] rMaxCount The slot count (1 to 100); may be null.
 * @return 1, always.
 *
 * @par Blocking
 * Holds the global lock; nothing else.
 * @par Threads
 * Any thread, at any time.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_AttachThreadCount(uint16_t *rCount, uint16_t *rMaxCount);

/**
 * @brief Sends raw command bytes to the selected printer and returns its answer.
 *
 * The bytes become the parameters of the Universal Command (the library adds
 * the 4-byte header). The answer's header is checked and decoded; its
 * payload is returned. Neither the global lock nor the printer's mutex is
 * held, so the exchange may interleave with other threads' and processes'
 * traffic to the same printer.
 *
 * @param[in] command The bytes to send.
 * @param length Number of bytes (8-bit value), 1 to 247; 300 sends the first
 *               44 bytes.
 * @param[out] response Receives the answer's payload, at most 250 bytes
 *                      (give it 255); may be null.
 * @param[out] responseLength Receives the low 8 bits of the payload length;
 *                            may be null.
 * @param[out] rResult Result code; may be null.
 * @return 1 when an answer was delivered, else 0. An answer longer than its
 *         declared payload is delivered with 1 and ZYLUSB_USB_ERROR.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): a length of 0 or above 247, or null
 *   `command`; nothing is sent.
 * - ZYLUSB_USB_ERROR (2600): a transfer failed or the answer is malformed.
 * - A printer state or 2601 to 2605 (passed on), from an error reply.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call. The command is a worker write (at most 60 s
 * in libR7310usb.so, 10 s in libR7310Mainte.so); the answer is a direct
 * transfer without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_universal_command(const uint8_t *command, uint32_t length, uint8_t *response,
                                                            uint8_t *responseLength, uint16_t *rResult);

/** @} */

/* Further exports of libR7310Mainte.so. */
/** @name Maintenance exports
 *  libR7310Mainte.so only. */
/** @{ */

/**
 * @brief Opens the library for a firmware download.
 *
 * zylusb_open() for service work: the colour library is not loaded (so its
 * absence cannot fail the open, and the colour library of every object stays
 * unloaded until the next zylusb_open()), the first listing takes printers
 * without asking for their labels, and each object gets its download and
 * MOT reader parts.
 *
 * @param downloadParam Kept, without effect; pass -1.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_MEMORY_FULL (1000), ZYLUSB_CANNOT_LOAD_DEVICE_LIBRARY (1002),
 *   ZYLUSB_CANNOT_OPEN_PORT (1004): as zylusb_open(); never 1003, and never
 *   2600, since no printer is asked.
 * - ZYLUSB_NO_THREAD_SLOT (1501): every slot is taken.
 *
 * @par Blocking
 * Holds the global lock. The first listing of the process waits without a
 * time limit for the named mutex of each printer that another process holds;
 * no exchange.
 * @par Threads
 * Any thread; every thread that uses the library calls it (or zylusb_open())
 * once and ends with zylusb_close().
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_openDownload(int32_t downloadParam, uint16_t *rResult);

/**
 * @brief Announces one firmware transfer to the selected printer.
 *
 * Sends the command that announces the data and waits for the printer's
 * acknowledgement, then pauses 300 ms. Once the printer check passed, sets
 * the count of bytes sent by zylusb_continue() to 0, also when the command
 * fails. The library does not look at the data.
 *
 * @param kind What follows (8-bit value): 0 the DSP program, 1 the main
 *             program, 2 the table set, 3 and 4 the tone curves (Update
 *             Command), 6 the USB controller's program (USB firmware download
 *             command, which carries only the low 16 bits of `startOffset`
 *             and `length`). 5 and 7 to 255 are refused.
 * @param startOffset Start offset of the data in the target.
 * @param length Bytes that will follow.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_NOT_RECOGNIZED (2000): no printer selected, or it is not one of
 *   the kit's make.
 * - ZYLUSB_PARAMETER_ERROR (1006): another kind; nothing is sent.
 * - ZYLUSB_DOWNLOAD_START_FAILED (3200): the command failed or the printer
 *   refused it (its own code is not passed on).
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most
 * 40 s), then 300 ms.
 * @par Threads
 * A thread with a slot; the whole transfer (start, continue, end) from one
 * thread.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length,
                                                      uint16_t *rResult);

/**
 * @brief Ends a firmware transfer.
 *
 * Checks the printer again; nothing is sent. The printer rewrites its flash
 * on its own afterwards; the library offers no way to follow that.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_NOT_RECOGNIZED (2000): no printer selected, or it is not one of
 *   the kit's make.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Does not block.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_endDlMode(uint16_t *rResult);

/**
 * @brief Sends the data of a firmware transfer.
 *
 * Sends `*rSize` bytes starting at `data` + the bytes already sent since
 * zylusb_startDlMode(), in pieces of at most 4096 bytes. No acknowledgement
 * is read, and the total is not compared with the announced length. After a
 * failed piece, the next call with the same `data` resumes after the pieces
 * that went out.
 *
 * @param[in] data The start of the whole data of the transfer (the same
 *                 pointer in every call).
 * @param[in,out] rSize Required. In: the bytes to send now. Out: the bytes
 *                      this call sent.
 * @param[out] rResult Result code; may be null.
 * @return 1 on success (also for 0 bytes), 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_NOT_RECOGNIZED (2000): no printer selected, or it is not one of
 *   the kit's make.
 * - ZYLUSB_PARAMETER_ERROR (1006): `rSize` is null, or `data` is null with
 *   bytes to send.
 * - ZYLUSB_USB_ERROR (2600): a piece could not be written.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer mutex. The pieces are direct transfers without a time
 * limit while the printer stays connected; a printer that is gone ends them
 * at once with ZYLUSB_USB_ERROR (2600).
 * @par Threads
 * A thread with a slot; the thread of zylusb_startDlMode().
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_continue(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);

/**
 * @brief Reads a MOT (Motorola S-record) file into a memory image.
 *
 * Reads the file twice: a scan that checks every record and finds the
 * lowest and highest address written by the data records (S1, S2, S3), and a
 * build of the image that covers exactly that range; bytes no record writes
 * are 0xFF, later records overwrite earlier ones. Header (S0) and
 * termination records (S7, S8, S9) are checked and skipped, S5 is skipped,
 * text outside records is ignored.
 *
 * @param[in] fileName Path of a regular file.
 * @param[out] rSize Bytes of the image (end address - start address + 1);
 *                   0 on failure. May be null.
 * @param[out] rSum Sum of all image bytes, fill bytes included, modulo 2^32;
 *                  0 on failure. May be null.
 * @param[out] rStartAddress Address of the image's first byte; written only
 *                           on success. May be null.
 * @param[out] rEndAddress Address of its last byte; written only on success.
 *                         May be null.
 * @param[out] rResult Result code; may be null.
 * @return The image, owned by the caller until zylusb_disposMotFile()
 *         (@ref zylusb_ownership), or null on failure (nothing stays
 *         allocated).
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_CANNOT_ACCESS_PROFILE (1005): no file name, the file cannot be
 *   opened or read or is no regular file (a FIFO, a device or a directory
 *   is refused without blocking), or it ends inside a record.
 * - ZYLUSB_MOT_SYNTAX (3001): a character after "S" that is no digit, a
 *   character that is no hex digit inside a record (count, address, data or
 *   checksum), a record of type 4 or 6, a count too small for its type, a
 *   termination record with a wrong count.
 * - ZYLUSB_MOT_CHECKSUM (3002): a record's checksum does not match.
 * - ZYLUSB_MOT_ADDRESS_RANGE (3003): the file has no data byte.
 * - ZYLUSB_MEMORY_FULL (1000): the image or the read buffer cannot be
 *   allocated, or the image would exceed 256 MiB.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer traffic; reads the file.
 * @par Threads
 * A thread with a slot; two threads sharing one object must not read at the
 * same time.
 */
ZYLUSB_API uint8_t *ZYLUSB_CALL zylusb_newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum,
                                                  uint32_t *rStartAddress, uint32_t *rEndAddress, uint16_t *rResult);

/**
 * @brief Releases a MOT image of zylusb_newMotFile().
 *
 * @param[in] image A pointer zylusb_newMotFile() returned, not yet released;
 *                  null is ignored.
 *
 * @par Blocking
 * Does not block.
 * @par Threads
 * Any thread, whichever thread read the image; the calling thread needs no
 * slot of its own (the image belongs to the caller, not to an object).
 */
ZYLUSB_API void ZYLUSB_CALL zylusb_disposMotFile(uint8_t *image);

/**
 * @brief Starts a self-diagnosis of the selected printer.
 *
 * Checks the arguments (compared as 8-bit values) and sends the
 * Self-diagnosis execution Command. Allowed: number 1 (arguments not checked,
 * sent as 0); 2 (first 1-7); 3 (first 1-2, second 1-5); 4 (first 1-3, second
 * 1-3); 5 (first 1-3, second 1-2); 6 (first 1-7); 7 (first 1-13). An
 * argument not named is not checked. Results: zylusb_getDiagnostic().
 *
 * @param number Diagnosis number (8-bit value), 1 to 7.
 * @param firstArg First argument (8-bit value).
 * @param secondArg Second argument (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the printer acknowledged, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): not allowed; nothing is sent.
 * - A printer state, or ZYLUSB_USB_ERROR (2600) when the exchange failed
 *   (also when no printer is selected).
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_executiveDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg,
                                                              uint16_t *rResult);

/**
 * @brief Reads the results of the self-diagnosis.
 *
 * @param[out] data Receives up to 40 result bytes; null asks only for the
 *                  size (`*rLen` = 40, code 0, return 0).
 * @param[in,out] rLen In: the capacity of `data`. Out: the bytes delivered,
 *                     at most 40. When null, 40 bytes are delivered.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the results were delivered, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_SELF_DIAGNOSIS_RUNNING (8000): the printer is still running the
 *   diagnosis; the results so far are delivered, the return is 0.
 * - A printer state or 2601 to 2605 (passed on), or ZYLUSB_USB_ERROR (2600);
 *   `data` is then not touched.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult);

/**
 * @brief Clears the printer's error log.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the printer acknowledged, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - A printer state, or ZYLUSB_USB_ERROR (2600) when the exchange failed.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetErrHistory(uint16_t *rResult);

/**
 * @brief Sends a complete command packet as given and reads one answer.
 *
 * The caller builds the whole packet, header included. The bytes are
 * written as they are (and logged as a sent command), then one transfer is
 * read back undecoded. Neither the global lock nor the printer's mutex is
 * taken.
 *
 * @param[in] data The packet.
 * @param size Bytes in `data`.
 * @param[out] answer Receives the transfer read; must hold 512 bytes.
 * @param[out] rLen Receives the bytes read; may be null.
 * @param[out] rResult Result code; may be null.
 * @return 1 when both transfers succeeded, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): `answer` is null, or `data` is null with
 *   a size.
 * - ZYLUSB_USB_ERROR (2600): the write (a size of 0 included) or the read
 *   failed.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Direct transfers without a time limit while the printer stays connected:
 * a printer that does not answer blocks the call.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_SendCommand(const uint8_t *data, uint32_t size, uint8_t *answer,
                                                      uint32_t *rLen, uint16_t *rResult);

/**
 * @brief Sends raw data to the selected printer.
 *
 * Writes the bytes as they are, in pieces of at most 4096 bytes, and reads
 * nothing back.
 *
 * @param[in] data The bytes.
 * @param[in] rSize Required: the number of bytes; not changed.
 * @param[out] rResult Result code; may be null. Not changed when `*rSize`
 *                     is 0 (the call then returns 0 and sends nothing).
 * @return 1 when every piece was written, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): `rSize` is null, or `data` is null with
 *   bytes to send.
 * - ZYLUSB_USB_ERROR (2600): a piece could not be written.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No lock, no printer mutex. Direct transfers without a time limit while the
 * printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_SendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);

/**
 * @brief Writes an EEPROM item.
 *
 * Sends the Maintenance Permission Command for the item (its outcome is not
 * used), then the Set EEPROM Maintenance Command with the item's address,
 * the item's size as declared length and the caller's bytes. Pass exactly
 * the item's size: the packet is sent as built, and the printer's answer
 * decides.
 *
 * @param index EEPROM item index (8-bit value), 0 to 75.
 * @param[in] data The item's new bytes.
 * @param size Bytes in `data` (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the printer acknowledged the write, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): an unknown item index, or null `data`
 *   with a size; nothing is sent.
 * - A printer state, or ZYLUSB_USB_ERROR (2600) when the exchange failed.
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. Two exchanges (at most
 * 80 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_setEeprom(uint32_t index, const uint8_t *data, uint32_t size,
                                                    uint16_t *rResult);

/**
 * @brief Reads an EEPROM item.
 *
 * @param index EEPROM item index (8-bit value), 0 to 75.
 * @param[out] data 260 bytes, all overwritten once the command was sent: the
 *                  item's bytes first, zero where nothing arrived (also when
 *                  the read failed).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the item was read, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): an unknown item index or null `data`;
 *   nothing is sent.
 * - A printer state or 2601 to 2605 (passed on), or ZYLUSB_USB_ERROR (2600).
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult);

/**
 * @brief Lists the attached printers and returns their serial numbers.
 *
 * Fills `serials` with 0xFF, runs the listing of zylusb_listupPrinter() and
 * copies the serial number of the k-th listed printer into entry k: the
 * first 8 characters of its USB serial string (letters and digits only),
 * zero-padded.
 *
 * @param[out] serials ::ZYLUSB_MAX_PRINTERS entries of ::ZYLUSB_SERIAL_SIZE
 *                     bytes (1024 bytes). When null, nothing is listed.
 * @return The number of serial numbers written; 0 when no printer was
 *         listed, the listing failed, 128 printers were listed, the library
 *         is not open or `serials` is null.
 *
 * @par Blocking
 * As zylusb_listupPrinter().
 * @par Threads
 * Any thread (as zylusb_listupPrinter()).
 */
ZYLUSB_API uint16_t ZYLUSB_CALL zylusb_listupPrinterSN(uint8_t serials[ZYLUSB_MAX_PRINTERS * ZYLUSB_SERIAL_SIZE]);

/**
 * @brief Selects a printer by its serial number.
 *
 * Selects the listed printer with the lowest id whose serial number equals
 * all 8 bytes. The print mode is not touched. Eight 0xFF bytes name the
 * current printer: its serial number is taken over and the selection stays.
 * A serial number that matches no listed printer still returns 1, with
 * ZYLUSB_PRINTER_NOT_FOUND (1008), and leaves the selection unchanged: check
 * the code, not only the return value. A printer that the device-access
 * library reports gone is never selected, even while it is still listed:
 * when the first match is gone the call also returns 1 with 1008.
 *
 * @param serialBytes0to3 Bytes 0 to 3 of the serial number, byte 0 in the
 *                        low 8 bits.
 * @param serialBytes4to7 Bytes 4 to 7, byte 4 in the low 8 bits.
 * @param[out] rResult Result code; may be null.
 * @return 1 (also when nothing matched: see the result code), or 0 with
 *         ZYLUSB_NO_THREAD_SLOT.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0): selected (or the current printer is attached).
 * - ZYLUSB_PRINTER_NOT_FOUND (1008), returned with 1: no listed printer has
 *   that serial number, or the first one that has it is gone (or, for eight
 *   0xFF bytes, no printer is selected or it is gone); the selection is
 *   unchanged.
 * - ZYLUSB_NO_THREAD_SLOT (1501): no free slot, or the slot has no object.
 *
 * @par Blocking
 * Holds the global lock; no printer traffic.
 * @par Threads
 * Any thread; gives the calling thread a free slot if it has none.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_selectPrinterSN(uint32_t serialBytes0to3, uint32_t serialBytes4to7,
                                                          uint16_t *rResult);

/**
 * @brief Collects the selected printer's debug log.
 *
 * Sends no command: reads the blocks the printer sends on its answer pipe
 * (each a length byte and text) until a block ends with a zero byte or is
 * empty. The text is not terminated by the library and its length is not
 * reported; the printer's own final zero byte ends it. A block whose length
 * byte disagrees with its size is still used, with ZYLUSB_USB_ERROR.
 *
 * @param[out] data Receives the first 255 bytes of the text (give it 255
 *                  bytes); may be null.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the last block was read, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_USB_ERROR (2600): a read failed, or a block was malformed.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * Holds the printer's mutex (at most 500 ms to get it), no global lock. The
 * reads are direct transfers without a time limit: a connected printer that
 * sends no log blocks the call; a printer that is gone (unplugged, its
 * socket closed) ends it at once with ZYLUSB_USB_ERROR (2600).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_DebugLog(uint8_t *data, uint16_t *rResult);

/**
 * @brief Resets the selected printer with a reset value of the caller's.
 *
 * zylusb_resetPrinter() with the Reset Command's value given: 3 resets the
 * printer, 4 restores the default tone curves; other values are sent
 * unchecked.
 *
 * @param type The reset value (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 on success, 0 on failure.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_USB_ERROR (2600): the printer is not recognised or does not
 *   answer, or the command failed or was refused.
 * - The mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call. At most 500 ms for the printer's mutex plus
 * two exchanges (at most 80 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_resetPrinter2(uint32_t type, uint16_t *rResult);

/**
 * @brief Sends a self-diagnosis command as given and returns the answer's data.
 *
 * Like zylusb_executiveDiagnostic() without any argument check; the answer's
 * payload is returned instead of being read as an acknowledgement.
 *
 * @param number Diagnosis number (8-bit value).
 * @param firstArg First argument (8-bit value).
 * @param secondArg Second argument (8-bit value).
 * @param[out] data Receives the answer's payload, at most 250 bytes.
 * @param[out] rResult Result code; may be null.
 * @return 1 when an answer was delivered, else 0.
 *
 * @par Result codes
 * - ZYLUSB_SUCCESS (0).
 * - ZYLUSB_PARAMETER_ERROR (1006): `data` is null; nothing is sent.
 * - A printer state or 2601 to 2605 (passed on), or ZYLUSB_USB_ERROR (2600).
 * - ZYLUSB_NO_THREAD_SLOT (1501).
 *
 * @par Blocking
 * No global lock for the call, no printer mutex. One exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_command_diagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg,
                                                             uint8_t *data, uint16_t *rResult);

/* The command tests: each puts one command on the wire with the caller's
   arguments and reads one transfer back without decoding or returning it
   (the diagnostic log records both). All but test 9 hold the selected
   printer's mutex during the exchange. */

/**
 * @brief Command test 1: sends the Flash LED Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest1(uint16_t *rResult);

/**
 * @brief Command test 2: sends the Cancel Print Job Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param jobNumber The job number to cancel (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest2(uint32_t jobNumber, uint16_t *rResult);

/**
 * @brief Command test 3: sends the Reset Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param resetValue What to reset (8-bit value; 3 the printer, 4 the tone
 *                   curves), sent unchecked.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest3(uint32_t resetValue, uint16_t *rResult);

/**
 * @brief Command test 4: sends the Read Tone Curve Command.
 *
 * Reads one transfer back (the size reply), undecoded and not returned; the
 * tone-curve blocks the printer sends after it are not read.
 *
 * @param toneCurveType The tone curve (8-bit value), sent unchecked.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest4(uint32_t toneCurveType, uint16_t *rResult);

/**
 * @brief Command test 5: sends the Operation Button Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param value The button lock value (8-bit value), sent unchecked.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest5(uint32_t value, uint16_t *rResult);

/**
 * @brief Command test 6: sends the Get Status Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest6(uint16_t *rResult);

/**
 * @brief Command test 7: sends the Get Media Information Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest7(uint16_t *rResult);

/**
 * @brief Command test 8: sends the Get Model Name Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest8(uint16_t *rResult);

/**
 * @brief Command test 9: sends the Self-diagnosis execution Command unchecked.
 *
 * Unlike the other tests it does not take the printer's mutex. Reads one
 * transfer back, undecoded and not returned.
 *
 * @param number Diagnosis number (8-bit value).
 * @param firstArg First argument (8-bit value).
 * @param secondArg Second argument (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer (also
 * when no printer is selected); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * A worker write (at most 10 s), then a direct read without a time limit
 * while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest9(uint32_t number, uint32_t firstArg, uint32_t secondArg,
                                                       uint16_t *rResult);

/**
 * @brief Command test 10: sends the Batch Self-diagnosis Result acquisition Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest10(uint16_t *rResult);

/**
 * @brief Command test 11: sends the Get Firmware Information Command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param component Firmware component number (8-bit value), counted from 1.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest11(uint32_t component, uint16_t *rResult);

/**
 * @brief Command test 12: sends the Get EEPROM Maintenance Command by address.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param address EEPROM address (8-bit value).
 * @param size Bytes to read (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest12(uint32_t address, uint32_t size, uint16_t *rResult);

/**
 * @brief Command test 13: sends the Set EEPROM Maintenance Command by address.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param address EEPROM address (8-bit value).
 * @param size Bytes to write, n (8-bit value).
 * @param[in] data The n bytes; may be null only when n is 0.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_PARAMETER_ERROR (1006) for null `data` with a
 * size; ZYLUSB_USB_ERROR (2600) for a failed transfer; the mutex codes
 * (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest13(uint32_t address, uint32_t size, const uint8_t *data,
                                                        uint16_t *rResult);

/**
 * @brief Command test 14: sends the USB firmware download command.
 *
 * Only the command: no data follows. Reads one transfer back, undecoded and
 * not returned.
 *
 * @param subCommand Sub-command (8-bit value).
 * @param startOffset Start offset (16-bit value).
 * @param length Length of the data (16-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest14(uint32_t subCommand, uint32_t startOffset, uint32_t length,
                                                        uint16_t *rResult);

/**
 * @brief Command test 15: sends the Maintenance Permission Command for an EEPROM item.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param itemIndex EEPROM item index (8-bit value), 0 to 75.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_PARAMETER_ERROR (1006) for an unknown item
 * index (nothing is sent); ZYLUSB_USB_ERROR (2600) for a failed transfer;
 * the mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest15(uint32_t itemIndex, uint16_t *rResult);

/**
 * @brief Command test 16: sends a Print Command with every field given.
 *
 * Written directly rather than through a worker; no page data follows.
 * Reads one transfer back, undecoded and not returned.
 *
 * @param pageID Page id (16-bit value); its low 8 bits (the job number) are
 *               sent.
 * @param copies Copies (16-bit value).
 * @param printWidth Print width in pixels (16-bit value).
 * @param printLength Print height in lines (16-bit value).
 * @param mediaCode Media code (8-bit value).
 * @param printSetting Print mode (8-bit value).
 * @param cutMode Cut mode (8-bit value).
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, then a direct write and a direct
 * read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth,
                                                        uint32_t printLength, uint32_t mediaCode, uint32_t printSetting,
                                                        uint32_t cutMode, uint16_t *rResult);

/**
 * @brief Command test 17: sends the Update Command.
 *
 * Only the command: no data follows. Reads one transfer back, undecoded and
 * not returned.
 *
 * @param target Kind of data announced (8-bit value).
 * @param startOffset Start offset of the data.
 * @param length Length of the data.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest17(uint32_t target, uint32_t startOffset, uint32_t length,
                                                        uint16_t *rResult);

/**
 * @brief Command test 18: sends the Get Printer Unique String command.
 *
 * Reads one transfer back, undecoded and not returned.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest18(uint16_t *rResult);

/**
 * @brief Command test 19: sends the Set Printer Unique String command.
 *
 * Writes the label into the printer. Reads one transfer back, undecoded and
 * not returned.
 *
 * @param[in] string The label's bytes.
 * @param length Bytes in `string` (8-bit value), 1 to 23.
 * @param[out] rResult Result code; may be null.
 * @return 1 when the command was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_PARAMETER_ERROR (1006) for a null `string` or
 * a length of 0 or above 23 (nothing is sent); ZYLUSB_USB_ERROR (2600) for a
 * failed transfer; the mutex codes (2000, 1500, 2504);
 * ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex, a worker write (at most 10 s),
 * then a direct read without a time limit while the printer stays connected.
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_CommandTest19(const uint8_t *string, uint32_t length, uint16_t *rResult);

/**
 * @brief Sends a malformed command to see how the printer answers.
 *
 * Sends a 16-byte packet whose length field is not valid and reads one
 * transfer back; the answer is only logged.
 *
 * @param[out] rResult Result code; may be null.
 * @return 1 when the packet was written and a transfer read, else 0.
 *
 * @par Result codes
 * ZYLUSB_SUCCESS (0); ZYLUSB_USB_ERROR (2600) for a failed transfer; the
 * mutex codes (2000, 1500, 2504); ZYLUSB_NO_THREAD_SLOT (1501).
 * @par Blocking
 * At most 500 ms for the printer's mutex plus one exchange (at most 40 s).
 * @par Threads
 * A thread with a slot.
 */
ZYLUSB_API ZYLUSB_BOOL ZYLUSB_CALL zylusb_undefine_command(uint16_t *rResult);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* ZYLUSB_H */
