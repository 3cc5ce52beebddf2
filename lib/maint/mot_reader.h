#pragma once
// MotReader: reads a Motorola S-record firmware file into one memory image.

namespace zyl {

class MotReader {
public:
    MotReader() = default;
};

}  // namespace zyl
