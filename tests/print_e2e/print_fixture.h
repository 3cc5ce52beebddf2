#pragma once
// Fixture of the end-to-end printing tests: a virtual printer (a real daemon
// process) of its own, the SDK opened on it through the exported functions,
// and helpers that print a page and fetch what the printer rendered.

#include <gtest/gtest.h>
#include <zylusb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sha256.h"
#include "virtual_printer.h"

namespace printe2e {

// A serial no other test run shares, so that no two runs meet on one
// printer's machine-wide mutex.
inline std::string freshSerial()
{
    static std::mt19937 gen(std::random_device{}() ^
                            static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string s = "P";
    for (int i = 0; i < 7; ++i) s += digits[gen() % (sizeof digits - 1)];
    return s;
}

// SHA-256 of the bytes, in hexadecimal.
inline std::string sha256Hex(const std::vector<uint8_t> &bytes)
{
    return zylemu::Sha256::hex(bytes.data(), bytes.size());
}

// Pseudo-random image bytes: width x height pixels of three components.
inline std::vector<uint8_t> noiseImage(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> v(size_t(width) * height * 3);
    std::mt19937 gen(seed);
    for (auto &b : v) b = static_cast<uint8_t>(gen());
    return v;
}

class PrintE2E : public ::testing::Test {
protected:
    void start(const std::string &media = "", int printMs = 0)
    {
        zyltest::VirtualPrinterOptions options;
        options.serial = freshSerial();
        options.media = media;
        options.printMs = printMs;
        m_printer = std::make_unique<zyltest::VirtualPrinter>(options);
        ::setenv("QORUSB_DEVICE_DIR", m_printer->deviceDir().c_str(), 1);
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_open(&code), 1) << code;
        ASSERT_EQ(code, 0);
        m_opened = true;
    }

    void TearDown() override
    {
        if (m_opened) {
            uint16_t code = 0;
            zylusb_endpage(&code);
            zylusb_close();
        }
    }

    // The paper list the printer offers now.
    std::vector<std::vector<uint8_t>> paperList()
    {
        uint8_t list[101] = {};
        uint32_t length = sizeof list;
        std::vector<std::vector<uint8_t>> entries;
        if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length)) return entries;
        for (int k = 0; k < list[0] && k < 10; ++k) entries.emplace_back(list + 1 + 10 * k, list + 11 + 10 * k);
        return entries;
    }

    // Selects the offered entry with this image size and cut mode.
    void selectPaper(uint16_t width, uint16_t height, uint8_t cut)
    {
        for (const auto &e : paperList()) {
            if ((e[1] | e[2] << 8) == width && (e[3] | e[4] << 8) == height && e[6] == cut) {
                uint32_t length = 10;
                uint16_t code = 0xFFFF;
                ASSERT_EQ(zylusb_setPrinterInfo(PINFTAG_PAPER, e.data(), &length, &code), 1) << code;
                return;
            }
        }
        FAIL() << "the printer offers no " << width << "x" << height << " cut " << int(cut);
    }

    // Declares the image, starts the page, writes the images in calls of
    // `linesPerCall` lines (0: all at once), ends the page.
    uint16_t printImages(const std::vector<std::vector<uint8_t>> &images, uint16_t width, uint16_t height,
                         uint16_t format = 3, uint16_t copies = 1, uint32_t linesPerCall = 23)
    {
        uint16_t code = 0xFFFF;
        EXPECT_EQ(zylusb_imageformat(format, 3, 8, width, height, &code), 1) << code;
        EXPECT_EQ(zylusb_copies(copies, &code), 1) << code;
        uint16_t pageId = 0;
        EXPECT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
        const uint32_t line = width * 3u;
        const uint32_t perCall = linesPerCall ? linesPerCall * line : uint32_t(images.at(0).size());
        for (const auto &img : images)
            for (uint32_t at = 0; at < img.size(); at += perCall) {
                uint32_t size = std::min<uint32_t>(perCall, uint32_t(img.size()) - at);
                const uint32_t offered = size;
                EXPECT_EQ(zylusb_write(img.data() + at, &size, &code), 1) << code;
                EXPECT_EQ(size, offered);
            }
        EXPECT_EQ(zylusb_endpage(&code), 1);
        return pageId;
    }

    // Waits for the n-th page and checks it against the expected bytes:
    // its PNG pixel for pixel and the SHA-256 of its JSON record.
    zyltest::PageFile expectPage(size_t n, const std::vector<uint8_t> &expected, uint32_t width, uint32_t height)
    {
        auto pages = m_printer->waitForPages(n, std::chrono::seconds(20));
        EXPECT_GE(pages.size(), n);
        if (pages.size() < n) return {};
        const zyltest::PageFile &page = pages[n - 1];
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(zyltest::readPngRgb(page.pngPath, rgb, w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(rgb.size(), expected.size());
        size_t firstDifference = 0;
        while (firstDifference < std::min(rgb.size(), expected.size()) &&
               rgb[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, expected.size())
            << "first difference at byte " << firstDifference << " (line " << firstDifference / (width * 3) << ")";
        EXPECT_EQ(page.json.at("sha256"), sha256Hex(expected));
        return page;
    }

    // A colour-matched page: the colour library may convert through its
    // sampled grid, which stays within two code values of LittleCMS per
    // component with a mean difference below half a code value.
    void expectPageNear(size_t n, const std::vector<uint8_t> &expected, uint32_t width, uint32_t height)
    {
        auto pages = m_printer->waitForPages(n, std::chrono::seconds(20));
        ASSERT_GE(pages.size(), n);
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(zyltest::readPngRgb(pages[n - 1].pngPath, rgb, w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        ASSERT_EQ(rgb.size(), expected.size());
        int worst = 0;
        size_t worstAt = 0;
        double total = 0;
        for (size_t i = 0; i < rgb.size(); ++i) {
            const int d = std::abs(int(rgb[i]) - int(expected[i]));
            total += d;
            if (d > worst) worst = d, worstAt = i;
        }
        EXPECT_LE(worst, 2) << "at byte " << worstAt << " (line " << worstAt / (width * 3) << ")";
        EXPECT_LT(total / double(rgb.size()), 0.5);
    }

    std::unique_ptr<zyltest::VirtualPrinter> m_printer;
    bool m_opened = false;
};

}  // namespace printe2e
