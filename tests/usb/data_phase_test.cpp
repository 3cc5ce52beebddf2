// The broker's view of the printer's data phases: which commands open one,
// when the printer's answer makes it real, and when it is over.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "data_phase.h"

namespace usbtest {
namespace {

using zylbroker::DataPhaseTracker;
using Bytes = std::vector<uint8_t>;

// Builds the command that, once answered, opens a Page phase for job `job`; width and height are
// written low byte first. The cases expect width × height × 3 bytes to follow: 2 × 3 gives 18, and
// 10 × 10 gives 300.
Bytes print(uint8_t job, uint16_t width, uint16_t height)
{
    return {0x01, 0x40, 10, 0, job, 1, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
            0x10, 1,    0};
}
// Builds the command the cases use to open a Firmware phase (target 1) or a ToneCurve phase
// (target 3). Its 32-bit length is written low byte first and becomes the phase's remaining count,
// e.g. 70000.
Bytes update(uint8_t target, uint32_t length)
{
    return {0x04,
            0xC0,
            9,
            0,
            target,
            0,
            0,
            0,
            0,
            uint8_t(length),
            uint8_t(length >> 8),
            uint8_t(length >> 16),
            uint8_t(length >> 24)};
}
// Builds the other command that opens a Firmware phase, with a 16-bit length written low byte
// first, e.g. 4096.
Bytes usbDownload(uint16_t length)
{
    return {0x01, 0x80, 5, 0, 1, 0, 0, uint8_t(length), uint8_t(length >> 8)};
}
// The cases treat kAccepted as making the announced phase real and kRefused as dropping it. Both
// are ten bytes long, while the two-byte answer in one case counts as no answer at all.
const Bytes kAccepted = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kRefused = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(DataPhaseTracker, FollowsPhasesFromCommandAnswerAndBytes)
{
    struct Step {
        bool out;  // sent by connection 5, else an answer
        Bytes bytes;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        std::optional<DataPhaseTracker::Kind> open;  // what is open at the end
        uint32_t remaining;
        uint8_t job;
    };
    // One 100-byte chunk; three of them use up a 10 × 10 page's 300 bytes, and that closes the
    // phase.
    const Bytes data100(100, 0x11);
    const Case cases[] = {
        {"a page accepted", {{true, print(9, 2, 3)}, {false, kAccepted}}, DataPhaseTracker::Kind::Page, 18, 9},
        {"a page part sent",
         {{true, print(9, 10, 10)}, {false, kAccepted}, {true, data100}},
         DataPhaseTracker::Kind::Page,
         200,
         9},
        {"a page whole",
         {{true, print(9, 10, 10)}, {false, kAccepted}, {true, data100}, {true, data100}, {true, data100}},
         std::nullopt,
         0,
         0},
        {"a page refused", {{true, print(9, 10, 10)}, {false, kRefused}, {true, data100}}, std::nullopt, 0, 0},
        {"an answer too short to be one", {{true, print(9, 10, 10)}, {false, {1, 0}}}, std::nullopt, 0, 0},
        {"announced, no answer yet", {{true, print(9, 10, 10)}}, std::nullopt, 0, 0},
        {"data before the answer is not followed",
         {{true, print(9, 10, 10)}, {true, data100}, {false, kAccepted}},
         std::nullopt,
         0,
         0},
        {"firmware", {{true, update(1, 70000)}, {false, kAccepted}}, DataPhaseTracker::Kind::Firmware, 70000, 0},
        {"a tone curve", {{true, update(3, 1536)}, {false, kAccepted}}, DataPhaseTracker::Kind::ToneCurve, 1536, 0},
        {"USB firmware", {{true, usbDownload(4096)}, {false, kAccepted}}, DataPhaseTracker::Kind::Firmware, 4096, 0},
        {"a length field that does not fit",
         {{true, Bytes{0x01, 0x40, 11, 0, 9, 1, 0, 2, 0, 3, 0, 0x10, 1, 0}}, {false, kAccepted}},
         std::nullopt,
         0,
         0},
        {"a page of no bytes", {{true, print(9, 0, 10)}, {false, kAccepted}}, std::nullopt, 0, 0},
        {"other commands pass", {{true, Bytes{0x01, 0x00, 0, 0}}, {false, kAccepted}}, std::nullopt, 0, 0},
    };
    // Each case gets a fresh tracker, so no phase carries over. Steps are fed in order, and
    // connection 5 sends every outgoing step.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataPhaseTracker tracker;
        for (const Step &s : c.steps) {
            if (s.out)
                tracker.sent(5, s.bytes.data(), s.bytes.size());
            else
                tracker.answered(s.bytes.data(), s.bytes.size());
        }
        // ASSERT ends the case when presence differs, so the dereferences below run only when both
        // sides have an open phase.
        ASSERT_EQ(tracker.open().has_value(), c.open.has_value());
        if (!c.open) continue;
        EXPECT_EQ(tracker.open()->kind, *c.open);
        EXPECT_EQ(tracker.open()->remaining, c.remaining);
        EXPECT_EQ(tracker.open()->job, c.job);
        // The owner is the connection that sent the opening command, 5 in every case.
        EXPECT_EQ(tracker.open()->owner, 5u);
    }
}

}  // namespace
}  // namespace usbtest
