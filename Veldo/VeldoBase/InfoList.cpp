/*
 * Instantiates the four list templates once for the whole library and defines the named lists'
 * constructors and destructor out of line, so includers use these definitions through the header's
 * extern declarations; it also sorts static defect pixels by position.
 */
#include "InfoList.h"

#include <algorithm>

namespace Veldo {

template class TList<CDeviceInfo>;
template class TList<CTlInfo>;
template class TList<CInterfaceInfo>;
template class TList<StaticDefectPixel>;

#define VELDO_DEFINE_NAMED_LIST(Name, Element)                              \
    Name::Name() = default;                                                 \
    Name::Name(size_t count) : TList<Element>(count) {}                     \
    Name::Name(const TList<Element>& other) : TList<Element>(other) {}      \
    Name::~Name() = default;
VELDO_DEFINE_NAMED_LIST(DeviceInfoList, CDeviceInfo)
VELDO_DEFINE_NAMED_LIST(TlInfoList, CTlInfo)
VELDO_DEFINE_NAMED_LIST(InterfaceInfoList, CInterfaceInfo)
VELDO_DEFINE_NAMED_LIST(StaticDefectPixelList, StaticDefectPixel)
#undef VELDO_DEFINE_NAMED_LIST

void SortStaticDefectPixels(TList<StaticDefectPixel>& pixels) {
    const auto first = pixels.begin();
    const auto last = pixels.end();
    if (first == last) return;
    std::sort(first, last, [](const StaticDefectPixel& a, const StaticDefectPixel& b) {
        // Row first: (x 5, y 1) sorts before (x 2, y 3), and within one row x breaks the tie.
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
}

}  // namespace Veldo
