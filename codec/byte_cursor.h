#pragma once
// One reader for untrusted bytes. Every read names its byte count and is refused before the cursor
// moves when fewer bytes remain; a length-delimited part is read through a sub-cursor that cannot
// pass its declared end. All numbers in the formats we read are big-endian unless a reader says
// otherwise (the _le variants).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace codec {

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const std::uint8_t> data) : data_(data) {}
    ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - position_; }
    bool at_end() const { return position_ >= data_.size(); }
    std::span<const std::uint8_t> data() const { return data_; }
    // The bytes not yet read.
    std::span<const std::uint8_t> rest() const { return data_.subspan(position_); }

    // Moves to an absolute position; refused (cursor unchanged) past the end.
    bool seek(std::size_t position)
    {
        if (position > data_.size())
            return false;
        position_ = position;
        return true;
    }

    bool skip(std::size_t count)
    {
        if (count > remaining())
            return false;
        position_ += count;
        return true;
    }

    bool peek_u8(std::uint8_t& value) const
    {
        if (remaining() < 1)
            return false;
        value = data_[position_];
        return true;
    }

    bool read_u8(std::uint8_t& value)
    {
        if (!peek_u8(value))
            return false;
        ++position_;
        return true;
    }

    bool read_be16(std::uint16_t& value)
    {
        if (remaining() < 2)
            return false;
        value = static_cast<std::uint16_t>((data_[position_] << 8) | data_[position_ + 1]);
        position_ += 2;
        return true;
    }

    bool read_be32(std::uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = (std::uint32_t{data_[position_]} << 24) | (std::uint32_t{data_[position_ + 1]} << 16) |
                (std::uint32_t{data_[position_ + 2]} << 8) | std::uint32_t{data_[position_ + 3]};
        position_ += 4;
        return true;
    }

    bool read_le16(std::uint16_t& value)
    {
        if (remaining() < 2)
            return false;
        value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
        position_ += 2;
        return true;
    }

    bool read_le32(std::uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = std::uint32_t{data_[position_]} | (std::uint32_t{data_[position_ + 1]} << 8) |
                (std::uint32_t{data_[position_ + 2]} << 16) | (std::uint32_t{data_[position_ + 3]} << 24);
        position_ += 4;
        return true;
    }

    // Copies out.size() bytes.
    bool read_bytes(std::span<std::uint8_t> out)
    {
        if (out.size() > remaining())
            return false;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = data_[position_ + i];
        position_ += out.size();
        return true;
    }

    // Hands out a view of the next count bytes and moves past them.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count)
    {
        if (count > remaining())
            return std::nullopt;
        auto view = data_.subspan(position_, count);
        position_ += count;
        return view;
    }

    // A cursor over the next count bytes (a segment, a chunk, a record); this cursor moves past them.
    std::optional<ByteCursor> sub(std::size_t count)
    {
        auto view = take(count);
        if (!view)
            return std::nullopt;
        return ByteCursor(*view);
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

}  // namespace codec
