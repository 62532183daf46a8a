/*
 * Turns colour bitmap glyphs of a font into libharu images with the metrics to place them.
 * picture() looks in its cache, has open() load the font on the first miss, then splits the
 * glyph's pixels into colour and alpha and scales its placement to the font size. Failures are
 * remembered too, for the font or for the single glyph, so they are not tried again.
 */
#include "core/pdf/emoji_pictures.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace pdf {

EmojiPictures::EmojiPictures(HPDF_Doc doc, FontFile file) : doc_(doc), file_(std::move(file)) {}

EmojiPictures::~EmojiPictures()
{
    // The face belongs to the library, so it is released first; either is null when open() never
    // ran or stopped early.
    if (face_)
        FT_Done_Face(face_);
    if (library_)
        FT_Done_FreeType(library_);
}

bool EmojiPictures::open()
{
    if (tried_)
        return face_ != nullptr;
    tried_ = true;
    if (!file_.available() || FT_Init_FreeType(&library_) != 0)
        return false;
    if (FT_New_Face(library_, QFile::encodeName(file_.path).constData(), file_.index, &face_) != 0) {
        face_ = nullptr;
        return false;
    }
    // A bitmap font: its (largest) strike is the one size it draws at.
    if (face_->num_fixed_sizes < 1 || FT_Select_Size(face_, face_->num_fixed_sizes - 1) != 0) {
        FT_Done_Face(face_);
        face_ = nullptr;
        return false;
    }
    return true;
}

const EmojiPictures::Picture* EmojiPictures::picture(std::uint32_t glyph)
{
    const auto found = pictures_.find(glyph);
    if (found != pictures_.end())
        return found->second.image ? &found->second : nullptr;
    // Entered before the work starts: an early return below leaves a null image, which later calls
    // read as none.
    Picture& picture = pictures_[glyph];
    if (!open() || FT_Load_Glyph(face_, glyph, FT_LOAD_COLOR) != 0)
        return nullptr;
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0)
        return nullptr;
    // Premultiplied BGRA to RGB and a gray soft mask.
    const unsigned width = bitmap.width;
    const unsigned rows = bitmap.rows;
    std::vector<HPDF_BYTE> colour(static_cast<std::size_t>(width) * rows * 3);
    std::vector<HPDF_BYTE> alpha(static_cast<std::size_t>(width) * rows);
    for (unsigned y = 0; y < rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* px = row + 4 * x;
            const unsigned a = px[3];
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            alpha[at] = static_cast<HPDF_BYTE>(a);
            for (int c = 0; c < 3; ++c) {
                const unsigned premultiplied = px[2 - c];
                // Undoes the premultiplication with rounding: 64 at alpha 128 gives (64 * 255 +
                // 64) / 128 = 128. Alpha 0 would divide by zero.
                colour[3 * at + c] = static_cast<HPDF_BYTE>(a == 0 ? 0 : std::min(255u, (premultiplied * 255 + a / 2) / a));
            }
        }
    }
    HPDF_Image image = HPDF_LoadRawImageFromMem(doc_, colour.data(), width, rows, HPDF_CS_DEVICE_RGB, 8);
    HPDF_Image mask = image ? HPDF_LoadRawImageFromMem(doc_, alpha.data(), width, rows, HPDF_CS_DEVICE_GRAY, 8) : nullptr;
    if (!image || !mask || HPDF_Image_AddSMask(image, mask) != HPDF_OK)
        return nullptr;
    // At 100 pixels per em a pixel is 10 thousandths, so a bitmap 120 pixels wide gets width 1200.
    const float per_pixel = 1000.0f / static_cast<float>(face_->size->metrics.y_ppem);
    picture = {image, static_cast<float>(face_->glyph->bitmap_left) * per_pixel,
               static_cast<float>(face_->glyph->bitmap_top) * per_pixel, static_cast<float>(width) * per_pixel,
               static_cast<float>(rows) * per_pixel};
    return &picture;
}

} // namespace pdf
