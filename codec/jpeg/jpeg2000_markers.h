#pragma once
// The marker codes of a JPEG 2000 code stream that its readers here look for.

#include <cstdint>

namespace codec::jpeg2000_markers {

constexpr std::uint16_t kSoc = 0xFF4F;
constexpr std::uint16_t kSiz = 0xFF51;
constexpr std::uint16_t kCod = 0xFF52;
constexpr std::uint16_t kCoc = 0xFF53;
constexpr std::uint16_t kTlm = 0xFF55;
constexpr std::uint16_t kPlm = 0xFF57;
constexpr std::uint16_t kPlt = 0xFF58;
constexpr std::uint16_t kQcd = 0xFF5C;
constexpr std::uint16_t kQcc = 0xFF5D;
constexpr std::uint16_t kRgn = 0xFF5E;
constexpr std::uint16_t kPoc = 0xFF5F;
constexpr std::uint16_t kPpm = 0xFF60;
constexpr std::uint16_t kPpt = 0xFF61;
constexpr std::uint16_t kCrg = 0xFF63;
constexpr std::uint16_t kCom = 0xFF64;
constexpr std::uint16_t kSot = 0xFF90;
constexpr std::uint16_t kSod = 0xFF93;
constexpr std::uint16_t kEoc = 0xFFD9;

}  // namespace codec::jpeg2000_markers
