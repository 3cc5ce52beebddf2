/*
 * Implements the virtual printer's protocol state machine, where each connection sends either
 * command packets or, after a command that opens a data phase, raw bytes counted against the
 * announced length. receive routes packets to handleCommand, which validates the header and
 * dispatches through kHandlers, or to handleData, which collects bytes and calls finishPhase once
 * the count is reached. Print slots, flash and diagnosis timers and data timeouts advance only in
 * tick, which connect, disconnect, receive and sendDebugLog run first; nextDeadline tells the
 * caller when to call again. One-shot settings in m_faults each alter one reply and are cleared.
 */
#include "printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media.h"

namespace zylemu {

// Indexed by the Command value in handleCommand, so the order of commands.def decides which
// handler each command reaches.
const std::array<Printer::Handler, kCommandCount> Printer::kHandlers = {
#define ZYL_COMMAND(name, number, group, label, length) &Printer::on##name,
#include "commands.def"
#undef ZYL_COMMAND
};

Printer::Printer(PrinterConfig config, PrinterState state, PageSink &sink)
    : m_config(std::move(config)), m_state(std::move(state)), m_sink(sink)
{
    // An unknown stored media name falls back to "4x6"; "none" starts in the no-paper error
    // without calling setError, which would append to the error log.
    if (!findMedia(m_state.media)) m_state.media = "4x6";
    if (m_state.media == "none") {
        // Not logged again at every start: the log already holds it.
        m_condition = Condition::Error;
        m_errorCategory = kCategoryMedia;
        m_errorDetail = kDetailNoPaper;
    }
}

ConnectionId Printer::connect(Millis now)
{
    tick(now);
    // The counter only increases, so an id is not handed out twice until it wraps.
    ConnectionId id = m_nextConnection++;
    m_connections[id] = Connection{};
    return id;
}

void Printer::disconnect(ConnectionId id, Millis now)
{
    tick(now);
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    // A connection lost mid-phase frees its page slot through dropPhase and counts as a dropped
    // phase.
    if (it->second.phase.kind != PhaseKind::None) {
        dropPhase(it->second);
        ++m_stats.droppedPhases;
    }
    m_connections.erase(it);
    // Leaves sendDebugLog with no target until another connection sends something.
    if (m_lastActive == id) m_lastActive = 0;
}

// disconnect erases the entry, so each pass starts again from begin() instead of keeping an
// iterator.
void Printer::disconnectAll(Millis now)
{
    while (!m_connections.empty()) disconnect(m_connections.begin()->first, now);
}

// Read-and-clear: each batch of changes is reported once.
bool Printer::takeStateChanged()
{
    bool changed = m_stateChanged;
    m_stateChanged = false;
    return changed;
}

uint8_t Printer::stateByte() const
{
    // Flashing overrides every condition until tick clears m_flashUntil.
    if (m_flashUntil >= 0) return kStateFlashing;
    switch (m_condition) {
    case Condition::Ready:
        return kStateReady;
    case Condition::Error:
        return kStateError;
    case Condition::Init:
    case Condition::Busy:
        return m_conditionByte;
    }
    return kStateReady;
}

Bytes Printer::normal(const uint8_t *payload, size_t size) const
{
    uint8_t state = stateByte();
    bool error = state == kStateError;
    // Category and detail are sent only with the error state byte; while flashing after an error
    // they read as zero.
    return makeReply(kReplyNormal, 0, error ? m_errorCategory : 0, error ? m_errorDetail : 0, state, payload, size);
}

bool Printer::phaseOpen(ConnectionId id) const
{
    auto it = m_connections.find(id);
    return it != m_connections.end() && it->second.phase.kind != PhaseKind::None;
}

// Used to count commands that arrive while another connection has a phase open.
bool Printer::otherPhaseOpen(ConnectionId id) const
{
    for (const auto &[other, conn] : m_connections)
        if (other != id && conn.phase.kind != PhaseKind::None) return true;
    return false;
}

void Printer::emit(ConnectionId id, Bytes bytes, Millis now, std::vector<Outgoing> &out)
{
    // The reply is due after the delay set in m_faults; the caller sends it at that time.
    out.push_back(Outgoing{id, std::move(bytes), now + m_faults.delayMs});
}

void Printer::receiveMalformed(ConnectionId id, Millis now)
{
    tick(now);
    if (!m_connections.count(id)) return;
    m_lastActive = id;
    // A packet the framing layer could not parse gets no reply, only the count and the last-active
    // mark.
    ++m_stats.protocolErrors;
}

void Printer::receive(ConnectionId id, const uint8_t *data, size_t size, Millis now, std::vector<Outgoing> &out)
{
    tick(now);
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    m_lastActive = id;
    Connection &conn = it->second;
    // While a phase is open every byte belongs to it, even bytes that look like a command.
    if (conn.phase.kind != PhaseKind::None)
        handleData(id, conn, data, size, now);
    else
        handleCommand(id, conn, data, size, now, out);
}

void Printer::handleCommand(ConnectionId id, Connection &conn, const uint8_t *data, size_t size, Millis now,
                            std::vector<Outgoing> &out)
{
    if (otherPhaseOpen(id)) ++m_stats.interleaved;
    // c.length counts the bytes after the header; packets shorter than the header get zero.
    Context c{id, conn, data + std::min(size, kPacketHeaderSize), size >= kPacketHeaderSize ? size - 4 : 0, now, out,
              {}, {}};
    std::optional<CommandInfo> info;
    // Counted before the m_faults checks, so a swallowed command still shows in the stats.
    if (size >= 2) info = findCommand(data[0], data[1]);
    if (info) ++m_stats.commands[static_cast<size_t>(info->command)];

    // With hang set the handler never runs, no state changes and no reply is emitted.
    if (m_faults.hang) {  // the printer swallows the command and says nothing
        m_faults.hang = false;
        return;
    }
    // The first matching case wins: injected reply, short packet, unknown command, length
    // mismatch, init state, and only then the handler.
    if (m_faults.reply) {
        auto [reason, category, detail] = *m_faults.reply;
        m_faults.reply.reset();
        c.reply = makeError(reason, category, detail, stateByte());
    } else if (size < kPacketHeaderSize) {
        ++m_stats.protocolErrors;
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
    } else if (!info) {
        ++m_stats.protocolErrors;
        c.reply = makeError(kReasonUnknownCommand, 0, 0, stateByte());
    } else if (le16(data + 2) != c.length ||
               (info->parameterLength >= 0 && c.length != size_t(info->parameterLength))) {
        // The header's length field must equal the bytes actually sent, and commands with a fixed
        // parameterLength (not negative) must match it exactly.
        ++m_stats.protocolErrors;
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
    } else if (uint8_t s = stateByte();
               s >= kStateInitFirst && s <= kStateInitLast && info->command != Command::GetStatus) {
        // In the init states only GetStatus is answered; other commands get an error whose reason
        // byte is the state itself.
        c.reply = makeError(s, 0, 0, s);
    } else {
        (this->*kHandlers[static_cast<size_t>(info->command)])(c);
    }

    // At most one reply change per command, in this priority: empty sends zero bytes, shortReply
    // drops the last byte, oversize only pads with zeros up to that size.
    Bytes reply = std::move(c.reply);
    if (m_faults.empty) {
        m_faults.empty = false;
        reply.clear();
    } else if (m_faults.shortReply) {
        m_faults.shortReply = false;
        if (!reply.empty()) reply.pop_back();
    } else if (m_faults.oversize > 0) {
        if (m_faults.oversize > reply.size()) reply.resize(m_faults.oversize, 0);
        m_faults.oversize = 0;
    }
    emit(id, std::move(reply), now, out);
    // Extra blocks, such as tone curve data, follow the reply in order and are not touched by the
    // reply changes.
    for (Bytes &block : c.blocks) emit(id, std::move(block), now, out);
}

// Only the Error condition rejects here; onPrint checks Busy itself.
bool Printer::readyForWork(Context &c)
{
    if (m_condition == Condition::Error) {
        c.reply = makeError(kStateError, m_errorCategory, m_errorDetail, stateByte());
        return false;
    }
    return true;
}

// ---- data phases ---------------------------------------------------------

void Printer::handleData(ConnectionId id, Connection &conn, const uint8_t *data, size_t size, Millis now)
{
    Phase &phase = conn.phase;
    phase.lastActivity = now;
    uint32_t remaining = phase.expected - phase.received;
    // Bytes beyond the announced count drop the whole phase, data already received included, and
    // free its page slot.
    if (size > remaining) {
        // Bytes beyond the announced count: never commands, and the job is lost.
        ++m_stats.protocolErrors;
        if (!phase.cancelled) ++m_stats.droppedPhases;
        dropPhase(conn);
        return;
    }
    // A cancelled phase still consumes its remaining bytes so they are not read as commands; it
    // ends at the exact count without finishPhase.
    if (phase.cancelled) {
        phase.received += static_cast<uint32_t>(size);
        if (phase.received == phase.expected) phase = Phase{};
        return;
    }
    switch (phase.kind) {
    case PhaseKind::Page:
    case PhaseKind::ToneData:
        phase.data.insert(phase.data.end(), data, data + size);
        break;
    case PhaseKind::Firmware:
    case PhaseKind::UsbFirmware: {
        // Firmware keeps only the first and the last kFirmwareTrailerSize bytes. Example with N as
        // that size, fed packets of 40 and 40 when N is 64: head takes 40 then 24, and tail holds
        // 40, then 80 trimmed to the last 64.
        if (phase.head.size() < kFirmwareTrailerSize) {
            size_t take = std::min(size, kFirmwareTrailerSize - phase.head.size());
            phase.head.insert(phase.head.end(), data, data + take);
        }
        if (size >= kFirmwareTrailerSize) {
            phase.tail.assign(data + size - kFirmwareTrailerSize, data + size);
        } else {
            phase.tail.insert(phase.tail.end(), data, data + size);
            if (phase.tail.size() > kFirmwareTrailerSize)
                phase.tail.erase(phase.tail.begin(),
                                 phase.tail.begin() + long(phase.tail.size() - kFirmwareTrailerSize));
        }
        break;
    }
    case PhaseKind::None:
        break;
    }
    // Equality suffices because overshooting was rejected above.
    phase.received += static_cast<uint32_t>(size);
    if (phase.received == phase.expected) finishPhase(id, conn, now);
}

// The trailer must start with the marker; the record is copied from the bytes right after it.
static bool takeRecord(const Bytes &trailer, FirmwareRecord &record)
{
    if (trailer.size() < kFirmwareTrailerSize) return false;
    if (std::memcmp(trailer.data(), kFirmwareMarker.data(), kFirmwareMarker.size()) != 0) return false;
    std::memcpy(record.data(), trailer.data() + kFirmwareMarker.size(), record.size());
    return true;
}

void Printer::finishPhase(ConnectionId, Connection &conn, Millis now)
{
    // The connection is reset before the work below, so its next packet is read as a command.
    Phase phase = std::move(conn.phase);
    conn.phase = Phase{};
    switch (phase.kind) {
    case PhaseKind::Page: {
        Slot &slot = m_slots[size_t(phase.slot)];
        Page page;
        page.serial = m_state.serial;
        // Incremented before submit and kept in the persistent state; the writer may still raise
        // the number when a name is taken.
        page.sequence = ++m_state.pageSequence;
        page.job = slot.job;
        page.copies = slot.copies;
        page.width = slot.width;
        page.height = slot.height;
        page.mediaCode = slot.mediaCode;
        page.cutMode = slot.cutMode;
        page.printMode = slot.printMode;
        page.time = utcNow();
        page.data = std::move(phase.data);
        m_sink.submit(std::move(page));
        ++m_stats.pages;
        // Remaining prints stop at zero: with 1 left and 3 copies it becomes 0, while lifetime
        // still grows by 3.
        m_state.remainingPrints -= std::min<uint32_t>(slot.copies, m_state.remainingPrints);
        m_state.lifetimePrints += slot.copies;
        changed();
        slot.state = 2;
        slot.printStart = now;
        // The slot stays printing for printMs per copy: printMs 2000 and 3 copies give printEnd
        // now + 6000; with printMs 0 it is freed at once.
        slot.printEnd = now + m_config.printMs * slot.copies;
        if (slot.printEnd <= now) freeSlot(phase.slot);
        break;
    }
    case PhaseKind::Firmware:
    case PhaseKind::UsbFirmware: {
        bool usb = phase.kind == PhaseKind::UsbFirmware;
        // A table entry of 0 means the target keeps no record; records are stored at component −
        // 1.
        uint8_t component = usb ? kUsbComponent : kUpdateTargetComponent[phase.target];
        FirmwareRecord record{};
        // The USB program arrives with its last 64 bytes first.
        if (component != 0 && takeRecord(usb ? phase.head : phase.tail, record)) {
            m_state.firmware[component - 1] = record;
            changed();
        }
        // Counted, and flashing started, even when no valid record was found.
        ++m_stats.downloads;
        if (m_config.flashMs > 0) m_flashUntil = now + m_config.flashMs;
        break;
    }
    case PhaseKind::ToneData:
        // onUpdate requires tone data to be exactly kToneCurveSize, so this overwrites the whole
        // curve.
        std::copy(phase.data.begin(), phase.data.end(), m_state.toneCurves[phase.target - 1].begin());
        m_state.customToneCurve = true;
        changed();
        break;
    case PhaseKind::None:
        break;
    }
}

void Printer::dropPhase(Connection &conn)
{
    Phase &phase = conn.phase;
    // Cancelled phases had their slot set to -1 and no longer own it, so only a live page phase
    // frees a slot.
    if (phase.kind == PhaseKind::Page && !phase.cancelled && phase.slot >= 0) freeSlot(phase.slot);
    phase = Phase{};
}

void Printer::freeSlot(int index)
{
    Slot &slot = m_slots[size_t(index)];
    uint8_t job = slot.job;  // a freed slot keeps its last job number
    slot = Slot{};
    slot.job = job;
}

void Printer::cancelSlot(int index)
{
    // State 1 means receiving: the phase feeding this slot is marked cancelled and its buffer
    // released, so its remaining bytes are swallowed and the slot can be reused at once.
    if (m_slots[size_t(index)].state == 1) {
        for (auto &[id, conn] : m_connections) {
            Phase &phase = conn.phase;
            if (phase.kind == PhaseKind::Page && phase.slot == index && !phase.cancelled) {
                phase.cancelled = true;
                phase.slot = -1;
                Bytes().swap(phase.data);
            }
        }
    }
    freeSlot(index);
}

// ---- time ----------------------------------------------------------------

void Printer::tick(Millis now)
{
    // A phase idle for dataTimeoutMs or longer is dropped and counted.
    for (auto &[id, conn] : m_connections) {
        if (conn.phase.kind != PhaseKind::None && now - conn.phase.lastActivity >= m_config.dataTimeoutMs) {
            dropPhase(conn);
            ++m_stats.droppedPhases;
        }
    }
    // Printing slots whose time has passed become free.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].state == 2 && m_slots[i].printEnd <= now) freeSlot(int(i));
    // -1 means off for both timers.
    if (m_flashUntil >= 0 && m_flashUntil <= now) m_flashUntil = -1;
    if (m_diagnosisUntil >= 0 && m_diagnosisUntil <= now) m_diagnosisUntil = -1;
}

std::optional<Millis> Printer::nextDeadline() const
{
    std::optional<Millis> next;
    // The earliest pending time, or nullopt when nothing is timed and the caller need not wake.
    auto consider = [&](Millis t) {
        if (!next || t < *next) next = t;
    };
    for (const auto &[id, conn] : m_connections)
        if (conn.phase.kind != PhaseKind::None) consider(conn.phase.lastActivity + m_config.dataTimeoutMs);
    for (const Slot &slot : m_slots)
        if (slot.state == 2) consider(slot.printEnd);
    if (m_flashUntil >= 0) consider(m_flashUntil);
    if (m_diagnosisUntil >= 0) consider(m_diagnosisUntil);
    return next;
}

std::array<SlotView, 2> Printer::slots(Millis now) const
{
    std::array<SlotView, 2> views{};
    for (size_t i = 0; i < 2; ++i) {
        const Slot &s = m_slots[i];
        views[i].job = s.job;
        views[i].state = s.state;
        views[i].copies = s.copies;
        views[i].copiesRemaining = s.copies;
        // One copy finishes per printMs: with printMs 2000, 3 copies and 4500 ms elapsed, done is
        // 2 and remaining 1; the value is clamped at 0 past the end.
        if (s.state == 2 && m_config.printMs > 0) {
            Millis done = (now - s.printStart) / m_config.printMs;
            views[i].copiesRemaining = static_cast<uint16_t>(std::max<Millis>(0, s.copies - done));
        }
    }
    return views;
}

// ---- control -------------------------------------------------------------

void Printer::appendErrorLog(uint8_t category, uint8_t detail)
{
    auto &log = m_state.errorLog;
    // Layout: byte 0 is the count, then 6-byte entries of category, detail and lifetime prints
    // (LE32); a full log shifts entries down one to drop the oldest, and a count above the maximum
    // is clamped.
    size_t count = std::min<size_t>(log[0], kErrorLogEntries);
    if (count == kErrorLogEntries) {  // full: the oldest entry goes
        std::memmove(&log[1], &log[7], (kErrorLogEntries - 1) * 6);
        --count;
    }
    uint8_t *entry = &log[1 + count * 6];
    entry[0] = category;
    entry[1] = detail;
    putLe32(entry + 2, m_state.lifetimePrints);
    log[0] = static_cast<uint8_t>(count + 1);
    changed();
}

void Printer::setReady()
{
    m_condition = Condition::Ready;
    m_conditionByte = 0;
    m_errorCategory = m_errorDetail = 0;
    // Also ends any flashing at once.
    m_flashUntil = -1;
}

void Printer::setError(uint8_t category, uint8_t detail)
{
    m_condition = Condition::Error;
    m_conditionByte = 0;
    m_errorCategory = category;
    m_errorDetail = detail;
    appendErrorLog(category, detail);
}

void Printer::setInit(uint8_t n)
{
    m_condition = Condition::Init;
    // n counts from 1: setInit(1) gives kStateInitFirst; n is not range-checked here.
    m_conditionByte = static_cast<uint8_t>(kStateInitFirst + n - 1);
}

void Printer::setBusy(char letter)
{
    m_condition = Condition::Busy;
    // 'a' gives kStateBusyFirst, 'b' the next value, and so on.
    m_conditionByte = static_cast<uint8_t>(kStateBusyFirst + (letter - 'a'));
}

bool Printer::setMedia(const std::string &name)
{
    if (!findMedia(name)) return false;
    m_state.media = name;
    changed();
    // Choosing "none" raises and logs the no-paper error; any other media clears only a no-paper
    // error and leaves other errors in place.
    if (name == "none")
        setError(kCategoryMedia, kDetailNoPaper);
    else if (m_condition == Condition::Error && m_errorCategory == kCategoryMedia && m_errorDetail == kDetailNoPaper)
        setReady();
    return true;
}

void Printer::setRemaining(uint32_t n)
{
    m_state.remainingPrints = n;
    changed();
    // Only a no-ribbon error is cleared, and only when n is non-zero.
    if (n > 0 && m_condition == Condition::Error && m_errorCategory == kCategoryMedia &&
        m_errorDetail == kDetailNoRibbon)
        setReady();
}

bool Printer::sendDebugLog(const std::string &text, Millis now, std::vector<Outgoing> &out)
{
    tick(now);
    // The log goes to the last connection that sent anything; false when there is none or it has
    // gone.
    if (m_lastActive == 0 || !m_connections.count(m_lastActive)) return false;
    std::string all = text;
    // The text plus a NUL is split into blocks of at most kLogBlockMax, each prefixed with its
    // length; 5 characters give one block whose prefix is 6, and badBlock raises only the first
    // prefix by one.
    all.push_back('\0');
    for (size_t pos = 0; pos < all.size(); pos += kLogBlockMax) {
        size_t n = std::min(kLogBlockMax, all.size() - pos);
        Bytes block(1 + n);
        block[0] = static_cast<uint8_t>(n);
        if (m_faults.badBlock) {
            m_faults.badBlock = false;
            ++block[0];
        }
        std::memcpy(block.data() + 1, all.data() + pos, n);
        emit(m_lastActive, std::move(block), now, out);
    }
    return true;
}

// ---- commands ------------------------------------------------------------

void Printer::onGetStatus(Context &c)
{
    // Offsets: 0 lifetime, 4 remaining, 8 first media code (0xFF with nothing loaded), 24 and 25
    // slot jobs, 26 and 33 slot copies, remaining and state (+6), 40 custom-curve flag; all other
    // bytes stay zero.
    uint8_t p[kStatusPayloadSize] = {};
    putLe32(p + 0, m_state.lifetimePrints);
    putLe32(p + 4, m_state.remainingPrints);
    const MediaKind *media = findMedia(m_state.media);
    p[8] = (media && !media->entries.empty()) ? media->entries[0].code : 0xFF;
    auto views = slots(c.now);
    p[24] = views[0].job;
    p[25] = views[1].job;
    for (size_t i = 0; i < 2; ++i) {
        uint8_t *d = p + 26 + i * 7;
        putLe16(d, views[i].copies);
        putLe16(d + 2, views[i].copiesRemaining);
        d[6] = views[i].state;
    }
    p[40] = m_state.customToneCurve ? 1 : 0;
    c.reply = normal(p, sizeof p);
}

void Printer::onGetMediaInfo(Context &c)
{
    const MediaKind *media = findMedia(m_state.media);
    // Byte 0 is the entry count, followed by kMediaEntrySize bytes per entry: code, width, height
    // (LE16), attribute, cut mode, zero padding; "none" yields just the count 0.
    Bytes p(1, 0);
    if (media) {
        p[0] = static_cast<uint8_t>(media->entries.size());
        for (const MediaEntry &e : media->entries) {
            uint8_t entry[kMediaEntrySize] = {};
            entry[0] = e.code;
            putLe16(entry + 1, e.width);
            putLe16(entry + 3, e.height);
            entry[5] = kMediaAttribute;
            entry[6] = e.cutMode;
            p.insert(p.end(), entry, entry + kMediaEntrySize);
        }
    }
    c.reply = normal(p);
}

void Printer::onGetModelName(Context &c)
{
    uint8_t p[kModelNamePayloadSize] = {};
    char digits[9];
    // Two 16-bit numbers become 8 uppercase hex digits, followed by the model text truncated to
    // kModelTextSize and zero-padded.
    std::snprintf(digits, sizeof digits, "%04X%04X", m_state.modelNumber1, m_state.modelNumber2);
    std::memcpy(p, digits, 8);
    std::memcpy(p + 8, m_state.modelText.data(), std::min(m_state.modelText.size(), kModelTextSize));
    c.reply = normal(p, sizeof p);
}

void Printer::onGetErrorLog(Context &c)
{
    c.reply = normal(m_state.errorLog.data(), m_state.errorLog.size());
}

void Printer::onGetFirmwareInfo(Context &c)
{
    // Components are numbered from 1 and stored at component − 1.
    uint8_t component = c.params[0];
    if (component < 1 || component > kFirmwareComponents) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    const FirmwareRecord &r = m_state.firmware[component - 1];
    c.reply = normal(r.data(), r.size());
}

void Printer::onGetUniqueString(Context &c)
{
    c.reply = normal(m_state.uniqueString.data(), m_state.uniqueString.size());
}

void Printer::onSetUniqueString(Context &c)
{
    // The first byte is the length n, 1 to kUniqueStringSize, and exactly n bytes must follow: n =
    // 5 needs c.length 6.
    size_t n = c.length > 0 ? c.params[0] : 0;
    if (n < 1 || n > kUniqueStringSize || c.length != n + 1) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    // Zeroed first so a shorter string leaves no tail of the old one.
    m_state.uniqueString.fill(0);
    std::memcpy(m_state.uniqueString.data(), c.params + 1, n);
    changed();
    c.reply = normal();
}

void Printer::onPrint(Context &c)
{
    // Checked in order: error, busy, no prints left (which raises the no-ribbon error), no free
    // slot, then the parameters.
    if (!readyForWork(c)) return;
    if (m_condition == Condition::Busy) {
        c.reply = makeError(m_conditionByte, 0, 0, stateByte());
        return;
    }
    if (m_state.remainingPrints == 0) {
        setError(kCategoryMedia, kDetailNoRibbon);
        c.reply = makeError(kStateError, m_errorCategory, m_errorDetail, stateByte());
        return;
    }
    // Slot 0 is preferred when both are free.
    int freeSlotIndex = m_slots[0].state == 0 ? 0 : (m_slots[1].state == 0 ? 1 : -1);
    if (freeSlotIndex < 0) {
        c.reply = makeError(kReasonSlotsFull, 0, 0, stateByte());
        return;
    }
    const uint8_t *p = c.params;
    uint8_t job = p[0];
    uint16_t copies = le16(p + 1), width = le16(p + 3), height = le16(p + 5);
    uint8_t mediaCode = p[7], printMode = p[8], cutMode = p[9];
    // The job's code, width, height and cut mode must equal one entry of the loaded media; with
    // "none" nothing matches.
    bool mediaMatches = false;
    if (const MediaKind *media = findMedia(m_state.media))
        for (const MediaEntry &e : media->entries)
            if (e.code == mediaCode && e.width == width && e.height == height && e.cutMode == cutMode)
                mediaMatches = true;
    bool jobInUse =
        std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot &s) { return s.state != 0 && s.job == job; });
    // Job 0 is rejected, and so is a job number held by a receiving or printing slot.
    if (job == 0 || jobInUse || copies < 1 || copies > kMaxCopies || printMode < 1 || printMode > 3 || !mediaMatches) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    Slot &slot = m_slots[size_t(freeSlotIndex)];
    slot = Slot{};
    slot.job = job;
    slot.state = 1;
    slot.copies = copies;
    slot.width = width;
    slot.height = height;
    slot.mediaCode = mediaCode;
    slot.printMode = printMode;
    slot.cutMode = cutMode;
    Phase &phase = c.connection.phase;
    phase = Phase{};
    phase.kind = PhaseKind::Page;
    // Three bytes per pixel: width 100 and height 50 expect 15000 bytes; the buffer may be one
    // reused by the sink.
    phase.expected = uint32_t(width) * 3u * uint32_t(height);
    phase.slot = freeSlotIndex;
    phase.data = m_sink.takeBuffer(phase.expected);
    phase.lastActivity = c.now;
    c.reply = normal();
}

