// libFuzzer target: any bytes as the text of a sharpening file. A text read
// to the end stores at most nine values, the last one 0 when it came short;
// nine values written back as plain decimal numbers read the same again.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "print/correction_files.h"

namespace {

zyl::SharpeningText::State readAll(const uint8_t *data, size_t size, zyl::SharpeningText &text)
{
    for (size_t i = 0; i < size && text.state() == zyl::SharpeningText::State::More; ++i) text.feed(data[i]);
    return text.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zyl::SharpeningText text;
    const zyl::SharpeningText::State state = readAll(data, size, text);
    if (state == zyl::SharpeningText::State::More || text.stored() == 0 || text.stored() > 9) std::abort();
    if (state == zyl::SharpeningText::State::Short) {
        if (text.values()[text.stored() - 1] != 0) std::abort();
        return 0;
    }
    if (text.stored() != 9) std::abort();
    std::string again;
    for (int i = 0; i < 9; ++i) again += std::to_string(text.values()[i]) + (i % 3 == 2 ? "\n" : " ");
    zyl::SharpeningText reread;
    if (readAll(reinterpret_cast<const uint8_t *>(again.data()), again.size(), reread) !=
        zyl::SharpeningText::State::Done)
        std::abort();
    for (int i = 0; i < 9; ++i)
        if (reread.values()[i] != text.values()[i]) std::abort();
    return 0;
}
