#pragma once
// Internal to record editing: the decoded pictures of a type's records kept across an edit that
// makes the type's record objects anew, so that an insertion decodes the picture it brings and not
// every picture of its type again.

#include "record_library/model/records.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

namespace record_library {

class KeptPictures {
public:
    // Takes the pictures of the type's records when the type's pictures are decoded, each with what
    // it was decoded from: its image bytes (pointing into the loaded buffer, which must stay until
    // giveBack), its size fields and its compression. Nothing otherwise.
    explicit KeptPictures(std::int32_t record_type);

    // After the parse of the edited file: a record whose image bytes, size fields and compression are
    // those of a kept picture takes it back; the others alone are decoded, in file order, with their
    // messages. The type then counts as decoded again; the minutiae overlays on it are drawn anew
    // when a picture changed. Nothing when nothing was kept.
    void giveBack();

private:
    struct Kept {
        std::span<const std::uint8_t> data;
        QByteArray width;
        QByteArray height;
        QByteArray compression;
        QImage bitmap;
        std::int32_t ppi = 0;
        std::int32_t bit_depth = 0;
        QByteArray wsq_comment;
        bool taken = false;
    };

    std::int32_t record_type_;
    bool decoded_ = false;
    std::vector<Kept> kept_;
};

}  // namespace record_library
