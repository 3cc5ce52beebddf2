#include "media_form.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "media_table.h"

namespace zylapp {

namespace {

std::mutex gate;
// A printer with no entry has never been reported, and any change to it passes. An entry holding
// an empty name means it is reported with nothing loaded.
std::map<int, std::string> loaded;  // printer id -> loaded media's size name (under gate)
// Per thread, so only the nested call made by setLoadedMedia on this thread skips the check.
thread_local bool ownCall = false;
// Set when this thread's request asked for media that is not loaded; the
// form's message then says what happened.
thread_local std::string refusal;

using SetReady = bool (*)(pappl_printer_t *, int, pappl_media_col_t *);
using LocString = const char *(*)(pappl_client_t *, const char *);

SetReady nextSetReady()
{
    // Resolved once on first use: RTLD_NEXT finds the next definition after this one in lookup
    // order, which is PAPPL's own. A null result makes every forwarded call return false.
    static const SetReady call = reinterpret_cast<SetReady>(dlsym(RTLD_NEXT, "papplPrinterSetReadyMedia"));
    return call;
}

}  // namespace

void rememberLoadedMedia(pappl_printer_t *printer, const char *sizeName)
{
    std::lock_guard<std::mutex> lock(gate);
    // A null name is stored as empty, which counts as "none loaded".
    loaded[papplPrinterGetID(printer)] = sizeName ? sizeName : "";
}

bool setLoadedMedia(pappl_printer_t *printer, int count, pappl_media_col_t *ready)
{
    // Recorded before forwarding, so any later outside request is compared with this media. A
    // count of 0 records nothing loaded.
    rememberLoadedMedia(printer, count > 0 ? ready[0].size_name : "");
    ownCall = true;
    const SetReady call = nextSetReady();
    const bool ok = call && call(printer, count, ready);
    ownCall = false;
    return ok;
}

}  // namespace zylapp

extern "C" bool papplPrinterSetReadyMedia(pappl_printer_t *printer, int count, pappl_media_col_t *ready)
{
    using namespace zylapp;
    // Only outside calls with at least one entry are checked.
    if (!ownCall && printer && count > 0 && ready) {
        std::string current;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(gate);
            auto it = loaded.find(papplPrinterGetID(printer));
            known = it != loaded.end();
            if (known) current = it->second;
        }
        // Only the size name is compared, so a request with the loaded size but another type or
        // borderless setting goes through. Example: 5x7 loaded, request for na_index-4x6_4x6in:
        // refused, and the message names "5x7".
        if (known && current != ready[0].size_name) {
            const MediaKind *kind = findMediaByName(current.c_str());
            const std::string name = kind ? kind->shortName : current;
            refusal = current.empty() ? "Nothing was changed: the loaded media follows the printer, which "
                                        "reports none loaded. Load media in the printer to change it."
                                      : "Nothing was changed: the loaded media follows the printer (" + name +
                                            " is loaded). Load other media in the printer to change it.";
            // The form shows what it passed in: give it back the ready media as it is.
            pappl_pr_driver_data_t data;
            // At most PAPPL_MAX_SOURCE entries are copied back. If the driver data cannot be read,
            // the entries stay as they were passed in.
            if (papplPrinterGetDriverData(printer, &data))
                for (int i = 0; i < count && i < PAPPL_MAX_SOURCE; ++i) ready[i] = data.media_ready[i];
            papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Ready media \"%s\" not set: %s is loaded.",
                            ready[0].size_name, current.empty() ? "no media" : current.c_str());
            return false;
        }
    }
    const SetReady call = nextSetReady();
    return call && call(printer, count, ready);
}

extern "C" const char *papplClientGetLocString(pappl_client_t *client, const char *text)
{
    using namespace zylapp;
    // Only the next "Changes saved." on this thread is replaced. Clearing the refusal makes later
    // lookups normal again.
    if (!refusal.empty() && text && std::strcmp(text, "Changes saved.") == 0) {
        // Thread-local static storage keeps the returned pointer valid after return, until this
        // thread's next replacement.
        static thread_local std::string shown;
        shown = refusal;
        refusal.clear();
        return shown.c_str();
    }
    static const LocString call = reinterpret_cast<LocString>(dlsym(RTLD_NEXT, "papplClientGetLocString"));
    // Without PAPPL's function, the untranslated text is returned.
    return call ? call(client, text) : text;
}
