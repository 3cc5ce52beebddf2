/*
 * Pairs pictures onto sheets for paired media, keeps an odd leftover picture in m_pending until
 * the next add or finish, and hands each sheet to printJobPage with its copy count.
 */
#include "sheet_queue.h"

#include <utility>

#include "sheet.h"

namespace zylapp {

bool SheetQueue::add(RgbImage picture)
{
    if (!m_media.paired()) return print(std::move(picture), m_settings.copies);
    unsigned copies = m_settings.copies;
    if (m_pending) {
        // The waiting half-sheet is completed by this picture's first copy.
        const RgbImage sheet = composeSheet(m_media, &*m_pending, &picture);
        m_pending.reset();
        if (!print(sheet, 1)) return false;
        --copies;
    }
    // With 5 copies and nothing pending, this prints 2 copies of the doubled sheet, and the fifth
    // copy waits in m_pending.
    if (copies >= 2 && !print(composeSheet(m_media, &picture, &picture), copies / 2)) return false;
    if (copies % 2) m_pending = std::move(picture);
    return true;
}

bool SheetQueue::finish()
{
    if (!m_pending) return true;
    const RgbImage sheet = composeSheet(m_media, &*m_pending, nullptr);
    m_pending.reset();
    return print(sheet, 1);
}

bool SheetQueue::print(RgbImage sheet, unsigned copies)
{
    PageSettings settings = m_settings;
    settings.copies = copies;
    return printJobPage(m_job, m_media, sheet, settings);
}

}  // namespace zylapp