void Printer::onCancelPrintJob(Context &c)
{
    // An unknown job number still gets a normal reply.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].state != 0 && m_slots[i].job == c.params[0]) cancelSlot(int(i));
    c.reply = normal();
}

void Printer::onFlashLed(Context &c)
{
    ++m_stats.ledFlashes;
    c.reply = normal();
}

void Printer::onReset(Context &c)
{
    // 3 clears an error and cancels both slots; 4 restores the default tone curves; any other
    // value changes nothing but is still answered normally.
    if (c.params[0] == 3) {
        if (m_condition == Condition::Error) setReady();
        cancelSlot(0);
        cancelSlot(1);
    } else if (c.params[0] == 4) {
        m_state.toneCurves[0] = m_state.toneCurves[1] = defaultToneCurve();
        m_state.customToneCurve = false;
        changed();
    }
    c.reply = normal();
}

void Printer::onReadToneCurve(Context &c)
{
    uint8_t type = c.params[0];
    if (type != 1 && type != 2) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    uint8_t size[2];
    putLe16(size, static_cast<uint16_t>(kToneCurveSize));
    c.reply = normal(size, 2);
    const ToneCurve &curve = m_state.toneCurves[type - 1];
    // The size reply is followed by blocks with a 2-byte header whose second byte holds the data
    // length.
    for (size_t pos = 0; pos < kToneCurveSize; pos += kToneCurveBlockData) {
        Bytes block(2 + kToneCurveBlockData);
        block[1] = static_cast<uint8_t>(kToneCurveBlockData);
        if (m_faults.badBlock) {
            m_faults.badBlock = false;
            ++block[1];
        }
        std::memcpy(block.data() + 2, curve.data() + pos, kToneCurveBlockData);
        c.blocks.push_back(std::move(block));
    }
}

