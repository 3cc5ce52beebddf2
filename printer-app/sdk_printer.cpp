#include "sdk_printer.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "sdk_thread.h"
#include "zylusb.h"
#include "zylusb_result.h"

namespace zylapp {

namespace {

constexpr size_t kLabelSize = ZYLUSB_LABEL_SIZE;

std::timed_mutex gate;

uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool printable(const uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size && bytes[i]; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    return size > 0 && bytes[0] != 0;
}

// A fixed-size text field: up to its first zero byte, without trailing spaces.
std::string text(const uint8_t *bytes, size_t size)
{
    std::string s;
    for (size_t i = 0; i < size && bytes[i]; ++i)
        s += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '?';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string hex(const uint8_t *bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Guarded by `gate`. While the SDK is kept open, every call runs on
// `sdkThread`, which holds the SDK's one thread slot and so its object: the
// calls need no open of their own (see sdk_thread.h), and the object keeps
// the colour world of the last zylusb_setIcctable. Pages with the same
// profiles keep that world, so the grid the colour library builds for a
// world once it has converted about a page serves the pages after it.
// `worldProfiles` names the world's profiles; empty when none is known to be
// set.
// Never destroyed at exit (threads of PAPPL may still call in); release()
// ends it.
SdkThread *sdkThread = nullptr;
bool keptOpen = false;
std::string worldProfiles;

// Runs `work` on the SDK's thread when there is one, else on the caller's.
template <class Work>
auto onSdkThread(Work &&work)
{
    if (!sdkThread) return work();
    std::optional<decltype(work())> result;
    sdkThread->run([&] { result.emplace(work()); });
    return std::move(*result);
}

// The SDK open for the life of this object. While it is kept open nothing
// is done, unless `fresh` asks for an open anew (on the SDK's thread, which
// keeps it): that probes the devices again and finds printers attached
// since. Otherwise it is opened on the calling thread and closed again.
class ThreadUse {
public:
    explicit ThreadUse(bool fresh = false)
    {
        if (fresh && sdkThread) {
            if (keptOpen) zylusb_close();
            keptOpen = zylusb_open(&m_code) != 0;
            if (!keptOpen) zylusb_close();
            m_opened = keptOpen;
            worldProfiles.clear();
            return;
        }
        if (keptOpen) {
            m_opened = true;
            return;
        }
        m_opened = zylusb_open(&m_code) != 0;
        m_owned = true;
        worldProfiles.clear();
    }
    ~ThreadUse()
    {
        if (m_owned) zylusb_close();
    }
    bool opened() const { return m_opened; }
    uint16_t code() const { return m_code; }

private:
    bool m_opened = false;
    bool m_owned = false;
    uint16_t m_code = 0;
};

std::vector<std::string> listLabels()
{
    static uint8_t labels[ZYLUSB_MAX_PRINTERS * kLabelSize];
    std::memset(labels, 0, sizeof labels);
    const uint16_t count = zylusb_listupPrinterLbl(labels);
    std::vector<std::string> out;
    for (uint16_t k = 0; k < count && k < ZYLUSB_MAX_PRINTERS; ++k) {
        const char *text = reinterpret_cast<const char *>(labels + k * kLabelSize);
        out.emplace_back(text, strnlen(text, kLabelSize));
    }
    return out;
}

bool selectLabel(const std::string &label, uint16_t &code)
{
    if (label.empty() || label.size() > kLabelSize) {
        code = ZYLUSB_PRINTER_NOT_FOUND;
        return false;
    }
    // Listing first: it adds printers attached since the last listing.
    bool present = false;
    for (const std::string &l : listLabels()) present = present || l == label;
    if (!present) {
        code = ZYLUSB_NOT_RECOGNIZED;
        return false;
    }
    uint8_t padded[kLabelSize] = {};
    std::memcpy(padded, label.data(), label.size());
    code = 0;
    return zylusb_selectPrinterLbl(padded, &code) && code == 0;
}

std::vector<PaperEntry> readPapers()
{
    uint8_t list[ZYLUSB_INFO_SIZE_PAPER] = {};
    uint32_t length = sizeof list;
    std::vector<PaperEntry> papers;
    if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length)) return papers;
    const unsigned count = list[0] < 10 ? list[0] : 10;
    for (unsigned k = 0; k < count; ++k) {
        PaperEntry e;
        std::memcpy(e.bytes, list + 1 + 10 * k, 10);
        papers.push_back(e);
    }
    return papers;
}

bool isPrinterState(uint16_t code)
{
    switch (code) {
    case ZYLUSB_USED_BY_ANOTHER_PROCESS:
    case ZYLUSB_NOT_RECOGNIZED:
    case ZYLUSB_BUSY:
    case ZYLUSB_NO_PAPER:
    case ZYLUSB_NO_RIBBON:
    case ZYLUSB_PAPER_JAM:
    case ZYLUSB_COVER_OPEN:
    case ZYLUSB_SERVICEMAN_CALL:
    case ZYLUSB_UNDEFINED_ERROR:
    case ZYLUSB_USB_ERROR:
        return true;
    default:
        return (code >= ZYLUSB_BUSY_STATE_FIRST && code <= ZYLUSB_BUSY_STATE_LAST) ||
               (code >= ZYLUSB_PRINTER_STATE_FIRST && code <= ZYLUSB_PRINTER_STATE_LAST) ||
               (code >= ZYLUSB_USB_ERROR_FIRST && code <= ZYLUSB_USB_ERROR_LAST);
    }
}

std::string describe(const char *step, uint16_t code)
{
    const char *text = zylusb_resultText(code);
    return std::string(step) + " failed: code " + std::to_string(code) + (text ? std::string(" (") + text + ")" : "");
}

// After a page: true once neither job slot holds the job any more.
bool jobTaken(uint16_t pageId)
{
    uint8_t jobs[ZYLUSB_INFO_SIZE_JOBSTATUS] = {};
    uint32_t length = sizeof jobs;
    if (!zylusb_getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &length)) return false;
    const uint8_t job = pageId & 0xFF;
    return !(jobs[0] == job && jobs[10] != 0) && !(jobs[2] == job && jobs[17] != 0);
}

PrinterReport readReport(const std::string &label)
{
    PrinterReport r;
    ThreadUse use;
    uint16_t code = 0;
    if (!use.opened() || !selectLabel(label, code)) return r;
    r.listed = true;
    code = 0;
    zylusb_status(&code);
    r.statusCode = code;
    r.papers = readPapers();
    uint8_t status[ZYLUSB_INFO_SIZE_STATUS] = {};
    uint32_t length = sizeof status;
    if (zylusb_getPrinterInfo(PINFTAG_STATUS, status, &length) && length >= 8) {
        r.hasRemaining = true;
        r.lifetime = le32(status);
        r.remaining = le32(status + 4);
    }
    return r;
}

}  // namespace

