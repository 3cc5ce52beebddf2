#include "flasher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console.h"
#include "device_dir.h"
#include "result_texts.h"
#include "zylusb.h"
#include "zylusb_result.h"

namespace zylflash {

namespace {

constexpr uint32_t kUsbPiece = 4096;
constexpr uint32_t kUsbTrailer = 64;      // moved to the front of the USB program
constexpr uint32_t kUsbMaxSize = 0xFFFF;  // the USB download announces 16 bits
constexpr int32_t kDownloadParam = -1;
constexpr uint32_t kEngIdTag = PINFTAG_ENGID;
constexpr uint32_t kEngIdSize = ZYLUSB_INFO_SIZE_ENGID;

// A component record of the firmware information: where it starts in the
// PINFTAG_ENGID block and its heading.
struct VersionRecord {
    uint32_t offset;
    const char *heading;
};
constexpr VersionRecord kVersionRecords[] = {
    {39, "----- MAIN -----\n"},
    {115, "----- DSP -----\n"},
    {191, "----- USB -----\n"},
    {229, "----- TABLE -----\n"},
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Freer {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, Freer>;

// Only regular files: a FIFO or a device named in the INI would block the
// open or the reads for ever.
File openBinary(const std::string &path)
{
    return File(openRegularFile(path));
}

// The length of an open file, or false when it cannot be read or does not
// fit 32 bits.
bool fileLength(std::FILE *f, uint32_t &length)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(f);
    if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFul || std::fseek(f, 0, SEEK_SET) != 0) return false;
    length = static_cast<uint32_t>(end);
    return true;
}

Buffer zeroBuffer(uint32_t size)
{
    return Buffer(static_cast<uint8_t *>(std::calloc(size == 0 ? 1 : size, 1)));
}

// The documented count on standard output; the total and the share on
// standard error, where they do not change the documented lines.
void printSent(const char *section, uint32_t sent, uint32_t total)
{
    std::printf("Sent %12ld byte(s) \r", static_cast<long>(sent));
    std::fflush(stdout);
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(uint64_t(sent) * 100 / total);
    std::fprintf(stderr, "%s: %u of %u bytes sent (%u%%)\n", section, sent, total, percent);
}

// The bytes a serial number is kept in, zero-padded; false when it is
// longer.
bool serialBytes(const std::string &serial, uint8_t bytes[ZYLUSB_SERIAL_SIZE])
{
    if (serial.size() > ZYLUSB_SERIAL_SIZE) return false;
    std::memset(bytes, 0, ZYLUSB_SERIAL_SIZE);
    std::memcpy(bytes, serial.data(), serial.size());
    return true;
}

// Where the kit looked, on standard error beside the documented lines.
void printNoPrinterLine()
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s, nothing was upgraded\n", zyltools::noPrinterLine("zylflash").c_str());
}

// Ends a transfer and the library session, whatever happened before.
void endSession()
{
    uint16_t ignored = 0;
    zylusb_endDlMode(&ignored);
    zylusb_close();
}

}  // namespace

void printLibraryError(uint16_t code)
{
    const char *text = resultText(code);
    std::printf("%s %.259s(%d)\n", errorPrefix(), text != nullptr ? text : "Unknown error", code);
}

bool Flasher::checkFiles()
{
    for (size_t i = 0; i < kFirmwareCount; ++i) {
        FirmwareFile &f = m_settings.files[i];
        if (!f.wanted()) continue;
        File file = f.pathTooLong ? nullptr : openBinary(f.path);
        if (!file) std::printf("File Data Open Error \n ");
        // An empty program would start a download of length 0, which the
        // printer refuses: it is a size error before the printer is asked.
        bool measured = file && fileLength(file.get(), f.size) && f.size > 0;
        // The USB program must hold its 64-byte trailer and fit the 16-bit
        // length its download announces.
        if (measured && i == kUsb && (f.size < kUsbTrailer || f.size > kUsbMaxSize)) measured = false;
        if (!measured) {
            std::printf("%s", kFirmwareKinds[i].sizeErrorLine);
            return false;
        }
    }
    return true;
}

void Flasher::listFiles() const
{
    const auto &f = m_settings.files;
    std::printf("Lists the files used to upgrade the firmware.\n");
    std::printf("USB:   %s \n", f[kUsb].path.c_str());
    std::printf("MAIN:  %s \n", f[kMain].path.c_str());
    std::printf("DSP:   %s \n", f[kDsp].path.c_str());
    std::printf("TABLE: %s \n", f[kTable].path.c_str());
}

