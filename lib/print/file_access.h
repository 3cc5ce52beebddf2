#pragma once
// FileAccess: the object's file and memory service (open, read, write,
// seek, size, close, buffered sequential reading, memory blocks).

namespace zyl {

class FileAccess {
public:
    FileAccess() = default;
};

}  // namespace zyl
