#pragma once
// "网上招生审批" (TZsShSelectForm): the bureau's review of admissions. Each link hands its page a
// TZSData naming the stage the page shows: "1" primary graduates and the first junior grade, "2"
// junior graduates and the first senior grade.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kAdmissionReviewSelector;
