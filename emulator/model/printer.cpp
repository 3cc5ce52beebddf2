#include "printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media.h"

namespace zylemu {

const std::array<Printer::Handler, kCommandCount> Printer::kHandlers = {
#define ZYL_COMMAND(name, number, group, label, length) &Printer::on##name,
#include "commands.def"
#undef ZYL_COMMAND
};

Printer::Printer(PrinterConfig config, PrinterState state, PageSink &sink)
    : config_(std::move(config)), state_(std::move(state)), sink_(sink)
{
    if (!findMedia(state_.media)) state_.media = "4x6";
    if (state_.media == "none") {
        // Not logged again at every start: the log already holds it.
        condition_ = Condition::Error;
        errorCategory_ = kCategoryMedia;
        errorDetail_ = kDetailNoPaper;
    }
}

ConnectionId Printer::connect(Millis now)
{
    tick(now);
    ConnectionId id = nextConnection_++;
    connections_[id] = Connection{};
    return id;
}

void Printer::disconnect(ConnectionId id, Millis now)
{
    tick(now);
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    if (it->second.phase.kind != PhaseKind::None) {
        dropPhase(it->second);
        ++stats_.droppedPhases;
    }
    connections_.erase(it);
    if (lastActive_ == id) lastActive_ = 0;
}

void Printer::disconnectAll(Millis now)
{
    while (!connections_.empty()) disconnect(connections_.begin()->first, now);
}

bool Printer::takeStateChanged()
{
    bool changed = stateChanged_;
    stateChanged_ = false;
    return changed;
}

uint8_t Printer::stateByte() const
{
    if (flashUntil_ >= 0) return kStateFlashing;
    switch (condition_) {
    case Condition::Ready:
        return kStateReady;
    case Condition::Error:
        return kStateError;
    case Condition::Init:
    case Condition::Busy:
        return conditionByte_;
    }
    return kStateReady;
}

Bytes Printer::normal(const uint8_t *payload, size_t size) const
{
    uint8_t state = stateByte();
    bool error = state == kStateError;
    return makeReply(kReplyNormal, 0, error ? errorCategory_ : 0, error ? errorDetail_ : 0, state, payload, size);
}

bool Printer::phaseOpen(ConnectionId id) const
{
    auto it = connections_.find(id);
    return it != connections_.end() && it->second.phase.kind != PhaseKind::None;
}

bool Printer::otherPhaseOpen(ConnectionId id) const
{
    for (const auto &[other, conn] : connections_)
        if (other != id && conn.phase.kind != PhaseKind::None) return true;
    return false;
}

void Printer::emit(ConnectionId id, Bytes bytes, Millis now, std::vector<Outgoing> &out)
{
    out.push_back(Outgoing{id, std::move(bytes), now + faults_.delayMs});
}

void Printer::receiveMalformed(ConnectionId id, Millis now)
{
    tick(now);
    if (!connections_.count(id)) return;
    lastActive_ = id;
    ++stats_.protocolErrors;
}

void Printer::receive(ConnectionId id, const uint8_t *data, size_t size, Millis now, std::vector<Outgoing> &out)
{
    tick(now);
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    lastActive_ = id;
    Connection &conn = it->second;
    if (conn.phase.kind != PhaseKind::None)
        handleData(id, conn, data, size, now);
    else
        handleCommand(id, conn, data, size, now, out);
}

void Printer::handleCommand(ConnectionId id, Connection &conn, const uint8_t *data, size_t size, Millis now,
                            std::vector<Outgoing> &out)
{
    if (otherPhaseOpen(id)) ++stats_.interleaved;
    Context c{id, conn, data + std::min(size, kPacketHeaderSize), size >= kPacketHeaderSize ? size - 4 : 0, now, out,
              {}, {}};
    std::optional<CommandInfo> info;
    if (size >= 2) info = findCommand(data[0], data[1]);
    if (info) ++stats_.commands[static_cast<size_t>(info->command)];

    if (faults_.hang) {  // the printer swallows the command and says nothing
        faults_.hang = false;
        return;
    }
    if (faults_.reply) {
        auto [reason, category, detail] = *faults_.reply;
        faults_.reply.reset();
        c.reply = makeError(reason, category, detail, stateByte());
    } else if (size < kPacketHeaderSize) {
        ++stats_.protocolErrors;
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
    } else if (!info) {
        ++stats_.protocolErrors;
        c.reply = makeError(kReasonUnknownCommand, 0, 0, stateByte());
    } else if (le16(data + 2) != c.length ||
               (info->parameterLength >= 0 && c.length != size_t(info->parameterLength))) {
        ++stats_.protocolErrors;
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
    } else if (uint8_t s = stateByte();
               s >= kStateInitFirst && s <= kStateInitLast && info->command != Command::GetStatus) {
        c.reply = makeError(s, 0, 0, s);
    } else {
        (this->*kHandlers[static_cast<size_t>(info->command)])(c);
    }

    Bytes reply = std::move(c.reply);
    if (faults_.empty) {
        faults_.empty = false;
        reply.clear();
    } else if (faults_.shortReply) {
        faults_.shortReply = false;
        if (!reply.empty()) reply.pop_back();
    } else if (faults_.oversize > 0) {
        if (faults_.oversize > reply.size()) reply.resize(faults_.oversize, 0);
        faults_.oversize = 0;
    }
    emit(id, std::move(reply), now, out);
    for (Bytes &block : c.blocks) emit(id, std::move(block), now, out);
}

bool Printer::readyForWork(Context &c)
{
    if (condition_ == Condition::Error) {
        c.reply = makeError(kStateError, errorCategory_, errorDetail_, stateByte());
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
    if (size > remaining) {
        // Bytes beyond the announced count: never commands, and the job is lost.
        ++stats_.protocolErrors;
        if (!phase.cancelled) ++stats_.droppedPhases;
        dropPhase(conn);
        return;
    }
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
    phase.received += static_cast<uint32_t>(size);
    if (phase.received == phase.expected) finishPhase(id, conn, now);
}

static bool takeRecord(const Bytes &trailer, FirmwareRecord &record)
{
    if (trailer.size() < kFirmwareTrailerSize) return false;
    if (std::memcmp(trailer.data(), kFirmwareMarker.data(), kFirmwareMarker.size()) != 0) return false;
    std::memcpy(record.data(), trailer.data() + kFirmwareMarker.size(), record.size());
    return true;
}

void Printer::finishPhase(ConnectionId, Connection &conn, Millis now)
{
    Phase phase = std::move(conn.phase);
    conn.phase = Phase{};
    switch (phase.kind) {
    case PhaseKind::Page: {
        Slot &slot = slots_[size_t(phase.slot)];
        Page page;
        page.serial = state_.serial;
        page.sequence = ++state_.pageSequence;
        page.job = slot.job;
        page.copies = slot.copies;
        page.width = slot.width;
        page.height = slot.height;
        page.mediaCode = slot.mediaCode;
        page.cutMode = slot.cutMode;
        page.printMode = slot.printMode;
        page.time = utcNow();
        page.data = std::move(phase.data);
        sink_.submit(std::move(page));
        ++stats_.pages;
        state_.remainingPrints -= std::min<uint32_t>(slot.copies, state_.remainingPrints);
        state_.lifetimePrints += slot.copies;
        changed();
        slot.state = 2;
        slot.printStart = now;
        slot.printEnd = now + config_.printMs * slot.copies;
        if (slot.printEnd <= now) freeSlot(phase.slot);
        break;
    }
    case PhaseKind::Firmware:
    case PhaseKind::UsbFirmware: {
        bool usb = phase.kind == PhaseKind::UsbFirmware;
        uint8_t component = usb ? kUsbComponent : kUpdateTargetComponent[phase.target];
        FirmwareRecord record{};
        // The USB program arrives with its last 64 bytes first.
        if (component != 0 && takeRecord(usb ? phase.head : phase.tail, record)) {
            state_.firmware[component - 1] = record;
            changed();
        }
        ++stats_.downloads;
        if (config_.flashMs > 0) flashUntil_ = now + config_.flashMs;
        break;
    }
    case PhaseKind::ToneData:
        std::copy(phase.data.begin(), phase.data.end(), state_.toneCurves[phase.target - 1].begin());
        state_.customToneCurve = true;
        changed();
        break;
    case PhaseKind::None:
        break;
    }
}

void Printer::dropPhase(Connection &conn)
{
    Phase &phase = conn.phase;
    if (phase.kind == PhaseKind::Page && !phase.cancelled && phase.slot >= 0) freeSlot(phase.slot);
    phase = Phase{};
}

void Printer::freeSlot(int index)
{
    Slot &slot = slots_[size_t(index)];
    uint8_t job = slot.job;  // a freed slot keeps its last job number
    slot = Slot{};
    slot.job = job;
}

void Printer::cancelSlot(int index)
{
    if (slots_[size_t(index)].state == 1) {
        for (auto &[id, conn] : connections_) {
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
    for (auto &[id, conn] : connections_) {
        if (conn.phase.kind != PhaseKind::None && now - conn.phase.lastActivity >= config_.dataTimeoutMs) {
            dropPhase(conn);
            ++stats_.droppedPhases;
        }
    }
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].state == 2 && slots_[i].printEnd <= now) freeSlot(int(i));
    if (flashUntil_ >= 0 && flashUntil_ <= now) flashUntil_ = -1;
    if (diagnosisUntil_ >= 0 && diagnosisUntil_ <= now) diagnosisUntil_ = -1;
}

std::optional<Millis> Printer::nextDeadline() const
{
    std::optional<Millis> next;
    auto consider = [&](Millis t) {
        if (!next || t < *next) next = t;
    };
    for (const auto &[id, conn] : connections_)
        if (conn.phase.kind != PhaseKind::None) consider(conn.phase.lastActivity + config_.dataTimeoutMs);
    for (const Slot &slot : slots_)
        if (slot.state == 2) consider(slot.printEnd);
    if (flashUntil_ >= 0) consider(flashUntil_);
    if (diagnosisUntil_ >= 0) consider(diagnosisUntil_);
    return next;
}

std::array<SlotView, 2> Printer::slots(Millis now) const
{
    std::array<SlotView, 2> views{};
    for (size_t i = 0; i < 2; ++i) {
        const Slot &s = slots_[i];
        views[i].job = s.job;
        views[i].state = s.state;
        views[i].copies = s.copies;
        views[i].copiesRemaining = s.copies;
        if (s.state == 2 && config_.printMs > 0) {
            Millis done = (now - s.printStart) / config_.printMs;
            views[i].copiesRemaining = static_cast<uint16_t>(std::max<Millis>(0, s.copies - done));
        }
    }
    return views;
}

// ---- control -------------------------------------------------------------

void Printer::appendErrorLog(uint8_t category, uint8_t detail)
{
    auto &log = state_.errorLog;
    size_t count = std::min<size_t>(log[0], kErrorLogEntries);
    if (count == kErrorLogEntries) {  // full: the oldest entry goes
        std::memmove(&log[1], &log[7], (kErrorLogEntries - 1) * 6);
        --count;
    }
    uint8_t *entry = &log[1 + count * 6];
    entry[0] = category;
    entry[1] = detail;
    putLe32(entry + 2, state_.lifetimePrints);
    log[0] = static_cast<uint8_t>(count + 1);
    changed();
}

void Printer::setReady()
{
    condition_ = Condition::Ready;
    conditionByte_ = 0;
    errorCategory_ = errorDetail_ = 0;
    flashUntil_ = -1;
}

void Printer::setError(uint8_t category, uint8_t detail)
{
    condition_ = Condition::Error;
    conditionByte_ = 0;
    errorCategory_ = category;
    errorDetail_ = detail;
    appendErrorLog(category, detail);
}

void Printer::setInit(uint8_t n)
{
    condition_ = Condition::Init;
    conditionByte_ = static_cast<uint8_t>(kStateInitFirst + n - 1);
}

void Printer::setBusy(char letter)
{
    condition_ = Condition::Busy;
    conditionByte_ = static_cast<uint8_t>(kStateBusyFirst + (letter - 'a'));
}

bool Printer::setMedia(const std::string &name)
{
    if (!findMedia(name)) return false;
    state_.media = name;
    changed();
    if (name == "none")
        setError(kCategoryMedia, kDetailNoPaper);
    else if (condition_ == Condition::Error && errorCategory_ == kCategoryMedia && errorDetail_ == kDetailNoPaper)
        setReady();
    return true;
}

void Printer::setRemaining(uint32_t n)
{
    state_.remainingPrints = n;
    changed();
    if (n > 0 && condition_ == Condition::Error && errorCategory_ == kCategoryMedia && errorDetail_ == kDetailNoRibbon)
        setReady();
}

bool Printer::sendDebugLog(const std::string &text, Millis now, std::vector<Outgoing> &out)
{
    tick(now);
    if (lastActive_ == 0 || !connections_.count(lastActive_)) return false;
    std::string all = text;
    all.push_back('\0');
    for (size_t pos = 0; pos < all.size(); pos += kLogBlockMax) {
        size_t n = std::min(kLogBlockMax, all.size() - pos);
        Bytes block(1 + n);
        block[0] = static_cast<uint8_t>(n);
        if (faults_.badBlock) {
            faults_.badBlock = false;
            ++block[0];
        }
        std::memcpy(block.data() + 1, all.data() + pos, n);
        emit(lastActive_, std::move(block), now, out);
    }
    return true;
}

// ---- commands ------------------------------------------------------------

void Printer::onGetStatus(Context &c)
{
    uint8_t p[kStatusPayloadSize] = {};
    putLe32(p + 0, state_.lifetimePrints);
    putLe32(p + 4, state_.remainingPrints);
    const MediaKind *media = findMedia(state_.media);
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
    p[40] = state_.customToneCurve ? 1 : 0;
    c.reply = normal(p, sizeof p);
}

void Printer::onGetMediaInfo(Context &c)
{
    const MediaKind *media = findMedia(state_.media);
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
    std::snprintf(digits, sizeof digits, "%04X%04X", state_.modelNumber1, state_.modelNumber2);
    std::memcpy(p, digits, 8);
    std::memcpy(p + 8, state_.modelText.data(), std::min(state_.modelText.size(), kModelTextSize));
    c.reply = normal(p, sizeof p);
}

void Printer::onGetErrorLog(Context &c)
{
    c.reply = normal(state_.errorLog.data(), state_.errorLog.size());
}

void Printer::onGetFirmwareInfo(Context &c)
{
    uint8_t component = c.params[0];
    if (component < 1 || component > kFirmwareComponents) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    const FirmwareRecord &r = state_.firmware[component - 1];
    c.reply = normal(r.data(), r.size());
}

void Printer::onGetUniqueString(Context &c)
{
    c.reply = normal(state_.uniqueString.data(), state_.uniqueString.size());
}

void Printer::onSetUniqueString(Context &c)
{
    size_t n = c.length > 0 ? c.params[0] : 0;
    if (n < 1 || n > kUniqueStringSize || c.length != n + 1) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    state_.uniqueString.fill(0);
    std::memcpy(state_.uniqueString.data(), c.params + 1, n);
    changed();
    c.reply = normal();
}

void Printer::onPrint(Context &c)
{
    if (!readyForWork(c)) return;
    if (condition_ == Condition::Busy) {
        c.reply = makeError(conditionByte_, 0, 0, stateByte());
        return;
    }
    if (state_.remainingPrints == 0) {
        setError(kCategoryMedia, kDetailNoRibbon);
        c.reply = makeError(kStateError, errorCategory_, errorDetail_, stateByte());
        return;
    }
    int freeSlotIndex = slots_[0].state == 0 ? 0 : (slots_[1].state == 0 ? 1 : -1);
    if (freeSlotIndex < 0) {
        c.reply = makeError(kReasonSlotsFull, 0, 0, stateByte());
        return;
    }
    const uint8_t *p = c.params;
    uint8_t job = p[0];
    uint16_t copies = le16(p + 1), width = le16(p + 3), height = le16(p + 5);
    uint8_t mediaCode = p[7], printMode = p[8], cutMode = p[9];
    bool mediaMatches = false;
    if (const MediaKind *media = findMedia(state_.media))
        for (const MediaEntry &e : media->entries)
            if (e.code == mediaCode && e.width == width && e.height == height && e.cutMode == cutMode)
                mediaMatches = true;
    bool jobInUse =
        std::any_of(slots_.begin(), slots_.end(), [&](const Slot &s) { return s.state != 0 && s.job == job; });
    if (job == 0 || jobInUse || copies < 1 || copies > kMaxCopies || printMode < 1 || printMode > 3 || !mediaMatches) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    Slot &slot = slots_[size_t(freeSlotIndex)];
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
    phase.expected = uint32_t(width) * 3u * uint32_t(height);
    phase.slot = freeSlotIndex;
    phase.data = sink_.takeBuffer(phase.expected);
    phase.lastActivity = c.now;
    c.reply = normal();
}

void Printer::onCancelPrintJob(Context &c)
{
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].state != 0 && slots_[i].job == c.params[0]) cancelSlot(int(i));
    c.reply = normal();
}

