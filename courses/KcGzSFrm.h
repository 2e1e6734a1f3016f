#pragma once
// "课程设置(高中)" (TKcGzSelectForm): the senior school's course setting, step by step: the
// school's module codes, the modules each class opens, the elective classes and the students'
// choices, and the vocational classes' courses. Each step's link hands its page a TXxKCData with
// the page's caption. Module codes are the school administrators'; a school without general
// senior classes has none of the general steps.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kSeniorCourseSelector;
