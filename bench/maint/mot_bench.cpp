// The S-record reader against objcopy on the same 4 MiB S3 file, both doing
// the whole job: zylusb_newMotFile of libR7310Mainte.so (the reader's two
// passes into an image, on an object opened for download on a virtual
// printer), the reader class alone, and objcopy as a process converting the
// file to binary.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "maint/mot_reader.h"
#include "virtual_printer.h"
#include "zylusb.h"

namespace {

// 4 MiB divides into exactly 131072 records of 32 bytes, so the last record ends at the image's
// last byte and the reader's image size must equal kImageBytes.
constexpr uint32_t kImageBytes = 4u * 1024u * 1024u;
constexpr uint32_t kRecordBytes = 32;

// A 4 MiB image in S3 records of 32 data bytes, written once per run.
class S3File {
public:
    S3File()
    {
        std::random_device rd;
        // The random suffix gives each run its own directory, which the destructor removes with
        // everything in it.
        m_dir = std::filesystem::temp_directory_path() / ("zyl-bench-mot-" + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "image.s3").string();
        // A fixed seed gives the same data bytes on every run, so runs compare on identical input.
        std::mt19937 gen(7);
        static const char *hex = "0123456789ABCDEF";
        std::string text;
        // Each record line is 80 characters ("S3", count 2, address 8, data 64, checksum 2, CRLF
        // 2); 131072 lines make 10485760 characters, so 11 MiB holds the text without regrowing.
        text.reserve(11u * 1024u * 1024u);
        auto put = [&](uint32_t b) {
            text.push_back(hex[(b >> 4) & 15]);
            text.push_back(hex[b & 15]);
        };
        for (uint32_t address = 0; address < kImageBytes; address += kRecordBytes) {
            // The count byte covers the 4 address bytes, 32 data bytes and 1 checksum byte: 4 + 32
            // + 1 = 37.
            const uint32_t count = kRecordBytes + 5;
            uint32_t sum = count;
            text += "S3";
            put(count);
            for (int i = 3; i >= 0; --i) {
                const uint32_t b = (address >> (8 * i)) & 0xFF;
                sum += b;
                put(b);
            }
            for (uint32_t i = 0; i < kRecordBytes; ++i) {
                const uint32_t b = gen() & 0xFF;
                sum += b;
                put(b);
            }
            // The checksum is the one's complement of the low byte of count + address + data; for
            // example a sum whose low byte is 0x2A gives 0xD5.
            put(255 - (sum & 0xFF));
            text += "\r\n";
        }
        text += "S70500000000FA\r\n";
        std::ofstream(m_path, std::ios::binary) << text;
        // Rates are given in text bytes read, not in image bytes produced.
        m_textBytes = text.size();
    }
    ~S3File()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string &path() const { return m_path; }
    std::string output() const { return (m_dir / "image.bin").string(); }
    size_t textBytes() const { return m_textBytes; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
    size_t m_textBytes = 0;
};

const S3File &file()
{
    // Built on first use, outside any timed loop, and shared by all three benchmarks; it is
    // destroyed at exit.
    static const S3File f;
    return f;
}

void BM_NewMotFile(benchmark::State &state)
{
    const S3File &f = file();
    zyltest::VirtualPrinter printer;
    // The library finds the printer through this variable, so it must be set before the open call.
    setenv("QORUSB_DEVICE_DIR", printer.deviceDir().c_str(), 1);
    uint16_t code = 0;
    // A zero return is a failed open; the benchmark then stops before any timing.
    if (zylusb_openDownload(-1, &code) == 0) {
        state.SkipWithError("the download open failed");
        return;
    }
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t *image = zylusb_newMotFile(f.path().c_str(), &size, nullptr, nullptr, nullptr, &code);
        if (image == nullptr || size != kImageBytes) {
            state.SkipWithError("the reader refused the file");
            break;
        }
        // Each image is freed every round, so memory does not grow over long runs.
        zylusb_disposMotFile(image);
    }
    zylusb_close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.textBytes()));
}
BENCHMARK(BM_NewMotFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotReader(benchmark::State &state)
{
    const S3File &f = file();
    zyl::MotReader reader;
    for (auto _ : state) {
        uint32_t size = 0;
        uint16_t code = 0;
        uint8_t *image = reader.newImage(f.path().c_str(), &size, nullptr, nullptr, nullptr, &code);
        if (image == nullptr || size != kImageBytes) {
            state.SkipWithError("the reader refused the file");
            break;
        }
        zyl::MotReader::disposeImage(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.textBytes()));
}
BENCHMARK(BM_MotReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Objcopy(benchmark::State &state)
{
    const S3File &f = file();
    // Single quotes keep the paths as one shell word each; objcopy overwrites the same output file
    // every round.
    const std::string command = "objcopy -I srec -O binary '" + f.path() + "' '" + f.output() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("objcopy failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.textBytes()));
}
BENCHMARK(BM_Objcopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
