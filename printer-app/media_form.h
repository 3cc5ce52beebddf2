#pragma once
// The loaded media follows the printer. PAPPL's media form (and
// Set-Printer-Attributes of media-ready) would set the printer's ready
// media to whatever the operator picks, say "Changes saved.", and the next
// look at the printer would put the loaded media back. The program wraps
// PAPPL's papplPrinterSetReadyMedia: a change from anyone but the
// application itself to media other than the loaded one is not made, and
// the media form's "Changes saved." for that request becomes a sentence
// that says so (through papplClientGetLocString, which the form uses for its
// message). Other settings of the loaded media (borderless, type) are kept.

#include <pappl/pappl.h>

namespace zylapp {

// The media the printer reports loaded (size name, empty for none).
void rememberLoadedMedia(pappl_printer_t *printer, const char *sizeName);

// Sets the ready media from what the printer reports (the loaded media).
bool setLoadedMedia(pappl_printer_t *printer, int count, pappl_media_col_t *ready);

}  // namespace zylapp
