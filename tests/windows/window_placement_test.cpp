// Where the window goes on screens of every size: kept where it fits, shrunk and moved into
// the work area where it does not.
#include "window_placement.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tarion2::platform::win32 {
namespace {

// left, top, right, bottom: comparable and printable.
std::array<LONG, 4> corners(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A window of that outer size at the system's default position (26, 26).
RECT at_default_position(LONG width, LONG height) {
    return {26, 26, 26 + width, 26 + height};
}

TEST(FitIntoWorkArea, KeepsWhatFitsAndShrinksAndMovesWhatDoesNot) {
    const RECT full_hd{0, 0, 1920, 1040};   // 1920 x 1080 less a 40-pixel taskbar
    const RECT laptop{0, 0, 1366, 728};     // 1366 x 768 less a 40-pixel taskbar
    const RECT wuxga{0, 0, 1920, 1160};     // 1920 x 1200 less a 40-pixel taskbar
    const struct {
        const char* what;
        RECT wanted;
        RECT work_area;
        RECT fitted;
    } cases[] = {
        {"800 x 600 at 100 % fits: untouched", at_default_position(816, 639), full_hd, at_default_position(816, 639)},
        {"1366 x 768 at 125 %: 1008 x 780 is cut to the work area's height", at_default_position(1008, 780), laptop,
         {26, 0, 1034, 728}},
        {"1366 x 768 at 150 %: 1210 x 782 likewise", at_default_position(1210, 782), laptop, {26, 0, 1236, 728}},
        {"1920 x 1200 at 200 %: 1610 x 1214 likewise", at_default_position(1610, 1214), wuxga, {26, 0, 1636, 1160}},
        {"placed past the right edge: moved left", {600, 26, 1408, 656}, laptop, {558, 26, 1366, 656}},
        {"larger than the work area both ways: exactly the work area", at_default_position(2000, 1300), laptop, laptop},
        {"taskbar at the top: moved below it", at_default_position(808, 630), {0, 40, 1366, 768}, {26, 40, 834, 670}},
        {"taskbar on the left: moved right of it", {0, 0, 808, 630}, {60, 0, 1366, 768}, {60, 0, 868, 630}},
        {"a monitor left of the primary one", {-1900, 26, -1092, 656}, {-1920, 0, 0, 1040}, {-1900, 26, -1092, 656}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corners(fit_into_work_area(c.wanted, c.work_area)), corners(c.fitted)) << c.what;
    }
}

} // namespace
} // namespace tarion2::platform::win32