void Printer::onOperationButton(Context &c)
{
    // Only 0 and 1 are accepted.
    if (c.params[0] > 1) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    m_state.operationButton = c.params[0];
    changed();
    c.reply = normal();
}

void Printer::onResetErrorLog(Context &c)
{
    m_state.errorLog.fill(0);
    changed();
    c.reply = normal();
}

void Printer::onSelfDiagnosis(Context &c)
{
    if (!readyForWork(c)) return;
    if (m_diagnosisUntil >= 0) {
        c.reply = makeError(kReasonDiagnosisRunning, 0, 0, stateByte());
        return;
    }
    m_diagnosis[0] = c.params[0];
    m_diagnosis[1] = c.params[1];
    m_diagnosis[2] = c.params[2];
    // Bytes past the first three follow a pattern from the index and the first parameter: index 3
    // with parameter 2 gives 113.
    for (size_t i = 3; i < m_diagnosis.size(); ++i) m_diagnosis[i] = static_cast<uint8_t>(i * 37 + c.params[0]);
    // With diagMs 0 the results are available at once.
    if (m_config.diagMs > 0) m_diagnosisUntil = c.now + m_config.diagMs;
    c.reply = normal();
}

void Printer::onGetDiagnosisResults(Context &c)
{
    // Results are refused while a diagnosis is still running.
    if (m_diagnosisUntil >= 0) {
        c.reply = makeError(kReasonDiagnosisRunning, 0, 0, stateByte());
        return;
    }
    c.reply = normal(m_diagnosis.data(), m_diagnosis.size());
}

