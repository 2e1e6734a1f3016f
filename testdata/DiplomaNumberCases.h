#pragma once
// Diploma numbers given out in a run from a typed start, by the routine the dialog numbers its
// grid with and the server applies. A number keeps the start's width and leading zeros and wraps
// round within it; Wraps says whether a run of Count numbers from Start meets the wrap (which is
// refused).
namespace testdata {

struct DiplomaNumberCase {
    const char* Start;
    int Offset;
    const char* Number;
};

inline constexpr DiplomaNumberCase kDiplomaNumberCases[] = {
    {"0000000001", 0, "0000000001"},
    {"0000000001", 1, "0000000002"},
    {"0000000001", 2, "0000000003"},
    {"99", 0, "99"},
    {"99", 1, "00"},
    {"99", 2, "01"},
    {"99", 3, "02"},
    {"000123", 2, "000125"},
    {"999999999999999999", 0, "999999999999999999"},
    {"999999999999999999", 1, "000000000000000000"},
    {"2025000001", 39, "2025000040"},
};

struct DiplomaRunCase {
    const char* Start;
    int Count;
    bool Wraps;
};

inline constexpr DiplomaRunCase kDiplomaRunCases[] = {
    {"2025000001", 40, false}, {"99", 1, false}, {"99", 2, true}, {"90", 10, false}, {"90", 11, true},
    {"999999999999999999", 1, false}, {"999999999999999999", 2, true},
};

} // namespace testdata
