// Header decoding: reply kind, reason, state, category and detail bytes to
// verdict and result code.

#include <gtest/gtest.h>

#include "transport/response_decode.h"

namespace zyl {
namespace {

// One row of the header table: the five header bytes, the mode passed to decodeResponse, and the
// expected ok flag and code.
struct DecodeCase {
    uint8_t kind, reason, category, detail, state;
    DecodeMode mode;
    int ok;
    uint16_t code;
};

constexpr DecodeMode kE = DecodeMode::ErrorReply;
constexpr DecodeMode kS = DecodeMode::Status;

TEST(ResponseDecode, HeaderBytesGiveCodeAndVerdict)
{
    // The rows follow a pattern. Error reasons 0x01 to 0x05 give 2600 plus the reason, 0x31 to
    // 0x37 give 2100 plus the low digit, and 0x61 to 0x6D give 2200 plus the offset from 0x61.
    // Reason 0x11 takes its code from the category and detail bytes. Reasons just past each run
    // (0x06, 0x38, 0x6E) and a kind that does not fit the mode give 2504. In Status mode, only
    // state 0x00 and the 0x6x states keep ok at 1.
    const DecodeCase cases[] = {
        // error replies, by reason
        {2, 0x01, 0, 0, 0, kE, 0, 2601},
        {2, 0x03, 0, 0, 0, kE, 0, 2603},
        {2, 0x05, 0, 0, 0, kE, 0, 2605},
        {2, 0x06, 0, 0, 0, kE, 0, 2504},
        {2, 0x11, 6, 5, 0, kE, 0, 2305},
        {2, 0x11, 6, 1, 0, kE, 0, 2309},
        {2, 0x11, 9, 9, 0, kE, 0, 2504},
        {2, 0x21, 0, 0, 0, kE, 0, 2100},
        {2, 0x31, 0, 0, 0, kE, 0, 2101},
        {2, 0x37, 0, 0, 0, kE, 0, 2107},
        {2, 0x38, 0, 0, 0, kE, 0, 2504},
        {2, 0x61, 0, 0, 0, kE, 0, 2200},
        {2, 0x63, 0, 0, 0, kE, 0, 2202},
        {2, 0x6D, 0, 0, 0, kE, 0, 2212},
        {2, 0x6E, 0, 0, 0, kE, 0, 2504},
        {2, 0x00, 0, 0, 0, kE, 0, 2504},
        // normal replies, by state
        {1, 0, 0, 0, 0x00, kS, 1, 0},
        {1, 0, 1, 30, 0x11, kS, 0, 2504},
        {1, 0, 5, 73, 0x11, kS, 0, 2307},
        {1, 0, 0, 0, 0x21, kS, 0, 2100},
        {1, 0, 0, 0, 0x34, kS, 0, 2104},
        {1, 0, 0, 0, 0x61, kS, 1, 2200},
        {1, 0, 0, 0, 0x63, kS, 1, 2202},
        {1, 0, 0, 0, 0x6D, kS, 1, 2212},
        {1, 0, 0, 0, 0x01, kS, 0, 2504},
        // a kind that does not fit the mode
        {1, 0x03, 0, 0, 0, kE, 0, 2504},
        {2, 0x00, 0, 0, 0x00, kS, 0, 2504},
        {3, 0x00, 0, 0, 0x00, kS, 0, 2504},
    };
    for (const DecodeCase &c : cases) {
        // Kind, reason, category and detail sit at offsets 0 to 3 and state at offset 7; offsets 8
        // and 9, which response() fills with the payload length, stay zero here.
        const uint8_t header[10] = {c.kind, c.reason, c.category, c.detail, 0, 0, 0, c.state, 0, 0};
        const Verdict v = decodeResponse(header, c.mode);
        // The streamed kind/reason/state triple names the failing row, since the table rows carry
        // no names.
        EXPECT_EQ(v.ok, c.ok) << int(c.kind) << "/" << int(c.reason) << "/" << int(c.state);
        EXPECT_EQ(v.code, c.code) << int(c.kind) << "/" << int(c.reason) << "/" << int(c.state);
    }
}

TEST(ResponseDecode, ErrorDetailRangesAndTheirEdges)
{
    struct DetailCase {
        uint8_t category, detail;
        uint16_t code;
    };
    // Each accepted detail range is probed at both edges. For category 5, details 33 and 34 give
    // 2307 while 35 gives 2504, and 65 to 71 pass while 72 fails. Categories 0 and 7 give 2504 for
    // the details tried.
    const DetailCase cases[] = {
        {1, 1, 2500},  {1, 21, 2500}, {1, 22, 2504}, {1, 41, 2500}, {1, 40, 2504}, {2, 10, 2500}, {2, 11, 2504},
        {3, 5, 2500},  {3, 6, 2504},  {3, 8, 2500},  {3, 17, 2500}, {3, 18, 2504}, {4, 5, 2500},  {4, 0, 2504},
        {5, 1, 2307},  {5, 6, 2504},  {5, 17, 2307}, {5, 21, 2307}, {5, 33, 2307}, {5, 34, 2307}, {5, 35, 2504},
        {5, 65, 2307}, {5, 71, 2307}, {5, 72, 2504}, {5, 73, 2307}, {5, 81, 2307}, {6, 1, 2309},  {6, 2, 2306},
        {6, 4, 2306},  {6, 5, 2305},  {6, 9, 2305},  {6, 10, 2504}, {7, 1, 2504},  {0, 0, 2504},
    };
    for (const DetailCase &c : cases) {
        // A kind-2, reason-0x11 error reply, the one reason whose code comes from the category and
        // detail bytes.
        const uint8_t header[10] = {2, 0x11, c.category, c.detail, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(decodeErrorDetail(header), c.code) << int(c.category) << "/" << int(c.detail);
    }
}

}  // namespace
}  // namespace zyl
