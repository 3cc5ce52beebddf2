// Choosing the printer's paper entry from IPP media and media-type, and from
// the entries the printer reports: the two-image and split rows are reached
// only by their own names and types, never by a plain 4x6 job or a page size.
#include <gtest/gtest.h>

#include "media_table.h"

using namespace zylapp;

namespace {

struct NameCase {
    const char *name, *type;
    int cutMode;  // -1: no row
    uint16_t pictureLines;
};

TEST(MediaTable, NameAndTypeSelectTheRow)
{
    const NameCase cases[] = {
        {"na_index-4x6_4x6in", nullptr, 0, 1240},
        {"na_index-4x6_4x6in", "", 0, 1240},
        {"na_index-4x6_4x6in", kPhotoType, 0, 1240},
        {"na_index-4x6_4x6in", kTwoImageType, 2, 1240},
        {"na_6x9_6x9in", kTwoImageType, 0, 2740},  // the type picks no other size's mode
        {"oe_2x6_2x6in", nullptr, 4, 620},
        {"oe_2x6_2x6in", kPhotoType, 4, 620},
        {"na_letter_8.5x11in", kTwoImageType, -1, 0},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.type ? c.type : "(none)"));
        const MediaKind *m = findMediaByName(c.name, c.type);
        if (c.cutMode < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->cutMode, c.cutMode);
        EXPECT_EQ(m->height, c.pictureLines);
    }
}

TEST(MediaTable, PairedRowsHoldTwoPicturesInTheirSheet)
{
    const MediaKind *twoImage = findMediaByName("na_index-4x6_4x6in", kTwoImageType);
    const MediaKind *split = findMediaByName("oe_2x6_2x6in");
    ASSERT_TRUE(twoImage && split);
    // The SDK collects two whole 1240-line images; the split image is one 1240-line image.
    EXPECT_EQ(twoImage->sheetLines(), 2480u);
    EXPECT_EQ(split->sheetLines(), 1240u);
    EXPECT_EQ(split->sheetLines(), 2u * split->height);
    EXPECT_EQ(findMediaByEntry(5, 1844, 1240, 2), twoImage);
    EXPECT_EQ(findMediaByEntry(0, 1844, 1240, 4), split);
    EXPECT_EQ(findMediaByEntry(0, 1844, 1240, 0), findMediaByName("na_index-4x6_4x6in"));
    // A page of 4x6 or 2x6 size is never taken for a mode.
    EXPECT_EQ(findMediaBySize(4, 6), findMediaByName("na_index-4x6_4x6in"));
    EXPECT_EQ(findMediaBySize(2, 6), nullptr);
    // A job that gives the size by dimensions only (either orientation).
    EXPECT_EQ(findMediaByDimensions(15240, 5080), split);
    EXPECT_EQ(findMediaByDimensions(10160, 15240, kTwoImageType), twoImage);
    EXPECT_EQ(findMediaByDimensions(10160, 15240), findMediaByName("na_index-4x6_4x6in"));
    EXPECT_EQ(findMediaByDimensions(21590, 27940), nullptr);
}

}  // namespace