bool Sdk::keepOpen(uint16_t &code)
{
    std::lock_guard<std::timed_mutex> lock(gate);
    if (!sdkThread) sdkThread = new SdkThread;
    code = 0;
    keptOpen = onSdkThread([&] { return zylusb_open(&code) != 0; });
    worldProfiles.clear();
    return keptOpen;
}

void Sdk::release()
{
    std::lock_guard<std::timed_mutex> lock(gate);
    onSdkThread([] {
        if (keptOpen) zylusb_close();
        return true;
    });
    keptOpen = false;
    worldProfiles.clear();
    delete sdkThread;
    sdkThread = nullptr;
}

std::vector<std::string> Sdk::labels()
{
    std::lock_guard<std::timed_mutex> lock(gate);
    return onSdkThread([] {
        ThreadUse use;
        return use.opened() ? listLabels() : std::vector<std::string>{};
    });
}

std::vector<std::string> Sdk::probeLabels()
{
    std::lock_guard<std::timed_mutex> lock(gate);
    return onSdkThread([] {
        ThreadUse use(true);
        return use.opened() ? listLabels() : std::vector<std::string>{};
    });
}

PrinterReport Sdk::report(const std::string &label, std::chrono::milliseconds wait)
{
    PrinterReport r;
    std::unique_lock<std::timed_mutex> lock(gate, std::defer_lock);
    if (!lock.try_lock_for(wait)) {
        r.busy = true;
        r.listed = true;
        return r;
    }
    return onSdkThread([&] { return readReport(label); });
}

