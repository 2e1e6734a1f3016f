#pragma once
// "系统实用工具" (TSysUtilSelectForm, 882): links that open tools for the signed-in user's school
// (the name-list check, the identity-card and auxiliary-number checks, the photo import and
// export) and the term-data copy, which only administrators see.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kUtilitiesSelector;
