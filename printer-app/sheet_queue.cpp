#include "sheet_queue.h"

#include <utility>

#include "sheet.h"

namespace zylapp {

bool SheetQueue::add(RgbImage picture)
{
    if (!media_.paired())
        return print(std::move(picture), settings_.copies);
    unsigned copies = settings_.copies;
    if (pending_) {
        const RgbImage sheet = composeSheet(media_, &*pending_, &picture);
        pending_.reset();
        if (!print(sheet, 1))
            return false;
        --copies;
    }
    if (copies >= 2 && !print(composeSheet(media_, &picture, &picture), copies / 2))
        return false;
    if (copies % 2)
        pending_ = std::move(picture);
    return true;
}

bool SheetQueue::finish()
{
    if (!pending_)
        return true;
    const RgbImage sheet = composeSheet(media_, &*pending_, nullptr);
    pending_.reset();
    return print(sheet, 1);
}

bool SheetQueue::print(RgbImage sheet, unsigned copies)
{
    PageSettings settings = settings_;
    settings.copies = copies;
    return printJobPage(job_, media_, sheet, settings);
}

}  // namespace zylapp
