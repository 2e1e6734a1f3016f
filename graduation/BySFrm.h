#pragma once
// "毕业信息登记" (TBySelectForm): the graduation's two steps, the registration of a class and the
// destinations. The bureau's conversion of completed students and the diploma reissue are offered
// to bureau users only; the conversion first asks for the school year of completion. Each link
// hands its page a TBYData.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kGraduationSelector;
