// The result-code texts of the public header: every code the kit can report
// has a text through zylusb_resultTextAny, the documented table stays as it
// is (zylusb_resultText knows only it), and the rows keep the one-line shape
// that other languages' bindings read from the header.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <zylusb_result.h>

namespace {

struct Row {
    int code;
    const char *text;
};
#define ROW(name, value, text) {name, text},
const Row kDocumented[] = {ZYLUSB_RESULT_CODES(ROW)};
const Row kOurs[] = {ZYLUSB_RESULT_CODES_OURS(ROW)};
#undef ROW

TEST(ResultTexts, DocumentedTextsStayAndOursAreKeptApart)
{
    std::set<int> codes;
    for (const Row &r : kDocumented) {
        EXPECT_STREQ(zylusb_resultTextAny(static_cast<uint16_t>(r.code)), r.text);
        EXPECT_TRUE(codes.insert(r.code).second) << r.code;
    }
    for (const Row &r : kOurs) {
        // Tools that show only the documented table keep showing "Unknown error".
        EXPECT_EQ(zylusb_resultText(static_cast<uint16_t>(r.code)), nullptr) << r.code;
        EXPECT_STREQ(zylusb_resultTextAny(static_cast<uint16_t>(r.code)), r.text);
        EXPECT_GT(std::strlen(r.text), 0u);
        EXPECT_TRUE(codes.insert(r.code).second) << "code " << r.code << " twice";
    }
    EXPECT_EQ(sizeof kOurs / sizeof kOurs[0], size_t(ZYLUSB_RESULT_OURS_COUNT));
    EXPECT_EQ(zylusb_resultTextAny(0), nullptr);
    EXPECT_EQ(zylusb_resultTextAny(2108), nullptr);
}

// The codes the printer's replies decode to, each with a text.
TEST(ResultTexts, EveryCodeThePrinterCanCauseHasAText)
{
    struct Range {
        int first, last;
    };
    const Range ranges[] = {
        {ZYLUSB_BUSY, ZYLUSB_BUSY_STATE_LAST},           {ZYLUSB_PRINTER_STATE_FIRST, ZYLUSB_PRINTER_STATE_LAST},
        {ZYLUSB_USB_ERROR, ZYLUSB_USB_ERROR_LAST},       {ZYLUSB_NO_PAPER, ZYLUSB_PAPER_JAM},
        {ZYLUSB_COVER_OPEN, ZYLUSB_COVER_OPEN},          {ZYLUSB_SERVICEMAN_CALL, ZYLUSB_SERVICEMAN_CALL},
        {ZYLUSB_UNDEFINED_ERROR, ZYLUSB_UNDEFINED_ERROR}};
    for (const Range &r : ranges)
        for (int code = r.first; code <= r.last; ++code)
            EXPECT_NE(zylusb_resultTextAny(static_cast<uint16_t>(code)), nullptr) << code;
    EXPECT_STREQ(zylusb_resultTextAny(2201), "Printer busy state b");
    EXPECT_STREQ(zylusb_resultTextAny(2103), "Printer busy state 3");
}

// Each row of both lists is one line X(NAME, number, "text"), and the rows
// found so are exactly the codes the compiler sees.
TEST(ResultTexts, RowsKeepTheirOneLineShape)
{
    std::ifstream in(ZYLUSB_RESULT_HEADER);
    ASSERT_TRUE(in) << ZYLUSB_RESULT_HEADER;
    std::stringstream text;
    text << in.rdbuf();
    const std::regex row(R"re(^    X\((ZYLUSB_[A-Z0-9_]+), ([0-9]+), "([^"\\]*)"\)( \\)?$)re");
    std::map<std::string, size_t> found;
    std::string list;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("#define ZYLUSB_RESULT_CODES", 0) == 0) list = line.substr(8, line.find('(') - 8);
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            ++found[list];
            const int code = std::stoi(m[2]);
            EXPECT_STREQ(zylusb_resultTextAny(static_cast<uint16_t>(code)), m[3].str().c_str()) << line;
        }
    }
    EXPECT_EQ(found["ZYLUSB_RESULT_CODES"], sizeof kDocumented / sizeof kDocumented[0]);
    EXPECT_EQ(found["ZYLUSB_RESULT_CODES_OURS"], sizeof kOurs / sizeof kOurs[0]);
}

}  // namespace