void Printer::onFlashLed(Context &c)
{
    ++stats_.ledFlashes;
    c.reply = normal();
}

void Printer::onReset(Context &c)
{
    if (c.params[0] == 3) {
        if (condition_ == Condition::Error) setReady();
        cancelSlot(0);
        cancelSlot(1);
    } else if (c.params[0] == 4) {
        state_.toneCurves[0] = state_.toneCurves[1] = defaultToneCurve();
        state_.customToneCurve = false;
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
    const ToneCurve &curve = state_.toneCurves[type - 1];
    for (size_t pos = 0; pos < kToneCurveSize; pos += kToneCurveBlockData) {
        Bytes block(2 + kToneCurveBlockData);
        block[1] = static_cast<uint8_t>(kToneCurveBlockData);
        if (faults_.badBlock) {
            faults_.badBlock = false;
            ++block[1];
        }
        std::memcpy(block.data() + 2, curve.data() + pos, kToneCurveBlockData);
        c.blocks.push_back(std::move(block));
    }
}

void Printer::onOperationButton(Context &c)
{
    if (c.params[0] > 1) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    state_.operationButton = c.params[0];
    changed();
    c.reply = normal();
}

void Printer::onResetErrorLog(Context &c)
{
    state_.errorLog.fill(0);
    changed();
    c.reply = normal();
}

void Printer::onSelfDiagnosis(Context &c)
{
    if (!readyForWork(c)) return;
    if (diagnosisUntil_ >= 0) {
        c.reply = makeError(kReasonDiagnosisRunning, 0, 0, stateByte());
        return;
    }
    diagnosis_[0] = c.params[0];
    diagnosis_[1] = c.params[1];
    diagnosis_[2] = c.params[2];
    for (size_t i = 3; i < diagnosis_.size(); ++i) diagnosis_[i] = static_cast<uint8_t>(i * 37 + c.params[0]);
    if (config_.diagMs > 0) diagnosisUntil_ = c.now + config_.diagMs;
    c.reply = normal();
}

void Printer::onGetDiagnosisResults(Context &c)
{
    if (diagnosisUntil_ >= 0) {
        c.reply = makeError(kReasonDiagnosisRunning, 0, 0, stateByte());
        return;
    }
    c.reply = normal(diagnosis_.data(), diagnosis_.size());
}

void Printer::onUpdate(Context &c)
{
    uint8_t target = c.params[0];
    uint32_t offset = le32(c.params + 1), length = le32(c.params + 5);
    bool tone = target == kUpdateToneCurve1 || target == kUpdateToneCurve2;
    if (target >= kUpdateTargetComponent.size() || length == 0 || (tone && (offset != 0 || length != kToneCurveSize))) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    if (!readyForWork(c)) return;
    Phase &phase = c.connection.phase;
    phase = Phase{};
    phase.kind = tone ? PhaseKind::ToneData : PhaseKind::Firmware;
    phase.target = tone ? static_cast<uint8_t>(target - kUpdateToneCurve1 + 1) : target;
    phase.expected = length;
    phase.lastActivity = c.now;
    c.reply = normal();
}

void Printer::onUsbFirmwareDownload(Context &c)
{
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
    size_t address = c.params[0], size = c.params[1];
    if (address + size > kEepromSize) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    c.reply = normal(state_.eeprom.data() + address, size);
}

void Printer::onMaintenancePermission(Context &c)
{
    size_t address = c.params[0], size = c.params[1];
    c.connection.permission.reset();
    if (size == 0 || address + size > kEepromSize) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    // Item 0 and the serial number (the printer's identity) are not writable.
    bool touchesSerial = address < kSerialEepromAddress + kSerialSize && address + size > kSerialEepromAddress;
    if (address == 0 || touchesSerial) {
        c.reply = makeError(kReasonNoPermission, 0, 0, stateByte());
        return;
    }
    c.connection.permission = std::make_pair(c.params[0], c.params[1]);
    c.reply = normal();
}

void Printer::onSetEeprom(Context &c)
{
    if (c.length < 2 || c.length - 2 != c.params[1]) {
        c.reply = makeError(kReasonParameter, 0, 0, stateByte());
        return;
    }
    uint8_t address = c.params[0], size = c.params[1];
    if (!c.connection.permission || *c.connection.permission != std::make_pair(address, size)) {
        c.reply = makeError(kReasonNoPermission, 0, 0, stateByte());
        return;
    }
    c.connection.permission.reset();
    std::memcpy(state_.eeprom.data() + address, c.params + 2, size);
    changed();
    c.reply = normal();
}

void Printer::onUniversal(Context &c)
{
    c.reply = normal(c.params, c.length);
}

}  // namespace zylemu
