// How fast the USB broker passes a page on: an 1844 x 1240 page sent in
// 4096-byte messages (as the SDK streams it) to the broker's device socket;
// each message goes out as one OUT transfer to an in-memory endpoint, which
// answers once the whole page has arrived (the answer comes back as an IN
// transfer, so it proves every byte went through). Beside it, the same
// messages into a plain SEQPACKET sink in the same run: the ceiling the
// machine allows. Rates are bytes per second; usb2_ratio compares with the
// 40 MB/s USB 2.0 moves in practice.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include "bulk_pipe.h"
#include "log.h"
#include "printer_session.h"
#include "seqpacket_client.h"
#include "sink_reference.h"

namespace {

constexpr size_t kPageBytes = size_t(1844) * 3 * 1240;
constexpr size_t kPiece = 4096;
constexpr double kUsb2BytesPerSecond = 40e6;

// The printer's side of the bus in memory: takes OUT transfers, answers one
// IN transfer per page received.
class MemoryEndpoint : public zylbroker::BulkPipe {
public:
    zylbroker::TransferResult write(const uint8_t *, size_t size, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received += size;
        if (m_received >= kPageBytes) {
            m_received -= kPageBytes;
            m_answers.push_back({1, 0, 0, 0});
            m_ready.notify_one();
        }
        return {zylbroker::TransferStatus::Ok, size};
    }
    zylbroker::TransferResult read(uint8_t *data, size_t capacity, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_answers.empty(); }))
            return {zylbroker::TransferStatus::Timeout, 0};
        const std::vector<uint8_t> a = std::move(m_answers.front());
        m_answers.pop_front();
        const size_t n = std::min(capacity, a.size());
        std::copy(a.begin(), a.begin() + long(n), data);
        return {zylbroker::TransferStatus::Ok, n};
    }
    bool clearHalt(bool) override { return true; }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    size_t m_received = 0;
    std::deque<std::vector<uint8_t>> m_answers;
};

std::vector<uint8_t> testPage()
{
    std::vector<uint8_t> page(kPageBytes);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 31 + i / 4096);
    return page;
}

void report(benchmark::State &state)
{
    const double bytes = double(state.iterations()) * double(kPageBytes);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["usb2_ratio"] = benchmark::Counter(bytes / kUsb2BytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_PageThroughBroker(benchmark::State &state)
{
    char pattern[] = "/tmp/zyl-broker-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = pattern;
    zylbroker::setQuiet(true);
    {
        MemoryEndpoint endpoint;
        zylbroker::SessionConfig config;
        config.directory = dir;
        config.socketName = "7d3a-0b52-BENCH001.sock";
        config.serial = "BENCH001";
        zylbroker::PrinterSession session(endpoint, config);
        std::string error;
        zylemu::SeqpacketClient client;
        if (!session.start(&error) || !client.connect(session.socketPath())) {
            state.SkipWithError(("broker did not start: " + error).c_str());
        } else {
            const std::vector<uint8_t> page = testPage();
            for (auto _ : state) {
                for (size_t pos = 0; pos < kPageBytes; pos += kPiece)
                    client.send(page.data() + pos, std::min(kPiece, kPageBytes - pos));
                if (!client.receive(10000)) {
                    state.SkipWithError("no answer after the page");
                    break;
                }
            }
            report(state);
        }
        client.close();
        session.stop();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Reference: the same messages into a thread that only receives them.
void BM_PageIntoPlainSocketSink(benchmark::State &state)
{
    zylbench::pageIntoPlainSocketSink(state, testPage(), kPiece);
    report(state);
}

BENCHMARK(BM_PageIntoPlainSocketSink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageThroughBroker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
