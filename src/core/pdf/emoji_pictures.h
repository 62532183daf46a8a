// Colour emoji as pictures: the bitmaps of Noto Color Emoji (its CBDT strike, read through
// FreeType), each made into an image of the document once, with its alpha as a soft mask.
#pragma once

#include "core/pdf/font_files.h"

#include <hpdf.h>

#include <cstdint>
#include <unordered_map>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace pdf {

class EmojiPictures {
public:
    // Where a glyph's picture goes, in thousandths of the font size from the pen position on the
    // baseline (top upwards).
    struct Picture {
        HPDF_Image image = nullptr;
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
    };

    EmojiPictures(HPDF_Doc doc, FontFile file);
    ~EmojiPictures();
    EmojiPictures(const EmojiPictures&) = delete;
    EmojiPictures& operator=(const EmojiPictures&) = delete;

    // The picture of `glyph`, made on first use; nullptr when the font has none (or cannot be
    // read). libharu's errors reach its error handler.
    const Picture* picture(std::uint32_t glyph);

private:
    bool open();

    HPDF_Doc doc_;
    FontFile file_;
    bool tried_ = false;
    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
    std::unordered_map<std::uint32_t, Picture> pictures_; // image nullptr: none
};

} // namespace pdf
