/*
 * Turns a GenDC container into PartViews that point into the caller's buffer, one per component,
 * with the component's type ID as the purpose and the 2D part's format, size and data range. The
 * views own nothing, so they are valid only while the buffer is.
 */
#include "FrameParts.h"

#include "GenDCReader.h"

namespace gentl_grab {

std::string PartsFromGenDC(const uint8_t* data, size_t size, std::vector<PartView>& parts) {
    // Cleared first; a failure at a later component still leaves the views already pushed.
    parts.clear();
    if (data == nullptr)
        return "no buffer";
    testing_gendc::Container container;
    std::string error = testing_gendc::readContainer(data, size, container);
    if (!error.empty())
        return "GenDC container: " + error;
    for (const testing_gendc::ComponentHeader& component : container.components) {
        // Exactly one part per component is accepted.
        if (component.parts.size() != 1)
            return "GenDC component of type " + std::to_string(component.typeId) + " has " +
                   std::to_string(component.parts.size()) + " parts, expected 1";
        const testing_gendc::Part2DHeader& part = component.parts.front();
        // The offset is tested first so the subtraction cannot wrap; e.g. size 100, offset 90 and
        // dataSize 20 leave 10 bytes, fewer than 20, and fail.
        if (part.dataOffset > size || size - part.dataOffset < part.dataSize)
            return "GenDC part of type " + std::to_string(component.typeId) + " lies outside the buffer (offset " +
                   std::to_string(part.dataOffset) + ", size " + std::to_string(part.dataSize) + ")";
        PartView view;
        view.purposeId = component.typeId;
        view.pixelFormat = part.format;
        view.width = part.sizeX;
        view.height = part.sizeY;
        view.data = data + part.dataOffset;
        // The cast loses nothing, since the check above keeps dataSize no larger than size.
        view.size = static_cast<size_t>(part.dataSize);
        parts.push_back(view);
    }
    return {};
}

}  // namespace gentl_grab
