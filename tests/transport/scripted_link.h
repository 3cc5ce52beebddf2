#pragma once
// A scripted exchange standing in for the printer's pipes: the UsbSend and
// UsbRecv of the unit tests (scripted_link.cpp) record every write here and
// answer every read with the next scripted transfer; the log line writer
// records its lines here too.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zyl::test {

using Bytes = std::vector<uint8_t>;

struct ScriptedLink {
    std::vector<Bytes> writes;                 // worker writes (Send), in order
    std::vector<Bytes> dataWrites;             // SendDirect / SendData
    std::deque<std::optional<Bytes>> replies;  // nullopt: the read fails
    bool failWrites = false;
    std::vector<std::string> log;  // "kind text value" of each log line

    void reply(Bytes b) { replies.emplace_back(std::move(b)); }
    void failRead() { replies.emplace_back(std::nullopt); }
    void clear() { *this = ScriptedLink{}; }
};

ScriptedLink &link();

// A response: header fields and payload, length field = payload size.
Bytes response(uint8_t kind, uint8_t reason, uint8_t category, uint8_t detail, uint8_t state,
               const Bytes &payload = {});

}  // namespace zyl::test
