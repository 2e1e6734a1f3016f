#pragma once
// The hubs of the users-and-rights functions: "用户与权限管理(学校)" (TUserSelectForm, 821) and
// "用户与权限管理(教育局)" (TUserSelectJyjForm, 822). Each link hands its page the TUserData it
// sets.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kSchoolUsersSelector;
extern const teqa::SelectorDesc kBureauUsersSelector;
