#include "window_placement.hpp"

#include <algorithm>

namespace tarion2::platform::win32 {

namespace {

struct Span {
    LONG start;
    LONG length;
};

Span fit(Span wanted, LONG area_start, LONG area_end) {
    const LONG length = std::min(wanted.length, area_end - area_start);
    return {std::clamp(wanted.start, area_start, area_end - length), length};
}

} // namespace

RECT fit_into_work_area(const RECT& wanted, const RECT& work_area) {
    const Span x = fit({wanted.left, wanted.right - wanted.left}, work_area.left, work_area.right);
    const Span y = fit({wanted.top, wanted.bottom - wanted.top}, work_area.top, work_area.bottom);
    return RECT{x.start, y.start, x.start + x.length, y.start + y.length};
}

} // namespace tarion2::platform::win32
