#pragma once
// Numbers identifying the library's threads and workers in the diagnostic
// log: small, unique in the process, never 0.

#include <cstdint>

namespace zyl::platform {

int32_t nextThreadNumber();

}  // namespace zyl::platform
