/*
 * Scans kEepromItems in order for the low byte of index, so 256 finds item 0.
 */
#include "transport/eeprom_items.h"

namespace zyl {

const EepromItem *findEepromItem(uint32_t index)
{
    const uint8_t wanted = static_cast<uint8_t>(index & 0xFF);
    for (const EepromItem &item : kEepromItems)
        if (item.index == wanted) return &item;
    return nullptr;
}

}  // namespace zyl