PrinterDetails Sdk::details(const std::string &label, std::chrono::milliseconds wait)
{
    PrinterDetails d;
    std::unique_lock<std::timed_mutex> lock(gate, std::defer_lock);
    if (!lock.try_lock_for(wait)) return d;
    return onSdkThread([&] {
        ThreadUse use;
        uint16_t code = 0;
        if (!use.opened() || !selectLabel(label, code)) return d;
        uint8_t serial[ZYLUSB_INFO_SIZE_EEPDATA] = {};
        uint32_t length = sizeof serial;
        if (zylusb_getPrinterInfo(PINFTAG_EEPDATA, serial, &length) && length == sizeof serial) {
            d.read = true;
            d.serial = printable(serial, sizeof serial) ? text(serial, sizeof serial) : hex(serial, sizeof serial);
        }
        uint8_t model[ZYLUSB_INFO_SIZE_MODEL] = {};
        length = sizeof model;
        if (zylusb_getPrinterInfo(PINFTAG_MODEL, model, &length) && length >= 44) {
            d.read = true;
            d.model = text(model + 4, 40);
        }
        // The firmware programs as the upgrade tool names them: components 2, 4, 6, 7.
        uint8_t records[ZYLUSB_INFO_SIZE_ENGID] = {};
        length = sizeof records;
        if (zylusb_getPrinterInfo(PINFTAG_ENGID, records, &length) && length == sizeof records) {
            d.read = true;
            for (int component : {2, 4, 6, 7}) {
                const uint8_t *r = records + 1 + 38 * (component - 1);
                FirmwareProgram p;
                p.name = text(r, 8);
                p.date = text(r + 24, 10);
                p.major = r[34];
                p.minor = r[35];
                if (!p.name.empty()) d.firmware.push_back(p);
            }
        }
        return d;
    });
}

bool Sdk::blink(const std::string &label, uint16_t &code)
{
    std::lock_guard<std::timed_mutex> lock(gate);
    return onSdkThread([&] {
        ThreadUse use;
        code = use.code();
        if (!use.opened() || !selectLabel(label, code)) return false;
        code = 0;
        return zylusb_blinkLED(&code) != 0 && code == 0;
    });
}

