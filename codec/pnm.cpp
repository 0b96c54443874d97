/*
 * Placeholders for the in-memory PBM, PGM and PPM readers and writers. Every reader returns -1
 * without touching its outputs. Every writer ignores its pixels and empties its output, setting
 * the length to 0.
 */
#include "codec/pnm.h"

namespace codec {

std::int32_t read_pbm_mem(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) { return -1; }
std::int32_t read_pgm_mem(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) { return -1; }
std::int32_t read_ppm_mem(std::span<const std::uint8_t>, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) { return -1; }

void write_pbm_mem(std::span<const std::uint8_t>, std::int32_t, std::int32_t, std::vector<std::uint8_t>& out_bytes,
                   std::int32_t& out_length, bool)
{
    out_bytes.clear();
    out_length = 0;
}

void write_pgm_mem(std::span<const std::uint8_t>, std::int32_t, std::int32_t, std::vector<std::uint8_t>& out_bytes,
                   std::int32_t& out_length, bool)
{
    out_bytes.clear();
    out_length = 0;
}

void write_ppm_mem(std::span<const std::uint8_t>, std::int32_t, std::int32_t, std::vector<std::uint8_t>& out_bytes,
                   std::int32_t& out_length, bool)
{
    out_bytes.clear();
    out_length = 0;
}

}  // namespace codec