void Printer::onUpdate(Context &c)
{
    uint8_t target = c.params[0];
    uint32_t offset = le32(c.params + 1), length = le32(c.params + 5);
    bool tone = target == kUpdateToneCurve1 || target == kUpdateToneCurve2;
    // Parameters are checked before readiness, so bad ones get a parameter error even in the error
    // state; tone targets need offset 0 and the full curve length, and other offsets are not used.
    if (target >= kUpdateTargetComponent.size() || length == 0 || (tone && (offset != 0 || length != kToneCurveSize))) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    if (!readyForWork(c)) return;
    Phase &phase = c.connection.phase;
    phase = Phase{};
    phase.kind = tone ? PhaseKind::ToneData : PhaseKind::Firmware;
    // Tone targets become 1 or 2 to index toneCurves at target − 1.
    phase.target = tone ? static_cast<uint8_t>(target - kUpdateToneCurve1 + 1) : target;
    phase.expected = length;
    phase.lastActivity = c.now;
    c.reply = normal();
}

void Printer::onUsbFirmwareDownload(Context &c)
{
    // The length is a 16-bit field at parameter bytes 3–4, and byte 0 must be 1.
    uint16_t length = le16(c.params + 3);
    if (c.params[0] != 1 || length == 0) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    if (!readyForWork(c)) return;
    Phase &phase = c.connection.phase;
    phase = Phase{};
    phase.kind = PhaseKind::UsbFirmware;
    phase.expected = length;
    phase.lastActivity = c.now;
    c.reply = normal();
}

