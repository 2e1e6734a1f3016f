#pragma once
// Identity-card number cases and the code the one rule (protocol/IdCardNumber.h) gives each, which
// the register and the server both call.
//
// Code: -1 passed, 0 empty, 10 not a mainland student (both pass); 1 length, 2 characters,
// 4 date, 5 check character, 6 disagrees with sex or birth date (compared only when given).
namespace testdata {

struct IdCardNumberCase {
    const char* Gatqm;
    const char* Number;
    const char* Sex;   // "0" male, "1" female, "" not compared
    const char* Birth; // "yyyy/MM/dd", "" not compared
    int Code;
};

inline constexpr IdCardNumberCase kIdCardNumberCases[] = {
    {"", "47010220180315123X", "", "", -1},
    {"0", "47010220180315123X", "0", "2018/03/15", -1},
    {"0", "47010220180315123x", "0", "2018/03/15", -1}, // a small x counts as X
    {"", "4701022018 0315123X", "", "", -1},          // blanks are not part of the number
    {"", "470102201803151248", "1", "2018/03/15", -1},
    {"", "470102050315124", "1", "2005/03/15", -1},     // 15 digits: "0" in position 7 is the 2000s
    {"", "470102180315123", "0", "1918/03/15", -1},     // and any other digit the 1900s
    {"", "", "0", "2018/03/15", 0},
    {"1", "H1234567(8)", "", "", 10},
    {"3", "", "", "", 0},
    {"", "47010220180315123", "", "", 1},
    {"", "47010220180315123XX", "", "", 1},
    {"", "4701022018031512A3", "", "", 2},
    {"", "47010220180315123Y", "", "", 2},
    {"", "47010218031512A", "", "", 2},
    {"", "470102201802301237", "", "", 4},
    {"", "470102189903151231", "", "", 4},
    {"", "470102181315123", "", "", 4},
    {"", "470102201803151247", "", "", 5},
    {"", "47010220180315123X", "1", "", 6},
    {"", "47010220180315123X", "", "2018/03/16", 6},
    {"", "470102050315124", "0", "", 6},
    {"", "470102180315123", "", "2018/03/15", 6},
};

} // namespace testdata
