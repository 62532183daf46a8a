// Lengths, colours and alignment of the DOCX model.
#pragma once

#include <QtGlobal>

#include <cmath>

namespace docx {

// A length in English Metric Units (914400 per inch), the unit DrawingML uses; converted to the
// twentieths of a point (twips) and half-points of WordprocessingML when written.
class Length {
public:
    constexpr Length() = default;
    static constexpr Length emu(qint64 value) { return Length(value); }
    static Length inches(double value) { return Length(std::llround(value * 914400.0)); }
    static Length cm(double value) { return Length(std::llround(value * 360000.0)); }
    static Length pt(double value) { return Length(std::llround(value * 12700.0)); }

    constexpr qint64 emu() const { return emu_; }
    qint64 twips() const { return std::llround(emu_ / 635.0); }
    qint64 half_points() const { return std::llround(emu_ / 6350.0); }

    constexpr bool operator==(const Length& other) const { return emu_ == other.emu_; }
    constexpr bool operator!=(const Length& other) const { return emu_ != other.emu_; }

private:
    constexpr explicit Length(qint64 value) : emu_(value) {}
    qint64 emu_ = 0;
};

struct Rgb {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
    constexpr bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

enum class Alignment { Left, Center, Right, Justify };

} // namespace docx
