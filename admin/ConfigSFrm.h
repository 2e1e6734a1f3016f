#pragma once
// The settings hubs: "系统设置(教育局)" (TConfigSelectForm, 851, the bureau's) and
// "系统设置(学校)" (TConfigSelectXxForm, 852, a school's). Each link hands its page the TCfgData it
// sets; the bureau's "常规设置" opens the general settings dialog instead of a page.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kBureauSettingsSelector;
extern const teqa::SelectorDesc kSchoolSettingsSelector;
