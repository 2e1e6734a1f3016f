#pragma once
// "课程设置(小学初中)" (TKcXczSelectForm): the three steps of the course setting, each handing its
// page a TXxKCData with the caption it shows. A school without primary, junior or vocational
// junior classes has nothing to set here.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kCourseSettingSelector;
