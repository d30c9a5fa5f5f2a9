// Points page: the points of the first six places, worked out from PointMax.
#include "pages/Pages.h"

#include <gtest/gtest.h>

namespace {

// One page to render: the two parameters it depends on and the full text they must give.
struct PointsCase {
    std::int16_t pointMax;
    const char *color;
    const char *expected;
};

} // namespace

TEST(PointsPage, ShowsThePlacesForThePointMaximum)
{
    // Ten markers for a page that has values for nine, so the last must come out untouched. The
    // second place and the colour also appear alone, without a font tag.
    const Text templ = "1st ***\r\n2nd ***\r\n3rd ***\r\n4th ***\r\n5th ***\r\n6th ***\r\n"
                       "second: ***\r\ncolour: ***\r\nmost: ***\r\n***\r\n";
    // The places lie 0, 3, 5, 6, 7 and 8 points below the maximum, so 10 gives 10, 7, 5, 4, 3 and
    // 2. The most a member can reach is the maximum on 63 records: 63 * 300 = 18900.
    const PointsCase cases[] = {
        {300, "yellow",
         "1st <font color=yellow>300</font>\r\n2nd <font color=yellow>297</font>\r\n"
         "3rd <font color=yellow>295</font>\r\n4th <font color=yellow>294</font>\r\n"
         "5th <font color=yellow>293</font>\r\n6th <font color=yellow>292</font>\r\n"
         "second: 297\r\ncolour: yellow\r\nmost: 18900\r\n***\r\n"},
        // Not a colour name: written as typed all the same.
        {10, "not a colour",
         "1st <font color=not a colour>10</font>\r\n2nd <font color=not a colour>7</font>\r\n"
         "3rd <font color=not a colour>5</font>\r\n4th <font color=not a colour>4</font>\r\n"
         "5th <font color=not a colour>3</font>\r\n6th <font color=not a colour>2</font>\r\n"
         "second: 7\r\ncolour: not a colour\r\nmost: 630\r\n***\r\n"},
    };
    for (const PointsCase &c : cases) {
        RunData run;
        run.Params.PointMax = c.pointMax;
        run.Params.PointColor = c.color;
        EXPECT_EQ(RenderTemplate(templ, 1, PointsPageMarkers(run)), Text(c.expected)) << c.pointMax;
    }
}
