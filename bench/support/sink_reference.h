#pragma once
// The reference of the page-forwarding benchmarks: the same page, in the
// same messages, into a plain SEQPACKET sink, the ceiling the machine's
// socket path allows. The caller reports the rates.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "seqpacket_sink.h"

namespace zylbench {

inline void pageIntoPlainSocketSink(benchmark::State &state, const std::vector<uint8_t> &page, size_t piece)
{
    zylemu::SeqpacketSink sink(page.size());
    if (!sink.ok()) {
        state.SkipWithError("socketpair failed");
        return;
    }
    for (auto _ : state) {
        if (!sink.sendChunk(page.data(), piece)) {
            state.SkipWithError("sink stopped");
            break;
        }
    }
}

}  // namespace zylbench
