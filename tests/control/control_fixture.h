#pragma once
// Fixture of the printer-control tests: virtual printers (real daemon
// processes) in one device directory of their own, the SDK opened on them.
// Serial numbers carry this process's id, so that tests running at the same
// time never share a printer's machine-wide mutex.

#include <gtest/gtest.h>
#include <zylusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "device_tag.h"
#include "virtual_printer.h"

namespace ctltest {

// 8 characters: a tag letter and 7 digits of the process id.
inline std::string uniqueSerial(char tag)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%07d", tag, static_cast<int>(::getpid() % 10000000));
    return buf;
}

// The name of a printer's machine-wide mutex: its device path without the
// first four characters (the serial segment ends with the device
// directory's tag).
inline std::string printerMutexName(const std::string &serial, const std::string &deviceDir)
{
    return "usb#vid_7d3a&pid_0b52#" + serial + zyltest::deviceDirectoryTag(deviceDir) +
           "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

// A 23-byte label field holding text, zero-padded.
inline std::vector<uint8_t> labelField(const std::string &text)
{
    std::vector<uint8_t> field(23, 0);
    std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), 23));
    return field;
}

struct PrinterSetup {
    char tag;
    std::string label;
};

class Printers : public ::testing::Test {
protected:
    // Starts the printers (ids follow the order of their serials, so the
    // order of the setups) without opening the SDK.
    void startPrinters(const std::vector<PrinterSetup> &setups)
    {
        for (const PrinterSetup &setup : setups) {
            zyltest::VirtualPrinterOptions options;
            options.serial = uniqueSerial(setup.tag);
            options.label = setup.label;
            if (!m_printers.empty()) options.deviceDir = m_printers.front()->deviceDir();
            m_printers.push_back(std::make_unique<zyltest::VirtualPrinter>(options));
        }
        ::setenv("QORUSB_DEVICE_DIR", m_printers.front()->deviceDir().c_str(), 1);
        m_logDir = m_printers.front()->deviceDir() + "/../log";
        std::filesystem::create_directories(m_logDir);
        ::setenv("ZYLUSB_LOG_DIR", m_logDir.c_str(), 1);
    }

    // Selects the printer's first paper entry and declares its image size as
    // a three-component page: width and height of that paper.
    void selectFirstPaperPage(uint16_t &width, uint16_t &height)
    {
        uint8_t list[101] = {};
        uint32_t length = sizeof list;
        ASSERT_EQ(zylusb_getPrinterInfo(0, list, &length), 1);
        ASSERT_GE(list[0], 1);
        uint32_t entryLength = 10;
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_setPrinterInfo(0, list + 1, &entryLength, &code), 1) << code;
        width = uint16_t(list[2] | list[3] << 8);
        height = uint16_t(list[4] | list[5] << 8);
        ASSERT_EQ(zylusb_imageformat(3, 3, 8, width, height, &code), 1) << code;
    }

    void openSdk()
    {
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_open(&code), 1) << code;
        ASSERT_EQ(code, 0);
        m_opened = true;
    }

    void TearDown() override
    {
        if (m_opened) zylusb_close();
    }

    zyltest::VirtualPrinter &printer(size_t i) { return *m_printers.at(i); }

    std::vector<std::unique_ptr<zyltest::VirtualPrinter>> m_printers;
    std::string m_logDir;
    bool m_opened = false;
};

}  // namespace ctltest
