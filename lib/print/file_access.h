#pragma once
// FileAccess: the object's file and memory service. It keeps no state of its
// own: callers keep a file handle in a variable of their own and pass its
// address, and a buffered reader is a small record owned by its caller.
//
// Conventions: every operation returns 0 for success and 1 for failure,
// except readChar (a byte, 0xFF at the end), readInteger and the buffered
// reader's start, next and read (1 for success, 0 for failure).

#include <cstdint>

namespace zyl {

// An open file; nullptr means "no file".
using FileHandle = void *;

// Sequential reading through a buffer of the caller's chosen size.
struct BufferedReader {
    FileHandle *file = nullptr;  // address of the caller's handle variable
    uint8_t *buffer = nullptr;   // none when the size is 0 (byte by byte)
    uint32_t available = 0;      // bytes of the buffer not yet delivered
    uint32_t position = 0;       // index of the next byte to deliver
    uint32_t size = 0;           // buffer size
};

class FileAccess {
public:
    FileAccess() = default;

    // Opens an existing file for reading.
    int openRead(const char *name, FileHandle *rHandle);
    // Creates a file, or truncates an existing one, for writing.
    int createWrite(const char *name, FileHandle *rHandle);
    // Reads exactly *rCount bytes; *rCount is left as requested.
    int readExact(FileHandle handle, void *buffer, const uint32_t *rCount);
    int readExact(FileHandle handle, void *buffer, const uint16_t *rCount);
    // Writes *rCount bytes; *rCount becomes the number written.
    int write(FileHandle handle, const void *buffer, uint32_t *rCount);
    // Closes a non-null handle and clears it.
    int close(FileHandle *rHandle);
    // Sets the position to offset bytes from the start.
    int seek(FileHandle handle, uint32_t offset);
    // The file's size; fails for files of 4 GiB and more.
    int size(FileHandle handle, uint32_t *rSize);
    // One byte; fails at the end of the file (the byte is then 0).
    int readByte(FileHandle handle, uint8_t *rByte);
    // One byte, or 0xFF at the end of the file or on error.
    uint8_t readChar(FileHandle handle);
    // The next integer of a text file (TextInteger): 1 with the value, or 0
    // (value 0) when none is left or the next one is refused.
    int readInteger(FileHandle handle, int32_t *rValue);

    // Zero-filled memory; nullptr when memory is short.
    void *allocate(uint32_t size);
    void release(void *block);

    // Buffered reader. start: 1, or 0 when the buffer cannot be allocated;
    // a size of 0 reads byte by byte. next: 1 with the byte, 0 at the end
    // (byte 0). read: 1 when all *rCount bytes were delivered, else 0;
    // *rCount becomes the number delivered. end: frees and clears.
    int readerStart(BufferedReader &reader, FileHandle *handle, uint32_t bufferSize);
    int readerNext(BufferedReader &reader, uint8_t *rByte)
    {
        if (reader.available != 0) {
            *rByte = reader.buffer[reader.position++];
            --reader.available;
            return 1;
        }
        return readerRefill(reader, rByte);
    }
    int readerRead(BufferedReader &reader, void *buffer, uint32_t *rCount);
    void readerEnd(BufferedReader &reader);

private:
    int readerRefill(BufferedReader &reader, uint8_t *rByte);
};

}  // namespace zyl