bool Flasher::downloadPhase()
{
    bool ok = false;
    uint16_t result = 0;
    if (zylusb_openDownload(kDownloadParam, &result) == 0) {
        printLibraryError(result);
        zylusb_close();
        if (result == ZYLUSB_CANNOT_OPEN_PORT) printNoPrinterLine();
    } else {
        uint8_t ids[ZYLUSB_MAX_PRINTERS];
        const uint16_t count = zylusb_listupPrinter(ids);
        zylusb_close();
        if (count > sizeof ids) {
            // Not a count: the listing reports that a printer did not answer.
            printLibraryError(count);
        } else {
            std::printf("\nDetected %d printer(s)\n", count);
            std::printf("Start downloading...\n");
            // A failed download ends the phase; a failed verification is
            // remembered and the passes go on.
            bool verified = true;
            if (m_serial.empty()) {
                ok = count > 0;
                for (uint16_t pass = 0; pass < count && ok; ++pass) ok = downloadOnePass(verified);
            } else if (chosenIsAttached()) {
                std::printf("Upgrading the printer with serial number %s only.\n", m_serial.c_str());
                ok = downloadOnePass(verified);
            }
            ok = ok && verified;
            if (count == 0) printNoPrinterLine();
        }
    }
    std::fflush(stdout);
    sleepMilliseconds(m_settings.displayWaitMs);
    return ok;
}

bool Flasher::chosenIsAttached()
{
    uint16_t result = 0;
    uint8_t serials[ZYLUSB_MAX_PRINTERS * ZYLUSB_SERIAL_SIZE];
    uint16_t count = 0;
    if (zylusb_openDownload(kDownloadParam, &result) != 0) count = zylusb_listupPrinterSN(serials);
    zylusb_close();
    uint8_t wanted[ZYLUSB_SERIAL_SIZE];
    std::string found;
    if (serialBytes(m_serial, wanted))
        for (uint16_t k = 0; k < count && k < ZYLUSB_MAX_PRINTERS; ++k) {
            const uint8_t *serial = serials + ZYLUSB_SERIAL_SIZE * k;
            if (std::memcmp(serial, wanted, ZYLUSB_SERIAL_SIZE) == 0) return true;
            found += (found.empty() ? "" : ", ") +
                     std::string(reinterpret_cast<const char *>(serial),
                                 strnlen(reinterpret_cast<const char *>(serial), ZYLUSB_SERIAL_SIZE));
        }
    std::printf("%s no printer has the serial number %s (found: %s)\n", errorPrefix(), m_serial.c_str(),
                found.empty() ? "none" : found.c_str());
    return false;
}

bool Flasher::openChosen(uint16_t &result)
{
    if (zylusb_openDownload(kDownloadParam, &result) == 0) return false;
    if (m_serial.empty()) return true;
    uint8_t bytes[ZYLUSB_SERIAL_SIZE] = {};
    serialBytes(m_serial, bytes);
    uint32_t first = 0, second = 0;
    for (int i = 0; i < 4; ++i) {
        first |= uint32_t(bytes[i]) << (8 * i);
        second |= uint32_t(bytes[4 + i]) << (8 * i);
    }
    result = 0;
    return zylusb_selectPrinterSN(first, second, &result) != 0 && result == 0;
}

bool Flasher::downloadOnePass(bool &verified)
{
    bool all = true;
    for (size_t i = 0; i < kFirmwareCount; ++i) {
        const FirmwareKind &kind = kFirmwareKinds[i];
        const FirmwareFile &file = m_settings.files[i];
        if (!file.wanted()) {
            std::printf("%s", kind.noFileLine);
            all = false;
            continue;
        }
        std::printf(kind.downloadingLine, file.path.c_str());
        std::fflush(stdout);
        const bool ok = i == kUsb ? usbDownload(file) : fileDownload(kind, file);
        if (!ok) return false;
        std::printf("Finished.%*s\n", kind.finishedPadding, "");
        countDown(file.waitMs);
        std::printf("\n\n");
    }
    if (all) {
        std::printf("Completed firmware upgrade.\n");
        if (!verify()) verified = false;
    }
    std::printf("\n");
    return true;
}

