#pragma once
// "网上招生" (TZsSelectForm): the admission's three steps. Admitting first asks for the admitting
// school and its new grade, unless a school user's school has exactly one new grade. Each link
// hands its page a TZSData.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kAdmissionSelector;
