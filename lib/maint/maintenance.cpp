// The maintenance part's lifecycle: construction over the object's link and
// the download and MOT objects it makes and deletes.

#include "maint/maintenance.h"

#include <new>

#include "maint/firmware_download.h"
#include "maint/mot_reader.h"
#include "transport/printer_link.h"

namespace zyl {

Maintenance::Maintenance(PrinterLink &link) : m_link(link) {}

Maintenance::~Maintenance() = default;

void Maintenance::createForDownload()
{
    if (m_link.ready() && !m_firmwareDownload)
        m_firmwareDownload.reset(new (std::nothrow) FirmwareDownload(*m_link.send(), *m_link.recv()));
    if (!m_motReader) m_motReader.reset(new (std::nothrow) MotReader);
}

void Maintenance::destroy()
{
    m_firmwareDownload.reset();
    m_motReader.reset();
}

}  // namespace zyl