bool Flasher::usbDownload(const FirmwareFile &file)
{
    const uint32_t size = file.size;
    File in = openBinary(file.path);
    if (!in) {
        std::printf("%s USB DownLoad file is not found.\n", errorPrefix());
        return false;
    }
    Buffer a = zeroBuffer(size);
    if (!a) {
        std::printf("%s USB Memory Full Error 1.\n", errorPrefix());
        return false;
    }
    Buffer b = zeroBuffer(size);
    if (!b) {
        std::printf("%s USB Memory Full Error 2.\n", errorPrefix());
        return false;
    }
    // A file that changed since it was measured is not sent half zeros.
    const bool complete = std::fread(a.get(), 1, size, in.get()) == size;
    in.reset();
    if (!complete || size < kUsbTrailer) {
        std::printf("%s USB DownLoad file read error.\n", errorPrefix());
        return false;
    }

    // The trailer goes first, then the rest of the program.
    std::memcpy(b.get(), a.get() + size - kUsbTrailer, kUsbTrailer);
    std::memcpy(b.get() + kUsbTrailer, a.get(), size - kUsbTrailer);

    uint16_t result = 0;
    bool ok = openChosen(result) && zylusb_startDlMode(kFirmwareKinds[kUsb].downloadKind,
                                                       kFirmwareKinds[kUsb].startOffset, size, &result) != 0;
    if (!ok) printLibraryError(result);

    // Pieces of 4096 bytes; the last piece is sent short (only what is left),
    // so nothing past the program is read or sent.
    uint32_t sent = 0;
    while (ok && sent < size) {
        uint32_t n = size - sent < kUsbPiece ? size - sent : kUsbPiece;
        if (zylusb_continue(b.get(), &n, &result) == 0) {
            printLibraryError(result);
            ok = false;
            break;
        }
        if (n == 0) {  // nothing went out: do not spin
            printLibraryError(result);
            ok = false;
            break;
        }
        sent += n;
        printSent(kFirmwareKinds[kUsb].section, sent, size);
    }
    endSession();
    return ok;
}

bool Flasher::fileDownload(const FirmwareKind &kind, const FirmwareFile &file)
{
    const uint32_t size = file.size;
    File in = openBinary(file.path);
    if (!in) {
        std::printf("%s %s DownLoad file is not found.\n", errorPrefix(), kind.section);
        return false;
    }
    Buffer buffer = zeroBuffer(size);
    if (!buffer) {
        std::printf("%s %s Memory Full Error\n", errorPrefix(), kind.section);
        return false;
    }

    uint16_t result = 0;
    bool ok = openChosen(result) && zylusb_startDlMode(kind.downloadKind, kind.startOffset, size, &result) != 0;
    if (!ok) printLibraryError(result);

    uint32_t sent = 0;
    while (ok) {
        if (std::fread(buffer.get(), 1, size, in.get()) != size) {
            std::printf("%s %s DownLoad file read error.\n", errorPrefix(), kind.section);
            ok = false;
            break;
        }
        uint32_t n = size;
        if (zylusb_continue(buffer.get(), &n, &result) == 0) {
            printLibraryError(result);
            ok = false;
            break;
        }
        sent += n;
        printSent(kind.section, sent, size);
        // The library sends the whole request in one call.
        if (sent >= size || n == 0) break;
    }
    endSession();
    return ok;
}

void Flasher::countDown(uint32_t waitMs)
{
    const uint32_t start = tickCount();
    uint32_t remaining = 0;
    do {
        const uint32_t elapsed = tickCount() - start;
        remaining = (waitMs - elapsed) / 1000;
        if (elapsed > waitMs) break;
        std::printf("Waiting for the printer to finish rewriting firmware.  ");
        std::printf("Remaining %d sec.  \r", static_cast<int>(remaining));
        std::fflush(stdout);
        sleepMilliseconds(500);
    } while (remaining > 0);
}

bool Flasher::verify()
{
    uint16_t result = 0;
    if (!openChosen(result)) {
        printLibraryError(result);
        zylusb_close();
        return false;
    }
    Buffer info = zeroBuffer(kEngIdSize);
    uint32_t length = kEngIdSize;
    const bool read = info && zylusb_getPrinterInfo(kEngIdTag, info.get(), &length) != 0;
    if (!read) {
        std::printf("PINFTAG_ENGID information acquisition failure.\n");
    } else {
        std::printf("verifying the information on the upgraded firmware.\n");
        bool first = true;
        for (const VersionRecord &r : kVersionRecords) {
            const char *rec = reinterpret_cast<const char *>(info.get() + r.offset);
            std::printf("%s%s", first ? "" : "\n", r.heading);
            std::printf("Program Name  = %.8s\n", rec);
            std::printf("Program Type  = %.16s\n", rec + 8);
            std::printf("Create Date   = %.10s\n", rec + 24);
            std::printf("Version       = %.2x.%.2x \n", static_cast<unsigned char>(rec[34]),
                        static_cast<unsigned char>(rec[35]));
            first = false;
        }
    }
    info.reset();
    zylusb_close();
    return read;
}

}  // namespace zylflash
