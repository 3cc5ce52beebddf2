#pragma once
// The process-wide pipe-dead flags. A flag is set when a worker transfer of
// that direction timed out (or an open failed with 2600) and is never
// cleared: while set, pipes of that direction are never closed, since an
// abandoned worker may still use them. Read without the global lock.

#include <atomic>
#include <cstdint>

namespace zyl {

struct PipeHealth {
    std::atomic<int32_t> writePipeDead{0};
    std::atomic<int32_t> readPipeDead{0};
};

// Created on first use and never destroyed (workers may outlive static destruction).
PipeHealth &pipeHealth();

}  // namespace zyl
