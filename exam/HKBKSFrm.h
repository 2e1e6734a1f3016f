#pragma once
// The make-up exam's selectors: "会考补考(学校)" (THKBKSelectForm, function 990001) and
// "会考补考(县)" (THKBKXSelectForm, 990002). A link hands its step the step's own text (not the
// link's caption), which the step shows as its panel caption.
#include "exam/HKUnit.h"

namespace teqa {
struct SelectorDesc;
}

// What a make-up selector hands the step it opens: laid out as the registration's record, so that
// the steps and report pages built on the registration's bases read it alike.
struct THKBKData : THKBMData {};

extern const teqa::SelectorDesc kMakeupSelector;
extern const teqa::SelectorDesc kCountyMakeupSelector;