void Printer::onGetEeprom(Context &c)
{
    // The range must fit in kEepromSize; a size of 0 returns an empty payload.
    size_t address = c.params[0], size = c.params[1];
    if (address + size > kEepromSize) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    c.reply = normal(m_state.eeprom.data() + address, size);
}

void Printer::onMaintenancePermission(Context &c)
{
    size_t address = c.params[0], size = c.params[1];
    // Every request, even a rejected one, withdraws any earlier permission.
    c.connection.permission.reset();
    if (size == 0 || address + size > kEepromSize) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    // Item 0 and the serial number (the printer's identity) are not writable.
    bool touchesSerial = address < kSerialEepromAddress + kSerialSize && address + size > kSerialEepromAddress;
    // The overlap test compares half-open ranges: [address, address+size) touches the serial when
    // it starts before the serial's end and ends after its start.
    if (address == 0 || touchesSerial) {
        c.reply = makeError(kReasonNoPermission, 0, 0, stateByte());
        return;
    }
    // Permission belongs to this connection and to this exact address and size pair.
    c.connection.permission = std::make_pair(c.params[0], c.params[1]);
    c.reply = normal();
}

void Printer::onSetEeprom(Context &c)
{
    // Parameters are address, size and then size data bytes, so c.length must be size + 2.
    if (c.length < 2 || c.length - 2 != c.params[1]) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    uint8_t address = c.params[0], size = c.params[1];
    if (!c.connection.permission || *c.connection.permission != std::make_pair(address, size)) {
        c.reply = makeError(kReasonNoPermission, 0, 0, stateByte());
        return;
    }
    // A permission allows exactly one write.
    c.connection.permission.reset();
    std::memcpy(m_state.eeprom.data() + address, c.params + 2, size);
    changed();
    c.reply = normal();
}

void Printer::onUniversal(Context &c)
{
    // The parameters are echoed back unchanged in the payload.
    c.reply = normal(c.params, c.length);
}

}  // namespace zylemu
