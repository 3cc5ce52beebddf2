// The printer model in-process under a stream of random, mostly well-formed
// messages from several connections: every reply is well formed, every page
// handed out has the size its Print Command announced, and the model never
// crashes (the sanitizers watch memory and undefined behaviour).

#include <gtest/gtest.h>

#include <random>

#include "control.h"
#include "printer.h"
#include "protocol.h"

namespace {

using zylemu::Bytes;

class CheckingSink : public zylemu::PageSink {
public:
    void submit(zylemu::Page page) override
    {
        ++pages;
        EXPECT_EQ(page.data.size(), size_t(page.width) * 3 * page.height) << "page of job " << int(page.job);
    }
    int pages = 0;
};

Bytes randomMessage(std::mt19937 &rng)
{
    Bytes m;
    switch (rng() % 8) {
    case 0: {  // garbage of any size
        m.resize(rng() % 24);
        for (uint8_t &b : m) b = uint8_t(rng());
        return m;
    }
    case 1: {  // a Print Command the loaded media accepts, sometimes
        static const uint16_t sizes[][2] = {{1844, 1240}, {1548, 1088}, {1844, 2492}};
        auto &s = sizes[rng() % 3];
        return {0x01,
                0x40,
                10,
                0,
                uint8_t(rng() % 4),
                uint8_t(1 + rng() % 2),
                0,
                uint8_t(s[0]),
                uint8_t(s[0] >> 8),
                uint8_t(s[1]),
                uint8_t(s[1] >> 8),
                uint8_t(rng() % 2 ? 0 : 5),
                uint8_t(1 + rng() % 3),
                uint8_t(rng() % 2 ? 0 : 4)};
    }
    case 2: {  // an Update or USB download of a small size
        if (rng() % 2)
            return {0x04, 0xC0, 9, 0, uint8_t(rng() % 6), 0, 0, 0, 0, uint8_t(rng()), uint8_t(rng() % 3), 0, 0};
        return {0x01, 0x80, 5, 0, uint8_t(rng() % 3), 0, 0, uint8_t(rng()), uint8_t(rng() % 2)};
    }
    case 3: {  // data of any size
        m.resize(rng() % 3 ? 4096 : rng() % 70000);
        return m;
    }
    default: {  // any known command with random parameters of its length
        const auto &info = zylemu::kCommands[rng() % zylemu::kCommandCount];
        size_t length = info.parameterLength >= 0 ? size_t(info.parameterLength) : rng() % 40;
        if (rng() % 16 == 0) length = rng() % 12;  // now and then the wrong length
        m = {info.number, info.group, uint8_t(length), uint8_t(length >> 8)};
        for (size_t i = 0; i < length; ++i) m.push_back(uint8_t(rng() % 4 ? rng() % 8 : rng()));
        return m;
    }
    }
}

TEST(ModelFuzz, RandomTrafficKeepsRepliesWellFormed)
{
    const char *controls[] = {"state ready", "state error 6 1", "state busy c", "state init 2", "media 6x9",
                              "media 3.5x5", "media none",      "media 4x6",    "remaining 0",  "remaining 50",
                              "short",       "oversize 40",     "empty",        "badblock",     "reply 2",
                              "hang",        "debuglog x"};
    CheckingSink sink;
    zylemu::PrinterConfig config;
    config.printMs = 3;
    config.flashMs = 5;
    config.diagMs = 4;
    config.dataTimeoutMs = 50;
    zylemu::Printer printer(config, zylemu::PrinterState::factory("ZV000001"), sink);
    std::mt19937 rng(20261212);
    std::vector<zylemu::ConnectionId> connections = {printer.connect(0), printer.connect(0), printer.connect(0)};
    zylemu::Millis now = 0;
    size_t replies = 0;
    for (int i = 0; i < 60000; ++i) {
        now += rng() % 3;
        std::vector<zylemu::Outgoing> out;
        if (rng() % 200 == 0) {
            zylemu::runControl(printer, controls[rng() % std::size(controls)], now, out);
        } else if (rng() % 500 == 0) {
            size_t k = rng() % connections.size();
            printer.disconnect(connections[k], now);
            connections[k] = printer.connect(now);
        } else {
            Bytes m = randomMessage(rng);
            printer.receive(connections[rng() % connections.size()], m.data(), m.size(), now, out);
        }
        for (const zylemu::Outgoing &o : out) {
            EXPECT_GE(o.due, now);
            const Bytes &b = o.bytes;
            if (b.size() >= 10 && (b[0] == 1 || b[0] == 2)) {
                // A reply (possibly altered by a fault): the length field
                // matches unless "short" or "oversize" changed it.
                ++replies;
                size_t declared = 10 + zylemu::le16(&b[8]);
                EXPECT_TRUE(b.size() == declared || b.size() == declared - 1 || b.size() == 40) << i;
            }
        }
        printer.tick(now);
    }
    EXPECT_GT(replies, 10000u);

    // After the storm the printer still prints a page correctly.
    printer.disconnectAll(now);
    std::vector<zylemu::Outgoing> out;
    for (const char *c : {"state ready", "media 4x6", "remaining 10", "delay 0"})
        zylemu::runControl(printer, c, now, out);
    printer.faults() = zylemu::Faults{};
    now += 100000;  // every printing slot done
    printer.tick(now);
    zylemu::ConnectionId id = printer.connect(now);
    const Bytes print = {0x01, 0x40, 10, 0, 200, 1, 0, 0x34, 0x07, 0xD8, 0x04, 0, 1, 0};
    out.clear();
    printer.receive(id, print.data(), print.size(), now, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    int before = sink.pages;
    Bytes piece(4096, 0x55);
    size_t total = size_t(1844) * 3 * 1240;
    for (size_t sent = 0; sent < total; sent += piece.size())
        printer.receive(id, piece.data(), std::min(piece.size(), total - sent), now, out);
    EXPECT_EQ(sink.pages, before + 1);
}

}  // namespace
