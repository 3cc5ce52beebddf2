// The data phases and what they produce: pages (PNG pixels equal to the bytes
// sent, the JSON record, SHA-256), firmware downloads (records), tone curves,
// and how phases end early: cancel, over-run, time-out, a dropped connection.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "raw_client.h"
#include "sha256.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;

namespace {

// Each pixel is three bytes, as the RGB comparison with the PNG below shows, so a full page is
// 1844 × 3 × 1240 = 6,859,680 bytes.
constexpr uint16_t kWidth = 1844, kHeight = 1240;
constexpr size_t kPageBytes = size_t(kWidth) * 3 * kHeight;

// A page whose every byte depends on its position, so that any lost, doubled
// or reordered message shows.
Bytes pattern(size_t size, uint32_t seed)
{
    Bytes b(size);
    // A 32-bit linear congruential generator with wrap-around arithmetic; the seed is scrambled
    // first, so seeds 1, 2, 3 give unrelated streams, and seed 0 still starts from state 1.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Only bits 16 to 23 of the state are kept, because the low bits of such a generator
        // repeat with short periods.
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

// Sends data[from, to) in messages of `piece` bytes, with a shorter last one; a failed ASSERT_TRUE
// returns only from this helper, and the calling test goes on.
void sendData(Link &link, const Bytes &data, size_t from, size_t to, size_t piece = 4096)
{
    for (size_t pos = from; pos < to; pos += piece)
        ASSERT_TRUE(link.send(Bytes(data.begin() + long(pos), data.begin() + long(std::min(to, pos + piece)))));
}

Bytes getStatus(Link &link)
{
    return link.exchange({0x01, 0x00, 0x00, 0x00});
}

// The parameter length 9 in bytes 2 and 3 is 1 target byte plus the little-endian 32-bit offset
// and length, in the same layout that packet() builds.
Bytes update(uint8_t target, uint32_t offset, uint32_t length)
{
    Bytes p = {0x04, 0xC0, 0x09, 0x00, target};
    Bytes o = le32Bytes(offset), l = le32Bytes(length);
    p.insert(p.end(), o.begin(), o.end());
    p.insert(p.end(), l.begin(), l.end());
    return p;
}

// Returns only the payload, which is what follows the 10-byte reply header.
Bytes firmwareInfo(Link &link, uint8_t component)
{
    return payload(link.exchange({0x03, 0xC0, 0x01, 0x00, component}));
}

// 38-byte record as a download carries it in its "ZYLFWINF" trailer.
Bytes record(const char *name, uint8_t major, uint8_t minor)
{
    Bytes r(38, 0);
    // The name is copied without its terminator, so it must fit before offset 8; "USB" and "NEW"
    // do.
    std::memcpy(r.data(), name, std::strlen(name));
    std::memcpy(r.data() + 8, "TEST BUILD", 10);
    std::memcpy(r.data() + 24, "2026/12/12", 10);
    r[34] = major;
    r[35] = minor;
    return r;
}

Bytes trailer(const Bytes &rec)
{
    // An 8-byte marker, then the 38-byte record at offsets 8 to 45; the last 18 bytes stay zero.
    Bytes t(64, 0);
    std::memcpy(t.data(), "ZYLFWINF", 8);
    std::copy(rec.begin(), rec.end(), t.begin() + 8);
    return t;
}

TEST(Phases, PageIsWrittenExactlyAsReceived)
{
    zyltest::VirtualPrinter printer;
    Link link(printer.socketPath());
    Bytes page = pattern(kPageBytes, 1);
    // Job 5, 2 copies, media 0, print mode 3 and cut 4 are the values the JSON checks below
    // expect.
    ASSERT_EQ(link.exchange(printCommand(5, 2, kWidth, kHeight, 0, 3, 4)), ack());
    // While receiving: slot 1 holds job 5 in state 1 with its copies.
    sendData(link, page, 0, kPageBytes / 2);
    // A second connection is needed because, mid-phase, anything `link` sends would be taken as
    // page data.
    Link other(printer.socketPath());
    Bytes status = payload(getStatus(other));
    EXPECT_EQ(status[24], 5);
    EXPECT_EQ(hex(Bytes(status.begin() + 26, status.begin() + 33)), hex({2, 0, 2, 0, 0, 0, 1}));
    sendData(link, page, kPageBytes / 2, kPageBytes);

    auto pages = printer.waitForPages(1, 30s);
    ASSERT_EQ(pages.size(), 1u);
    const zyltest::PageFile &file = pages[0];
    // Pages are counted cumulatively, so waitForPages(job) waits for every page so far and
    // pages.back() is the newest.
    EXPECT_NE(file.pngPath.find("ZV000001-000001-job005.png"), std::string::npos) << file.pngPath;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zyltest::readPngRgb(file.pngPath, rgb, w, h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_TRUE(rgb == page) << "the PNG's pixels differ from the bytes sent";
    EXPECT_EQ(file.json.at("serial"), "ZV000001");
    EXPECT_EQ(file.number("sequence"), 1);
    EXPECT_EQ(file.number("job"), 5);
    EXPECT_EQ(file.number("copies"), 2);
    EXPECT_EQ(file.number("width"), kWidth);
    EXPECT_EQ(file.number("height"), kHeight);
    EXPECT_EQ(file.number("media_code"), 0);
    EXPECT_EQ(file.number("cut_mode"), 4);
    EXPECT_EQ(file.number("print_mode"), 3);
    EXPECT_EQ(file.number("bytes"), long(kPageBytes));
    EXPECT_EQ(file.json.at("sha256"), zylemu::Sha256::hex(page.data(), page.size()));
    EXPECT_EQ(file.json.at("time").size(), 24u) << file.json.at("time");

    // Printed (print-ms 0): slot freed with its job number kept, counters moved.
    status = payload(getStatus(link));
    EXPECT_EQ(hex(Bytes(status.begin(), status.begin() + 8)), hex({2, 0, 0, 0, 0xBA, 0x02, 0, 0}));
    EXPECT_EQ(status[24], 5);
    EXPECT_EQ(status[32], 0);
    EXPECT_EQ(printer.stat("pages"), 1);
}

TEST(Phases, PageOfSeveralSizesAndMessageSizes)
{
    struct Case {
        const char *media;
        uint16_t width, height;
        uint8_t code, cut;
        size_t piece;
    } cases[] = {
        {"3.5x5", 1548, 1088, 1, 0, 4096},
        {"6x9", 1844, 2492, 5, 2, 65000},  // the two-image page, large messages
        {"5x7", 1548, 2140, 3, 0, 1000},
    };
    zyltest::VirtualPrinter printer;
    Link link(printer.socketPath());
    uint8_t job = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.media);
        ASSERT_EQ(printer.control(std::string("media ") + c.media), std::string("ok ") + c.media);
        // With a 1000-byte piece, the 5x7 page of 1548 × 3 × 2140 = 9,938,160 bytes goes out in
        // 9,939 messages, the last one 160 bytes.
        Bytes page = pattern(size_t(c.width) * 3 * c.height, job);
        ASSERT_EQ(link.exchange(printCommand(job, 1, c.width, c.height, c.code, 1, c.cut)), ack());
        sendData(link, page, 0, page.size(), c.piece);
        auto pages = printer.waitForPages(job, 30s);
        ASSERT_EQ(pages.size(), job);
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(zyltest::readPngRgb(pages.back().pngPath, rgb, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(rgb == page);
        EXPECT_EQ(pages.back().number("cut_mode"), c.cut);
        ++job;
    }
}

TEST(Phases, PrintingSlotAndBothSlotsOccupied)
{
    zyltest::VirtualPrinterOptions options;
    options.printMs = 1500;  // long enough to see it printing on a loaded machine
    zyltest::VirtualPrinter printer(options);
    Link a(printer.socketPath()), b(printer.socketPath()), c(printer.socketPath());
    Bytes page = pattern(kPageBytes, 2);
    ASSERT_EQ(a.exchange(printCommand(1, 2, kWidth, kHeight, 0, 1, 0)), ack());
    ASSERT_EQ(b.exchange(printCommand(2, 1, kWidth, kHeight, 0, 1, 0)), ack());
    // Jobs 1 and 2 already hold both slots, so a third print is refused with reason 0x21.
    EXPECT_EQ(c.exchange(printCommand(3, 1, kWidth, kHeight, 0, 1, 0)), errorReply(0x21));
    sendData(a, page, 0, kPageBytes);
    // Job 1 prints for 2 x 1500 ms: state 2 in its slot, job 2 still receiving.
    Bytes status = payload(getStatus(c));
    EXPECT_EQ(status[32], 2);
    EXPECT_EQ(status[39], 1);
    EXPECT_EQ(c.exchange(printCommand(3, 1, kWidth, kHeight, 0, 1, 0)), errorReply(0x21));
    // Cancel job 2 and a third job takes slot 2.
    EXPECT_EQ(c.exchange({0x02, 0x40, 0x01, 0x00, 0x02}), ack());
    EXPECT_EQ(c.exchange(printCommand(3, 1, kWidth, kHeight, 0, 1, 0)), ack());
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        std::this_thread::sleep_for(20ms);
        // Only a is polled: its page is complete, while b and c still have data phases open in
        // which a status command would be read as data.
        status = payload(getStatus(a));  // b swallows its cancelled page, c sends job 3
    } while (status[32] != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status[32], 0) << "the printed job frees its slot";
    EXPECT_EQ(status[24], 1);
}

TEST(Phases, CancelledPageSwallowsItsDataAndWritesNothing)
{
    zyltest::VirtualPrinter printer;
    Link a(printer.socketPath()), b(printer.socketPath());
    Bytes page = pattern(kPageBytes, 3);
    ASSERT_EQ(a.exchange(printCommand(7, 1, kWidth, kHeight, 0, 1, 0)), ack());
    // That is 409,600 bytes of the page before the cancel.
    sendData(a, page, 0, 100 * 4096);
    EXPECT_EQ(b.exchange({0x02, 0x40, 0x01, 0x00, 0x07}), ack());
    EXPECT_EQ(payload(getStatus(b))[32], 0);
    // The rest of the page is still data, even where it looks like a command.
    Bytes rest(page.begin() + 100 * 4096, page.end());
    // The first four bytes of the rest are set to a Get Status packet; the silence check below
    // shows they are consumed as data, up to the byte count the print command gave.
    std::memcpy(rest.data(), "\x01\x00\x00\x00", 4);
    for (size_t pos = 0; pos < rest.size(); pos += 4096)
        ASSERT_TRUE(a.send(Bytes(rest.begin() + long(pos), rest.begin() + long(std::min(rest.size(), pos + 4096)))));
    EXPECT_TRUE(a.silent(200));
    EXPECT_EQ(head(getStatus(a)), header(1, 0, 0, 0, 0, 41)) << "back in command mode after the count";
    EXPECT_EQ(printer.stat("pages"), 0);
    EXPECT_TRUE(printer.pages().empty());
}

TEST(Phases, FirmwareDownloadsUpdateTheirRecords)
{
    zyltest::VirtualPrinter printer;
    Link link(printer.socketPath());
    struct Case {
        const char *name;
        uint8_t target;  // 0-2: Update, 6: USB download
        uint8_t component;
        size_t size;
        bool marked;
    } cases[] = {
        {"MAIN with its record", 1, 2, 3 * 4096 + 100, true},
        {"DSP with its record", 0, 4, 64, true},
        {"TABLE with its record", 2, 7, 5000, true},
        {"USB with its record first", 6, 6, 8192, true},
        {"MAIN without a record keeps the old one", 1, 2, 4096, false},
    };
    uint8_t version = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes before = firmwareInfo(link, c.component);
        // The version rises each case, so each marked case's record differs from the one left by
        // the case before.
        Bytes rec = record(c.target == 6 ? "USB" : "NEW", version, 7);
        Bytes data = pattern(c.size, version);
        if (c.marked) {
            Bytes t = trailer(rec);
            // For a USB download the record leads the image; for an Update it fills the last 64
            // bytes.
            if (c.target == 6)
                std::copy(t.begin(), t.end(), data.begin());
            else
                std::copy(t.begin(), t.end(), data.end() - 64);
        }
        Bytes command = c.target == 6
                            ? Bytes{0x01, 0x80, 0x05, 0x00, 0x01, 0x00, 0x00, uint8_t(c.size), uint8_t(c.size >> 8)}
                            : update(c.target, 0, uint32_t(c.size));
        ASSERT_EQ(link.exchange(command), ack());
        sendData(link, data, 0, data.size());
        // Without a trailer the component's record must stay as it was read before the download.
        EXPECT_EQ(hex(firmwareInfo(link, c.component)), hex(c.marked ? rec : before));
        ++version;
    }
    // All five downloads count, including the unmarked one.
    EXPECT_EQ(printer.stat("downloads"), 5);
}

TEST(Phases, FlashRewriteAfterADownload)
{
    zyltest::VirtualPrinterOptions options;
    options.flashMs = 1500;
    zyltest::VirtualPrinter printer(options);
    Link link(printer.socketPath());
    ASSERT_EQ(link.exchange(update(1, 0, 4096)), ack());
    sendData(link, pattern(4096, 9), 0, 4096);
    // Header byte 7 is the state field, which reads 0x31 while flash is being rewritten after the
    // download.
    EXPECT_EQ(head(getStatus(link)), header(1, 0, 0, 0, 0x31, 41));
    EXPECT_EQ(link.exchange({0x03, 0x40, 0x00, 0x00}), errorReply(0x31, 0, 0, 0x31));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    Bytes status;
    do {
        std::this_thread::sleep_for(20ms);
        status = getStatus(link);
    } while (status[7] != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(head(status), header(1, 0, 0, 0, 0, 41));
}

TEST(Phases, ToneCurveWrittenReadBackAndReset)
{
    zyltest::VirtualPrinter printer;
    Link link(printer.socketPath());
    Bytes curve = pattern(1536, 4);
    ASSERT_EQ(hex(link.exchange(update(4, 0, 1536))), hex(ack()));
    ASSERT_TRUE(link.send(curve));
    EXPECT_EQ(payload(getStatus(link))[40], 1) << "a custom curve is loaded";
    // The read-back answers with a two-byte payload, then sends the curve in separate messages.
    ASSERT_EQ(payload(link.exchange({0x05, 0x40, 0x01, 0x00, 0x02})), (Bytes{0x00, 0x06}));
    Bytes back;
    for (int i = 0; i < 8; ++i) {
        Bytes block = link.receive();
        ASSERT_EQ(block.size(), 194u);
        // Each block is 194 bytes, a 2-byte prefix and 192 curve bytes; 8 × 192 = 1536, the whole
        // curve.
        back.insert(back.end(), block.begin() + 2, block.end());
    }
    EXPECT_TRUE(back == curve);
    EXPECT_EQ(link.exchange({0x04, 0x40, 0x01, 0x00, 0x04}), ack());
    EXPECT_EQ(payload(getStatus(link))[40], 0);
    ASSERT_EQ(payload(link.exchange({0x05, 0x40, 0x01, 0x00, 0x02})), (Bytes{0x00, 0x06}));
    Bytes first = link.receive();
    // Index 2 + 2 skips the block prefix and reads the curve's third byte.
    EXPECT_EQ(first[2 + 2], 1) << "back to the default ramp";
    for (int i = 1; i < 8; ++i) link.receive();
}

TEST(Phases, SelfDiagnosisRunsForItsTime)
{
    zyltest::VirtualPrinterOptions options;
    options.diagMs = 1500;
    zyltest::VirtualPrinter printer(options);
    Link link(printer.socketPath());
    EXPECT_EQ(link.exchange({0x01, 0xC0, 0x03, 0x00, 3, 2, 5}), ack());
    // While the run lasts, asking for results gets error reason 0x36.
    EXPECT_EQ(link.exchange({0x02, 0xC0, 0x00, 0x00}), errorReply(0x36));
    EXPECT_EQ(link.exchange({0x01, 0xC0, 0x03, 0x00, 3, 2, 5}), errorReply(0x36)) << "one run at a time";
    Bytes results;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        std::this_thread::sleep_for(20ms);
        results = link.exchange({0x02, 0xC0, 0x00, 0x00});
    } while (results[0] == 2 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(results.size(), 50u);
    // Payload bytes 0 to 2 (reply bytes 10 to 12) echo the three parameters the run was started
    // with.
    EXPECT_EQ(hex(Bytes(results.begin() + 10, results.begin() + 13)), hex({3, 2, 5}));
}

}  // namespace
