#pragma once
// The operator's page of each printer, /<printer>/status, linked from
// PAPPL's printer page and its navigation bar: the state in words, prints
// left (a number beside the bar), the loaded media, the serial number, the
// model, the printer's firmware versions beside the application's version,
// the lifetime print count, and a notice while an identification that asked
// for "display" is shown (one minute). Open to every client that may see
// the printer's status; it reloads itself every few seconds.

#include <string>

#include <pappl/pappl.h>

#include "sdk_printer.h"

namespace zylapp {

// Adds the page (once per printer name) and its link (once per printer;
// `newPrinter`: a printer just made, which may have the address of a
// deleted one).
void addStatusPage(pappl_system_t *system, pappl_printer_t *printer, bool newPrinter = false);

// The printer's latest report, for the page (a page that prints keeps the
// SDK busy: the page then shows the last one).
void rememberReport(pappl_printer_t *printer, const PrinterReport &report);

// Shows the notice of an Identify-Printer request for a minute.
void showIdentifyNotice(pappl_printer_t *printer, const std::string &message);

// The path of the printer's page.
std::string statusPagePath(pappl_printer_t *printer);

}  // namespace zylapp
