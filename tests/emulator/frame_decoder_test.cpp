// The length-prefixed framing of the virtual printer's TCP side, on its own:
// whole, empty, split and oversized messages, fed in every chunking.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Result = zylframe::FrameDecoder::Result;

Bytes framed(const Bytes &message)
{
    // A frame is the 4-byte little-endian length from zylframe::header, followed by the message.
    auto head = zylframe::header(static_cast<uint32_t>(message.size()));
    Bytes bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FrameDecoder, HeaderIsLittleEndian)
{
    // Four distinct bytes show the order: the least significant byte comes first.
    auto h = zylframe::header(0x01020304u);
    EXPECT_EQ(Bytes(h.begin(), h.end()), (Bytes{0x04, 0x03, 0x02, 0x01}));
}

struct Case {
    const char *name;
    Bytes stream;
    std::vector<Bytes> messages;  // what comes out, in order
    Result last;                  // the answer once they are taken
};

std::vector<Case> cases()
{
    // "body cut short" announces 8 bytes but only 3 follow. "one byte too long" announces
    // 0x00040001 = 262145 and is refused from the header alone. "bad length after a good message"
    // announces 0x80000000 after a whole frame, which still comes out first.
    const Bytes status = {0x01, 0x00, 0x00, 0x00};
    const Bytes block(4096, 0x5A);
    // Exactly kMaxMessage bytes must still come out as a message.
    const Bytes largest(zylframe::kMaxMessage, 0x11);
    return {
        {"one message", framed(status), {status}, Result::NeedMore},
        {"zero-length message", framed({}), {Bytes{}}, Result::NeedMore},
        {"empty between two",
         concat({framed(status), framed({}), framed(block)}),
         {status, Bytes{}, block},
         Result::NeedMore},
        {"header only", {0x04, 0x00, 0x00, 0x00}, {}, Result::NeedMore},
        {"part of a header", {0x04, 0x00}, {}, Result::NeedMore},
        {"body cut short", concat({framed(status), Bytes{0x08, 0, 0, 0, 1, 2, 3}}), {status}, Result::NeedMore},
        {"largest allowed", framed(largest), {largest}, Result::NeedMore},
        {"one byte too long", {0x01, 0x00, 0x04, 0x00}, {}, Result::Oversized},
        {"length far too long", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, {}, Result::Oversized},
        {"bad length after a good message",
         concat({framed(status), Bytes{0x00, 0x00, 0x00, 0x80}}),
         {status},
         Result::Oversized},
    };
}

// Every case fed whole, byte by byte, and in chunks of 3 and 4097 bytes: the
// messages must not depend on how the stream was cut.
TEST(FrameDecoder, MessagesDoNotDependOnHowTheStreamIsCut)
{
    for (const Case &c : cases()) {
        // Chunk 0 stands for the whole stream in a single feed.
        for (size_t chunk : {size_t(0), size_t(1), size_t(3), size_t(4097)}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            zylframe::FrameDecoder decoder;
            std::vector<Bytes> out;
            Result result = Result::NeedMore;
            size_t step = chunk == 0 ? c.stream.size() : chunk;
            for (size_t at = 0; at < c.stream.size(); at += step) {
                size_t n = std::min(step, c.stream.size() - at);
                decoder.feed(c.stream.data() + at, n);
                Bytes message;
                while ((result = decoder.next(message)) == Result::Message) out.push_back(message);
            }
            EXPECT_EQ(out, c.messages);
            EXPECT_EQ(result, c.last);
            // Once drained, ready() is false on NeedMore but stays true after Oversized.
            EXPECT_EQ(decoder.ready(), c.last == Result::Oversized);
        }
    }
}

TEST(FrameDecoder, ReadyTellsAWholeMessageFromAPartOfOne)
{
    zylframe::FrameDecoder decoder;
    Bytes two = concat({framed({1, 2, 3}), framed({4})});
    decoder.feed(two.data(), 9);  // the first message and one byte of the second header
    // ready() is true as soon as one whole frame is buffered, even with bytes of the next header
    // behind it.
    EXPECT_TRUE(decoder.ready());
    Bytes message;
    ASSERT_EQ(decoder.next(message), Result::Message);
    EXPECT_EQ(message, (Bytes{1, 2, 3}));
    // The bytes left over are only part of a header, which does not count as ready.
    EXPECT_FALSE(decoder.ready());
    decoder.feed(two.data() + 9, two.size() - 9);
    EXPECT_TRUE(decoder.ready());
    ASSERT_EQ(decoder.next(message), Result::Message);
    EXPECT_EQ(message, (Bytes{4}));
    // Both frames have been taken and nothing is left buffered.
    EXPECT_EQ(decoder.buffered(), 0u);
}

}  // namespace