PageOutcome Sdk::printPage(const std::string &label, const PageRequest &request, uint16_t &code, std::string &message,
                           std::chrono::seconds takeTimeout)
{
    uint16_t pageId = 0;
    {
        std::lock_guard<std::timed_mutex> lock(gate);
        const std::optional<PageOutcome> ended = onSdkThread([&]() -> std::optional<PageOutcome> {
            ThreadUse use;
            code = 0;
            if (!use.opened()) {
                code = use.code();
                message = describe("zylusb_open", code);
                return PageOutcome::PrinterNotReady;
            }
            if (!selectLabel(label, code)) {
                message = "The printer \"" + label + "\" is not attached.";
                return PageOutcome::PrinterNotReady;
            }
            // The page's paper must be one the loaded media offers.
            const std::vector<PaperEntry> papers = readPapers();
            const PaperEntry *entry = nullptr;
            for (const PaperEntry &p : papers)
                if (p.mediaCode() == request.paper.mediaCode() && p.width() == request.paper.width() &&
                    p.height() == request.paper.height() && p.cutMode() == request.paper.cutMode())
                    entry = &p;
            if (!entry) {
                code = 0;
                zylusb_status(&code);
                if (code != 0 && isPrinterState(code)) {
                    message = describe("zylusb_status", code);
                    return PageOutcome::PrinterNotReady;
                }
                message = "The loaded media has no paper of this size.";
                return PageOutcome::PaperMissing;
            }
            uint32_t entryLength = sizeof entry->bytes;
            if (!zylusb_setPrinterInfo(PINFTAG_PAPER, entry->bytes, &entryLength, &code)) {
                message = describe("zylusb_setPrinterInfo(PINFTAG_PAPER)", code);
                return isPrinterState(code) || code == ZYLUSB_PAPER_NOT_AVAILABLE ? PageOutcome::PrinterNotReady
                                                                                  : PageOutcome::Failed;
            }
            // A world of the same profiles is kept (see worldProfiles).
            const std::string profiles = request.inputProfile + '\n' + request.outputProfile;
            if (profiles != worldProfiles) {
                worldProfiles.clear();
                if (!zylusb_setIcctable(request.inputProfile.c_str(), request.outputProfile.c_str(), 0, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, &code)) {
                    message = describe("zylusb_setIcctable", code);
                    return PageOutcome::Failed;
                }
                // Only a kept object keeps the world for the next page.
                if (keptOpen) worldProfiles = profiles;
            }
            // A light sharpening for high quality; the identity kernel otherwise.
            static const int32_t sharp[9] = {0, -10, 0, -10, 140, -10, 0, -10, 0};
            static const int32_t plain[9] = {0, 0, 0, 0, 100, 0, 0, 0, 0};
            zylusb_setmtf(request.sharpen ? sharp : plain);
            const uint32_t width = entry->width(), height = entry->height();
            if (!zylusb_imageformat(3, 3, 8, width, height, &code)) {
                message = describe("zylusb_imageformat", code);
                return PageOutcome::Failed;
            }
            if (!zylusb_copies(request.copies, &code)) {
                message = describe("zylusb_copies", code);
                return PageOutcome::Failed;
            }
            if (!zylusb_startpage(&pageId, &code)) {
                message = describe("zylusb_startpage", code);
                return isPrinterState(code) ? PageOutcome::PrinterNotReady : PageOutcome::Failed;
            }
            const uint32_t lineBytes = width * 3;
            const uint32_t lines = request.lines ? request.lines : height;
            constexpr uint32_t kLinesPerWrite = 64;
            bool written = true;
            for (uint32_t y = 0; y < lines && written; y += kLinesPerWrite) {
                const uint32_t chunk = std::min(kLinesPerWrite, lines - y);
                uint32_t size = chunk * lineBytes;
                written = zylusb_write(request.rgb + static_cast<size_t>(y) * lineBytes, &size, &code) != 0 &&
                          size == chunk * lineBytes;
            }
            const uint16_t writeCode = code;
            uint16_t endCode = 0;
            zylusb_endpage(&endCode);
            if (!written) {
                // The printer drops a page that did not arrive whole: it can be sent again.
                code = writeCode;
                message = describe("zylusb_write", writeCode);
                return PageOutcome::PrinterNotReady;
            }
            return std::nullopt;
        });
        if (ended) return *ended;
    }
    // Wait for the printer to take the job, letting others use the SDK between looks.
    const auto deadline = std::chrono::steady_clock::now() + takeTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::timed_mutex> lock(gate);
            if (onSdkThread([&] {
                    ThreadUse use;
                    uint16_t selectCode = 0;
                    return use.opened() && selectLabel(label, selectCode) && jobTaken(pageId);
                }))
                return PageOutcome::Printed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    code = 0;
    message = "The printer did not finish the page in time.";
    return PageOutcome::Printed;
}

}  // namespace zylapp
