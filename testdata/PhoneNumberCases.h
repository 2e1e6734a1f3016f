#pragma once
// Telephone fields (家庭电话, 父母/监护人手机) of an increase's record as its page and the server
// decide them: digits, "-" between area code and number, "," between numbers, and blanks.
namespace testdata {

struct PhoneNumberCase {
    const char* Text;
    bool Passes;
};

inline constexpr PhoneNumberCase kPhoneNumberCases[] = {
    {"", true},
    {"0471-1234567", true},
    {"13900001234,13900005678", true},
    {"0471 1234567", true},
    {"0471-12345abc", false},
    {"0471-1234567，", false}, // a full-width comma
    {"13900001234s", false},
    {"０４７１", false},           // full-width digits
    {"(0471)1234567", false},
    {"0471/1234567", false},
};

} // namespace testdata
