#pragma once
// The exam registration's selectors: "会考报名(学校)" (THKBMSelectForm), a school's six steps, and
// "会考报名(县)" (THKBMXSelectForm), the county's room arrangement and paper orders (第一步) and its
// five reports to the upper exam server (第二步). A link hands its step a THKBMData with the
// caption it was clicked under, which the step shows.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kRegistrationSelector;
extern const teqa::SelectorDesc kCountyRegistrationSelector;
