// PFNC codes of the pixel formats that the host layer writes into consumer buffers.
#pragma once

#include <cstdint>

namespace ProducerHost {
namespace PixelFormat {

constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t Confidence8 = 0x010800C6;
constexpr uint32_t Mono10 = 0x01100003;
constexpr uint32_t Mono12 = 0x01100005;
constexpr uint32_t Mono16 = 0x01100007;
constexpr uint32_t Coord3D_C16 = 0x011000B8;
constexpr uint32_t Confidence16 = 0x011000C7;
constexpr uint32_t RGB8 = 0x02180014;
constexpr uint32_t RGBa8 = 0x02200016;
constexpr uint32_t Coord3D_ABC32f = 0x026000C0;

}  // namespace PixelFormat
}  // namespace ProducerHost
