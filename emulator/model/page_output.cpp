#include "page_output.h"

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "file_util.h"
#include "sha256.h"

namespace zylemu {
namespace {

// Written pages whose buffers are kept for the next pages.
constexpr size_t kSpareBuffers = 2;
// Pages that may wait for encoding before a new one has to wait.
constexpr size_t kMaxQueuedPages = 16;
// Sequence numbers a page tries before it gives up on finding a free name.
constexpr int kMaxNameAttempts = 100000;

bool writePng(const std::string &path, const Page &page, std::string *error)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "PNG encoding failed for " + path;
        return false;
    }
    png_init_io(png, file);
    // Fast settings: pages are large and tests wait for them.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, page.width, page.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = size_t(page.width) * 3;
    for (uint32_t y = 0; y < page.height; ++y) png_write_row(png, const_cast<png_bytep>(page.data.data() + y * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(file) == 0;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

std::string pageJson(const Page &page, const std::string &pngName)
{
    std::string json = "{\n";
    auto field = [&](const char *name, const std::string &value, bool quoted, bool last = false) {
        json += "  \"";
        json += name;
        json += "\": ";
        if (quoted) json += '"';
        json += value;
        if (quoted) json += '"';
        json += last ? "\n" : ",\n";
    };
    field("serial", page.serial, true);
    field("sequence", std::to_string(page.sequence), false);
    field("png", pngName, true);
    field("job", std::to_string(page.job), false);
    field("copies", std::to_string(page.copies), false);
    field("width", std::to_string(page.width), false);
    field("height", std::to_string(page.height), false);
    field("media_code", std::to_string(page.mediaCode), false);
    field("cut_mode", std::to_string(page.cutMode), false);
    field("print_mode", std::to_string(page.printMode), false);
    field("bytes", std::to_string(page.data.size()), false);
    field("sha256", Sha256::hex(page.data.data(), page.data.size()), true);
    field("time", page.time, true, true);
    json += "}\n";
    return json;
}

}  // namespace

std::string utcNow()
{
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
    return text;
}

PageWriter::PageWriter(std::string directory) : m_directory(std::move(directory))
{
    m_thread = std::thread([this] { run(); });
}

PageWriter::~PageWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PageWriter::submit(Page page)
{
    {
        std::unique_lock lock(m_mutex);
        // Pages normally leave far faster than a printer takes them in; a
        // client that outruns the encoder for long waits here instead of
        // the queue growing without bound.
        m_idle.wait(lock, [this] { return m_queue.size() < kMaxQueuedPages; });
        m_queue.push_back(std::move(page));
    }
    m_wake.notify_one();
}

Bytes PageWriter::takeBuffer(size_t size)
{
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < m_spare.size(); ++i) {
            if (m_spare[i].capacity() >= size) {
                Bytes buffer = std::move(m_spare[i]);
                m_spare.erase(m_spare.begin() + long(i));
                return buffer;
            }
        }
    }
    return PageSink::takeBuffer(size);
}

void PageWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

uint64_t PageWriter::failures() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

std::string PageWriter::baseName(const Page &page)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s-%06u-job%03u", page.serial.c_str(), page.sequence, unsigned(page.job));
    return name;
}

bool PageWriter::write(const std::string &directory, Page &page, std::string *error)
{
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // The photo is encoded once under a name of this process, then given
    // the page's name. Temporary names do not end in .png or .json, so
    // nobody picks them up.
    const std::string partial = directory + "/." + page.serial + "-" + std::to_string(::getpid()) + ".png.part";
    if (!writePng(partial, page, error)) {
        std::filesystem::remove(partial, ec);
        return false;
    }
    // A page never replaces a file: when a name is taken (a state file that
    // was reset, another printer of that serial writing here) the page takes
    // the next free sequence number. The record goes first, the PNG last.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, ++page.sequence) {
        const std::string base = directory + "/" + baseName(page);
        if (std::filesystem::exists(base + ".png", ec) || std::filesystem::exists(base + ".json", ec)) continue;
        const NewName record = createFileAtomically(base + ".json", pageJson(page, baseName(page) + ".png"), error);
        if (record == NewName::taken) continue;
        if (record == NewName::failed) break;
        const NewName png = renameToNewName(partial, base + ".png", error);
        if (png == NewName::done) return true;
        std::filesystem::remove(base + ".json", ec);
        if (png == NewName::failed) break;
    }
    if (error->empty()) *error = "no free page name in " + directory;
    std::filesystem::remove(partial, ec);
    return false;
}

void PageWriter::run()
{
    // Encoding yields to receiving: on a busy machine the next page's data
    // phase runs first and the files follow.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) break;  // stop requested and nothing left
        Page page = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        std::string error;
        // Past the last page written: once a name was taken, the printer's
        // own count lags behind the names and would try them all again.
        page.sequence = std::max(page.sequence, m_nextSequence);
        bool ok = write(m_directory, page, &error);
        if (ok) m_nextSequence = page.sequence + 1;
        if (!ok) std::fprintf(stderr, "zyl-virtual-printer: page not written: %s\n", error.c_str());
        lock.lock();
        if (m_spare.size() < kSpareBuffers) {
            page.data.clear();
            m_spare.push_back(std::move(page.data));
        }
        m_busy = false;
        if (!ok) ++m_failures;
        m_idle.notify_all();  // wakes flush() and a submit() waiting for room
    }
    m_idle.notify_all();
}

}  // namespace zylemu
