// Listing and selection: ids, labels and serial numbers in the printer
// table, the accepted models of each build, and the three selections.

#include <cstring>
#include <vector>

#include "fixture.h"

using namespace ztest;

namespace {

// Builds a 23-byte label entry as the label listing writes it: the text is cut at 23 bytes and the
// rest is zeroed, so "FIRST" gives 5 letters followed by 18 zero bytes. Text of 23 bytes or more
// keeps no terminator.
std::vector<uint8_t> label23(const char *text)
{
    std::vector<uint8_t> l(23, 0);
    std::memcpy(l.data(), text, std::min<size_t>(std::strlen(text), 23));
    return l;
}

class Listing : public SdkTest {
protected:
    // Starts the code at 0xFFFF so a code the export never wrote would show. EXPECT rather than
    // ASSERT lets the test go on after a failed open.
    uint16_t open()
    {
        uint16_t code = 0xFFFF;
        EXPECT_EQ(m_sdk->zylusb_open(&code), 1);
        return code;
    }
};

TEST_F(Listing, ListsAcceptedPrintersInIndexOrderAndSkipsOtherDevices)
{
    load("full");
    addPrinter("FIRST");
    // This device has other ids than the default printer's, so the listing must skip it even
    // though it sits at table index 1.
    addPrinter("FOREIGN", FAKE_ANSWER, "1234", "0b52");
    addPrinter("THIRD", FAKE_ANSWER, "4c81", "0e23");
    open();
    uint8_t ids[128];
    // The ids are table indices: 0 and 2 are listed, the foreign index 1 is left out, and 0xFF
    // ends the list right after the last id.
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(ids), 2);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 0xFF);
    EXPECT_EQ(m_sdk->fakeqor_openDevices(), 2);  // the foreign device was closed again

    // A second listing gives the same ids without opening the listed
    // printers again; only the foreign device, closed each time, is reopened.
    const int opened = m_sdk->fakeqor_openCalls();
    uint8_t again[128];
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(again), 2);
    EXPECT_EQ(std::memcmp(ids, again, sizeof ids), 0);
    // Exactly one new open: the one for the foreign device, which was closed again.
    EXPECT_EQ(m_sdk->fakeqor_openCalls(), opened + 1);

    // Label i starts at byte 23*i. The 0xEE fill shows which bytes were written, and the zeroed
    // third entry shows that unused entries are cleared.
    std::vector<uint8_t> labels(128 * 23, 0xEE);
    EXPECT_EQ(m_sdk->zylusb_listupPrinterLbl(labels.data()), 2);
    EXPECT_EQ(std::vector<uint8_t>(labels.begin(), labels.begin() + 23), label23("FIRST"));
    EXPECT_EQ(std::vector<uint8_t>(labels.begin() + 23, labels.begin() + 46), label23("THIRD"));
    EXPECT_EQ(std::vector<uint8_t>(labels.begin() + 46, labels.begin() + 69), label23(""));
}

TEST_F(Listing, APrinterThatRefusesTheLabelIsListedWithAnEmptyLabel)
{
    load("full");
    // This printer refuses the label request but is still counted in the listing.
    addPrinter("IGNORED", FAKE_REFUSE);
    open();
    std::vector<uint8_t> labels(128 * 23, 0xEE);
    EXPECT_EQ(m_sdk->zylusb_listupPrinterLbl(labels.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(labels.begin(), labels.begin() + 23), label23(""));
}

TEST_F(Listing, MaintenanceBuildListsOnlyItsModelsWithSerialNumbersFromTheDevicePath)
{
    load("full", "libR7310Mainte.so");
    addPrinter("M1");
    // The ordinary build listed a device with these ids in the first test, but the maintenance
    // build must leave it out.
    addPrinter("NOT-MAINTE", FAKE_ANSWER, "4c81", "0e23");
    addPrinter("M2", FAKE_ANSWER, "7d3a", "0b57");
    open();
    std::vector<uint8_t> serials(128 * 8, 0);
    ASSERT_EQ(m_sdk->zylusb_listupPrinterSN(serials.data()), 2);
    // The expected serials are the ones uniqueSerial gives for tags 'A' and 'C', matching the
    // first and third printer added. Each serial fills an 8-byte entry, and entry i starts at byte
    // 8*i.
    const std::string first = uniqueSerial('A');
    const std::string third = uniqueSerial('C');
    EXPECT_EQ(std::string(serials.begin(), serials.begin() + 8), first);
    EXPECT_EQ(std::string(serials.begin() + 8, serials.begin() + 16), third);
    EXPECT_EQ(serials[16], 0xFF);

    // Selection by serial number: the 8 bytes travel little-endian in two slots.
    auto slot = [](const std::string &s, int from) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[from + i]);
        return v;
    };
    uint16_t code = 0;
    // The serial of the third printer selects table index 2, as the query that follows shows.
    EXPECT_EQ(m_sdk->zylusb_selectPrinterSN(slot(third, 0), slot(third, 4), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 2);
    // Eight '0' characters cannot match: every listed serial begins with its tag letter. The call
    // still returns 1 with code 1008, and the selection stays at 2.
    EXPECT_EQ(m_sdk->zylusb_selectPrinterSN(0x30303030, 0x30303030, &code), 1);
    EXPECT_EQ(code, 1008);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 2);
}

