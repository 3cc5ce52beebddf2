// Operations of the Zylusb object whose bodies are not written yet.
//
// Each one here fails: it stores code 1006 (kCodeNotAvailable) through its
// result pointer and returns failure; none ever reports success. The layer
// that owns an operation defines Zylusb::<operation> in its own file and
// deletes the operation's entry from this file in the same commit.

#include "frame/zylusb.h"

namespace zyl {

namespace {

// The code written by every operation in this file.
constexpr uint16_t kCodeNotAvailable = 1006;

// Shared body: skips the write when rResult is null and returns 0, so every caller reports
// failure.
int notAvailable(uint16_t *rResult)
{
    if (rResult != nullptr)
        *rResult = kCodeNotAvailable;
    return 0;
}

}  // namespace

// The three values are ignored, and nothing is sent to the device.
int Zylusb::executiveDiagnostic(uint32_t, uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

// The output buffer and length pointer are left untouched, so they keep whatever the caller put in
// them.
int Zylusb::getDiagnostic(uint8_t *, uint32_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::resetErrHistory(uint16_t *rResult)
{
    return notAvailable(rResult);
}

// Neither the command bytes nor the reply buffer and its length are read or written.
int Zylusb::sendCommand(const uint8_t *, uint32_t, uint8_t *, uint32_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

// The length pointer is not updated, so after the call it still holds the caller's own value.
int Zylusb::sendRawData(const uint8_t *, uint32_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::setEeprom(uint32_t, const uint8_t *, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::getEeprom(uint32_t, uint8_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::debugLog(uint8_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandDiagnostic(uint32_t, uint32_t, uint32_t, uint8_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

// commandTest1 through commandTest19 all take this same path, and whatever arguments each one
// takes are ignored.
int Zylusb::commandTest1(uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest2(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest3(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest4(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest5(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest6(uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest7(uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest8(uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest9(uint32_t, uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest10(uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest11(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest12(uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest13(uint32_t, uint32_t, const uint8_t *, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest14(uint32_t, uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest15(uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

// Seven values, all ignored; only the result pointer is written.
int Zylusb::commandTest16(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest17(uint32_t, uint32_t, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

int Zylusb::commandTest18(uint16_t *rResult)
{
    return notAvailable(rResult);
}

// The data pointer and its length are never read.
int Zylusb::commandTest19(const uint8_t *, uint32_t, uint16_t *rResult)
{
    return notAvailable(rResult);
}

// Like the others, it changes no state in the object.
int Zylusb::undefineCommand(uint16_t *rResult)
{
    return notAvailable(rResult);
}

}  // namespace zyl
