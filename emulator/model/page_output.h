#pragma once
// Writes each completed page as `<serial>-<seq>-job<NNN>.png` plus a `.json`
// record beside it, never over an existing file: a taken name moves the page
// to the next free sequence number. Encoding runs on a thread of its own so that receiving the
// next page never waits for it; both files appear under their final names only
// when complete (JSON first, PNG last), so a waiter that sees the PNG also
// finds the record.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol.h"

namespace zylemu {

struct Page {
    std::string serial;
    uint32_t sequence = 0;
    uint8_t job = 0;
    uint16_t copies = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t mediaCode = 0;
    uint8_t cutMode = 0;
    uint8_t printMode = 0;
    std::string time;  // UTC, ISO 8601
    Bytes data;        // width x 3 x height bytes, exactly as received
};

// Where finished pages go; the printer model hands pages over and forgets them.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void submit(Page page) = 0;
    // An empty buffer with room for `size` bytes to receive a page into.
    virtual Bytes takeBuffer(size_t size)
    {
        Bytes buffer;
        buffer.reserve(size);
        return buffer;
    }
};

class PageWriter : public PageSink {
public:
    explicit PageWriter(std::string directory);
    ~PageWriter() override;  // writes what is still queued, then stops
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    void submit(Page page) override;
    // Hands out the buffers of written pages again: memory that is already
    // mapped, so receiving a page does not fault in fresh pages.
    Bytes takeBuffer(size_t size) override;
    // Blocks until every submitted page is on disk.
    void flush();
    const std::string &directory() const { return m_directory; }
    // Pages that could not be written (disk full, directory gone).
    uint64_t failures() const;

    static std::string baseName(const Page &page);
    // Writes one page synchronously under the first free name from its
    // sequence number on (page.sequence is raised to it); false and a
    // reason on failure.
    static bool write(const std::string &directory, Page &page, std::string *error);

private:
    void run();

    std::string m_directory;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Page> m_queue;
    std::vector<Bytes> m_spare;
    bool m_busy = false;
    bool m_stop = false;
    uint64_t m_failures = 0;
    uint32_t m_nextSequence = 0;  // the writer thread's: past the last page written
    std::thread m_thread;
};

std::string utcNow();

}  // namespace zylemu
