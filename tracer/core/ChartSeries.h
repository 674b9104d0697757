#pragma once
// The characteristic chart's series in their fixed order, and the curve
// numbers 1..16 of the curve family. Every caller names a series through
// these, so the order is written down once: the shot, the working
// characteristic (the operating points of the running series), then curve k.

#include <cstdint>
#include <initializer_list>

namespace gx514 {

inline constexpr int CurveCount = 16;   // curves 1..16 of the curve family
inline constexpr int WorkingCurve = 0;  // the working characteristic, listed before curve 1

inline constexpr int ShotSeries = 0;
inline constexpr int WorkingSeries = 1;
// Curve k's series; the curve family's row k (row 0 the working
// characteristic) is this series too.
constexpr int CurveSeries(int curve)
{
    return WorkingSeries + curve;
}
inline constexpr int ChartSeriesCount = CurveSeries(CurveCount) + 1;
// The curve a series shows (WorkingCurve for the working characteristic);
// -1 for the shot series and numbers outside the layout.
constexpr int CurveOfSeries(int series)
{
    return series >= WorkingSeries && series < ChartSeriesCount ? series - WorkingSeries : -1;
}

// Curve numbers 1..16 as a bit set; other numbers are never members.
class TCurveSet {
public:
    TCurveSet() = default;
    TCurveSet(std::initializer_list<int> curves)
    {
        for (int k : curves)
            Add(k);
    }
    bool Contains(int k) const { return Valid(k) && (bits_ >> k) & 1u; }
    void Add(int k)
    {
        if (Valid(k))
            bits_ |= 1u << k;
    }
    void Remove(int k)
    {
        if (Valid(k))
            bits_ &= ~(1u << k);
    }
    bool Empty() const { return bits_ == 0; }
    void Clear() { bits_ = 0; }
    bool operator==(const TCurveSet&) const = default;

private:
    static bool Valid(int k) { return k >= 1 && k <= CurveCount; }
    std::uint32_t bits_ = 0;
};

}  // namespace gx514
