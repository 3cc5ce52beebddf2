/*
 * Translates SDK status codes into PAPPL printer-state reasons and job-message sentences through
 * kRows, and PAPPL reasons into operator sentences through kReasonRows. reasonsForStatus and
 * waitingText read the same rows by code, so a code's reason and its sentence stay together. Codes
 * that are not in the table fall back to code ranges in reasonsForStatus and to a busy sentence in
 * waitingText.
 */
#include "status_map.h"

#include "zylusb_result.h"

namespace zylapp {

namespace {

struct StatusRow {
    uint16_t code;
    pappl_preason_t reasons;
    const char *waiting;
};

// Searched by exact code before any range in reasonsForStatus, so a listed code wins over the
// range it may fall in. Several codes share the offline reason.
constexpr StatusRow kRows[] = {
    {ZYLUSB_NO_PAPER, PAPPL_PREASON_MEDIA_EMPTY, "Out of paper: load paper to continue."},
    {ZYLUSB_PAPER_JAM, PAPPL_PREASON_MEDIA_JAM, "Paper jam: clear the jam to continue."},
    {ZYLUSB_COVER_OPEN, PAPPL_PREASON_COVER_OPEN, "Cover open: close the cover to continue."},
    {ZYLUSB_NO_RIBBON, PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "No ink ribbon: replace the ribbon to continue."},
    {ZYLUSB_NOT_RECOGNIZED, PAPPL_PREASON_OFFLINE, "The printer is not attached."},
    {ZYLUSB_USB_ERROR, PAPPL_PREASON_OFFLINE, "The printer does not answer."},
    // A printer that went away: its port is gone, or it is no longer listed.
    {ZYLUSB_CANNOT_OPEN_PORT, PAPPL_PREASON_OFFLINE, "The printer is not attached."},
    {ZYLUSB_PRINTER_NOT_FOUND, PAPPL_PREASON_OFFLINE, "The printer is not attached."},
    {ZYLUSB_SERVICEMAN_CALL, PAPPL_PREASON_OTHER, "The printer needs service."},
    {ZYLUSB_UNDEFINED_ERROR, PAPPL_PREASON_OTHER, "The printer reports an error."},
};

struct ReasonRow {
    pappl_preason_t reason;
    const char *text;
};

// Row order is the order of sentences in reasonsText, so the most urgent reasons come first and
// the low-ribbon and spool notes come last.
constexpr ReasonRow kReasonRows[] = {
    {PAPPL_PREASON_OFFLINE, "The printer is not attached or does not answer."},
    {PAPPL_PREASON_COVER_OPEN, "Cover open: close the cover to continue."},
    {PAPPL_PREASON_MEDIA_JAM, "Paper jam: clear the jam to continue."},
    {PAPPL_PREASON_MEDIA_EMPTY, "Out of paper: load paper to continue."},
    {PAPPL_PREASON_MARKER_SUPPLY_EMPTY, "No prints left on the ink ribbon: replace the ribbon to continue."},
    {PAPPL_PREASON_MEDIA_NEEDED, "A job needs other media: load it to continue."},
    {PAPPL_PREASON_OTHER, "The printer reports an error or needs service."},
    {PAPPL_PREASON_MARKER_SUPPLY_LOW, "The ink ribbon is almost used up."},
    {PAPPL_PREASON_SPOOL_AREA_FULL, "The spool is full: jobs are refused until there is room."},
};

}  // namespace

std::string reasonsText(pappl_preason_t reasons)
{
    std::string out;
    for (const ReasonRow &row : kReasonRows)
        if (reasons & row.reason) {
            // Sentences are joined by a single space. For example, cover open plus ribbon low
            // gives the cover sentence, a space, then the ribbon sentence.
            if (!out.empty()) out += ' ';
            out += row.text;
        }
    return out;
}

pappl_preason_t reasonsForStatus(uint16_t code)
{
    for (const StatusRow &row : kRows)
        if (row.code == code) return row.reasons;
    // Zero, busy, use by another process and the busy-state or printer-state ranges set no reason.
    if (code == 0 || code == ZYLUSB_BUSY || code == ZYLUSB_USED_BY_ANOTHER_PROCESS ||
        (code >= ZYLUSB_BUSY_STATE_FIRST && code <= ZYLUSB_BUSY_STATE_LAST) ||
        (code >= ZYLUSB_PRINTER_STATE_FIRST && code <= ZYLUSB_PRINTER_STATE_LAST))
        return PAPPL_PREASON_NONE;
    // Unlisted codes in the USB error range count as offline, and any other unlisted code counts
    // as other.
    if (code >= ZYLUSB_USB_ERROR_FIRST && code <= ZYLUSB_USB_ERROR_LAST) return PAPPL_PREASON_OFFLINE;
    return PAPPL_PREASON_OTHER;
}

const char *waitingText(uint16_t code)
{
    for (const StatusRow &row : kRows)
        if (row.code == code) return row.waiting;
    // Every code missing from kRows, the busy codes included, reads as busy.
    return "The printer is busy.";
}

}  // namespace zylapp