TEST_F(Listing, SelectionByIdTable)
{
    load("full");
    addPrinter("ONE");
    addPrinter("TWO");
    open();
    // Each row gives the id passed in, the value returned, the code written, and what a 255 query
    // returns afterwards.
    struct Case {
        uint32_t id;
        uint8_t returned;
        uint16_t code;
        uint8_t selectedAfter;
    };
    const Case cases[] = {
        {255, 0, 0, 0},       // a query of the selection
        {1, 1, 0, 1},         // select printer 1
        {128, 255, 1008, 1},  // outside the table: nothing changes
        {5, 255, 1008, 1},    // a free entry
        {0x100, 0, 0, 0},     // only the low 8 bits count: printer 0
    };
    for (const Case &c : cases) {
        // The code is reset to 0x7777 before every row, so each row shows what was written for
        // that row alone.
        uint16_t code = 0x7777;
        EXPECT_EQ(m_sdk->zylusb_selectPrinter(c.id, &code), c.returned) << c.id;
        EXPECT_EQ(code, c.code) << c.id;
        EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), c.selectedAfter) << c.id;
    }
}

TEST_F(Listing, SelectionByLabelTakesTheLowerIdOfTwoEqualLabels)
{
    load("full");
    addPrinter("OTHER");
    addPrinter("TWIN");
    addPrinter("TWIN");
    open();
    uint16_t code = 0;
    auto twin = label23("TWIN");
    // Both TWIN printers (ids 1 and 2) match; the lower id, 1, is chosen.
    EXPECT_EQ(m_sdk->zylusb_selectPrinterLbl(twin.data(), &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 1);

    auto unknown = label23("NOBODY");
    // An unknown label still returns 1 with code 1008, and the selection made before is kept.
    EXPECT_EQ(m_sdk->zylusb_selectPrinterLbl(unknown.data(), &code), 1);
    EXPECT_EQ(code, 1008);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 1);

    // A null label writes code 0 and returns 1 without changing anything.
    EXPECT_EQ(m_sdk->zylusb_selectPrinterLbl(nullptr, &code), 1);
    EXPECT_EQ(code, 0);
}

TEST_F(Listing, TheListingKeepsTheCallersSelection)
{
    load("full");
    addPrinter("ONE");
    addPrinter("TWO");
    open();
    uint16_t code = 0;
    // Selects 1 before listing; the listing must not reset the selection to 0.
    ASSERT_EQ(m_sdk->zylusb_selectPrinter(1, &code), 1);
    uint8_t ids[128];
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(ids), 2);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 1);
}

}  // namespace

namespace {

TEST_F(Listing, AFullTableOf128PrintersIsListedButTheLabelListingGivesNone)
{
    load("full");
    for (int i = 0; i < 128; ++i) {
        char serial[9];
        // Serials unique per process and index: with pid 12345 and i = 7, (2345*1000 + 7) %
        // 10000000 = 2345007, giving "F2345007".
        std::snprintf(serial, sizeof serial, "F%07u",
                      (static_cast<unsigned>(::getpid()) % 10000u * 1000u + static_cast<unsigned>(i)) % 10000000u);
        // Every printer shares the label "SAME", and fakeqor_add returns the new table index,
        // which must equal i.
        ASSERT_EQ(m_sdk->fakeqor_add("7d3a", "0b52", serial, "SAME", FAKE_ANSWER), i);
    }
    open();
    // The 16 bytes past the 128 entries keep 0xA5 unless the listing writes beyond its array.
    std::vector<uint8_t> ids(128 + 16, 0xA5);
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(ids.data()), 128);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(ids[i], i);
    for (int i = 128; i < 128 + 16; ++i) ASSERT_EQ(ids[i], 0xA5);
    std::vector<uint8_t> labels(128 * 23, 0xEE);
    // With the table full, the label listing returns 0 and zeroes all 128 entries.
    EXPECT_EQ(m_sdk->zylusb_listupPrinterLbl(labels.data()), 0);
    EXPECT_EQ(labels, std::vector<uint8_t>(128 * 23, 0));
}

}  // namespace
