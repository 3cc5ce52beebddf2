/*
 * Implements FileAccess over C stdio streams, with a FileHandle being the FILE pointer. Callers
 * open a file with openRead or createWrite and pass the handle to the read, write, seek and size
 * calls. close finishes the file and nulls the caller's handle variable. The buffered reader holds
 * the address of that variable, so a handle that is closed and cleared reads as the end of data.
 * readerNext serves bytes from the buffer and falls back to readerRefill, which refills with fread
 * or, without a buffer, reads single bytes. Memory comes from calloc and returns through release.
 */
#include "print/file_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "print/text_integer.h"

namespace zyl {

namespace {

// The file system seam: standard C streams (opened for reading by the
// platform layer, which checks the file's type), so this file needs no OS
// header. A handle is the stream pointer.
std::FILE *stream(FileHandle handle)
{
    return static_cast<std::FILE *>(handle);
}

}  // namespace

int FileAccess::openRead(const char *name, FileHandle *rHandle)
{
    *rHandle = nullptr;
    // The handle was cleared first, so callers see nullptr on every failure path.
    if (name == nullptr) return 1;
    // Only regular files: a FIFO or a device at the name would block the
    // open or the reads for ever.
    std::FILE *f = platform::openRegularRead(name);
    if (f == nullptr) return 1;
    *rHandle = f;
    return 0;
}

int FileAccess::createWrite(const char *name, FileHandle *rHandle)
{
    *rHandle = nullptr;
    if (name == nullptr) return 1;
    // "wb" truncates an existing file.
    std::FILE *f = std::fopen(name, "wb");
    if (f == nullptr) return 1;
    *rHandle = f;
    return 0;
}

int FileAccess::readExact(FileHandle handle, void *buffer, const uint32_t *rCount)
{
    if (handle == nullptr) return 1;
    const size_t want = *rCount;
    if (want == 0) return 0;
    // A short read fails; the bytes already read stay in the buffer.
    return std::fread(buffer, 1, want, stream(handle)) == want ? 0 : 1;
}

int FileAccess::readExact(FileHandle handle, void *buffer, const uint16_t *rCount)
{
    // Widens the count and uses the 32-bit overload.
    const uint32_t count = *rCount;
    return readExact(handle, buffer, &count);
}

int FileAccess::write(FileHandle handle, const void *buffer, uint32_t *rCount)
{
    if (handle == nullptr) {
        *rCount = 0;
        return 1;
    }
    const size_t want = *rCount;
    // A zero count skips fwrite and still flushes.
    const size_t done = want == 0 ? 0 : std::fwrite(buffer, 1, want, stream(handle));
    *rCount = static_cast<uint32_t>(done);
    // A short write fails without flushing. A complete write is flushed, so its data has left the
    // stream's buffer before the call returns.
    if (done != want) return 1;
    return std::fflush(stream(handle)) == 0 ? 0 : 1;
}

int FileAccess::close(FileHandle *rHandle)
{
    // Closing an empty handle succeeds, so a second close does nothing.
    if (*rHandle == nullptr) return 0;
    const int rc = std::fclose(stream(*rHandle));
    *rHandle = nullptr;
    return rc == 0 ? 0 : 1;
}

int FileAccess::seek(FileHandle handle, uint32_t offset)
{
    if (handle == nullptr) return 1;
    return std::fseek(stream(handle), static_cast<long>(offset), SEEK_SET) == 0 ? 0 : 1;
}

int FileAccess::size(FileHandle handle, uint32_t *rSize)
{
    if (handle == nullptr) return 1;
    std::FILE *f = stream(handle);
    // The position is saved and restored, so the read position does not move. For example, at
    // offset 100 in a 5000-byte file, the size is 5000 and the position is 100 again.
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 1;
    const long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < 0) return 1;
    if (static_cast<unsigned long>(end) > 0xFFFFFFFFul) return 1;
    *rSize = static_cast<uint32_t>(end);
    return 0;
}

int FileAccess::readByte(FileHandle handle, uint8_t *rByte)
{
    *rByte = 0;
    if (handle == nullptr) return 1;
    const int c = std::fgetc(stream(handle));
    if (c == EOF) return 1;
    *rByte = static_cast<uint8_t>(c);
    return 0;
}

uint8_t FileAccess::readChar(FileHandle handle)
{
    uint8_t byte = 0;
    // A real 0xFF data byte looks the same as the end of the file.
    return readByte(handle, &byte) == 0 ? byte : 0xFF;
}

int FileAccess::readInteger(FileHandle handle, int32_t *rValue)
{
    TextInteger integer;
    // Feeds bytes until the TextInteger leaves More. The value is stored whatever the final state
    // is.
    while (integer.feed(readChar(handle)) == TextInteger::State::More) {}
    *rValue = integer.value();
    return integer.state() == TextInteger::State::Number ? 1 : 0;
}

void *FileAccess::allocate(uint32_t size)
{
    // A zero size is rounded up to one byte, so a zero request still gets a non-null block when
    // memory allows.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void FileAccess::release(void *block)
{
    std::free(block);
}

int FileAccess::readerStart(BufferedReader &reader, FileHandle *handle, uint32_t bufferSize)
{
    // Resets the reader first, so a failed start leaves no stale buffer or handle.
    reader = BufferedReader{};
    reader.file = handle;
    if (bufferSize != 0) {
        reader.buffer = static_cast<uint8_t *>(allocate(bufferSize));
        if (reader.buffer == nullptr) {
            reader.file = nullptr;
            return 0;
        }
    }
    reader.size = bufferSize;
    return 1;
}

int FileAccess::readerRefill(BufferedReader &reader, uint8_t *rByte)
{
    *rByte = 0;
    if (reader.file == nullptr || *reader.file == nullptr) return 0;
    // Without a buffer, each refill is one readByte.
    if (reader.buffer == nullptr) return readByte(*reader.file, rByte) == 0 ? 1 : 0;
    // Reads up to size bytes; 0 bytes means the end or an error. The first byte is handed out at
    // once, leaving position 1 and available got minus 1.
    const size_t got = std::fread(reader.buffer, 1, reader.size, stream(*reader.file));
    reader.position = 0;
    reader.available = static_cast<uint32_t>(got);
    if (got == 0) return 0;
    *rByte = reader.buffer[reader.position++];
    --reader.available;
    return 1;
}

int FileAccess::readerRead(BufferedReader &reader, void *buffer, uint32_t *rCount)
{
    uint8_t *out = static_cast<uint8_t *>(buffer);
    const uint32_t want = *rCount;
    uint32_t done = 0;
    while (done < want) {
        if (reader.available != 0) {
            // Takes the smaller of what is still wanted and what is buffered. For example, with 10
            // wanted and 4 available, it copies 4 and then refills.
            const uint32_t take = want - done < reader.available ? want - done : reader.available;
            std::memcpy(out + done, reader.buffer + reader.position, take);
            reader.position += take;
            reader.available -= take;
            done += take;
            continue;
        }
        uint8_t byte = 0;
        // A refill delivers one byte directly; the rest stay buffered for the next pass of the
        // loop.
        if (readerRefill(reader, &byte) == 0) break;
        out[done++] = byte;
    }
    *rCount = done;
    // *rCount now holds the count delivered, which is less than requested when the data ran out.
    return done == want ? 1 : 0;
}

void FileAccess::readerEnd(BufferedReader &reader)
{
    // The release goes to free, which does nothing for nullptr, so ending an unbuffered reader
    // only clears the record.
    release(reader.buffer);
    reader = BufferedReader{};
}

}  // namespace zyl
