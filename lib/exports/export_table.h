#pragma once
// The export table as data (rows in export_table.def): each export's
// ordinal, name, library, lock, slot rule and log texts. The call frame
// reads its row; CMake writes the linker version scripts from the same rows.

#include <cstddef>
#include <cstdint>

#include <zylusb_result.h>

namespace zyl {

enum class ExportLibrary : uint8_t { Both, Mainte };
enum class SlotRule : uint8_t { Tables, TablesThenGet, GetSlot, FindSlot, FirstObject };
enum class LineKind : uint8_t { None, Plain, Result, Size };

struct ExportRow {
    uint16_t ordinal;
    const char *name;
    ExportLibrary library;
    bool locked;
    SlotRule slot;
    LineKind startKind;
    const char *startText;
    uint16_t startValue;
    LineKind endKind;
    const char *endText;
};

enum class ExportId : uint16_t {
#define ZYL_EXPORT(ord, name, ...) name,
#include "exports/export_table.def"
#undef ZYL_EXPORT
    Count
};

inline constexpr ExportRow kExportTable[] = {
#define ZYL_EXPORT(ord, name, lib, lock, slot, sk, st, sv, ek, et) \
    {ord, #name, ExportLibrary::lib, lock != 0, SlotRule::slot, LineKind::sk, st, sv, LineKind::ek, et},
#include "exports/export_table.def"
#undef ZYL_EXPORT
};

inline constexpr size_t kExportCount = sizeof kExportTable / sizeof kExportTable[0];
static_assert(kExportCount == static_cast<size_t>(ExportId::Count));
static_assert(kExportCount == 67, "libR7310Mainte.so exports 67 names");

constexpr size_t countExports(ExportLibrary library)
{
    size_t n = 0;
    for (const auto &row : kExportTable) n += row.library == library ? 1 : 0;
    return n;
}
static_assert(countExports(ExportLibrary::Both) == 29, "libR7310usb.so exports 29 names");

constexpr const ExportRow &exportRow(ExportId id)
{
    return kExportTable[static_cast<size_t>(id)];
}

}  // namespace zyl
