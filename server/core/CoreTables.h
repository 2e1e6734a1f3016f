#pragma once
// Names of the core tables and columns, and the keys of the system settings, shared by the
// services, the procedures and the demo data. The columns are declared in AddCoreTables
// (CoreTables.cpp); this header only names what other code reads or writes.
namespace server::core {

// Accounts. USER_PWD_HASH holds HashPasswordDigest of the login digest, never the digest itself.
inline constexpr const char* kUserTable = "SYS_USER";
//   USER_ID (GUID, key), USER_NM (unique), USER_FULL_NM, USERLXM ("1".."5"), XXDM (school or
//   "999990"), SXM (county), SFUSE ("是" = may sign in), USER_PWD_HASH, SFCSMM ("是" = the initial
//   password: nothing but "pub_save_password" until it is changed)

// System settings: CONFIG_KEY (key) -> CONFIG_VALUE.
inline constexpr const char* kConfigTable = "SYS_CONFIG";
inline constexpr const char* kCfgSchoolYear = "DQXN";          // current school year "2024/2025"
inline constexpr const char* kCfgTerm = "DQXQ";                // current term "上" / "下"
inline constexpr const char* kCfgProvince = "SHENG_SXM";       // home province "470000"
inline constexpr const char* kCfgCounty = "BX_SXM";            // the county this server serves
inline constexpr const char* kCfgSelectRegion = "SF_XZSX";     // login item 9, "是" / "否"
inline constexpr const char* kCfgSameCity = "SF_TS";           // login item 32, "是" / "否"

// The county bureau: SXM (key), JYJMC (name), SJSXM (the city above it). Bureau-level rows carry
// the school code kBureauSchoolCode.
inline constexpr const char* kBureauTable = "JYJ_JBXX";
inline constexpr const char* kBureauSchoolCode = "999990";

// Schools: XXDM (key), XXMC, XXJC, XXMC2, XXLXM, JYJSXM (county of the managing bureau), SZSXM
// (region), YJNZM, QTDM, the yes/no flags SFFSB SFYEB SFXQB SFXXB SFCZB SFGZB SFZCB SFZGB SFMRB
// SFLYB SFRZB SFMK SFZHGZ SFZXXX ("是" / "否"), audit columns.
inline constexpr const char* kSchoolTable = "XX_XX";

// The code-table list: CODE (key), NAME, MBSQL (the registered query of the table's rows),
// CANMAN ("0" fixed), Ver. A code table XX lives in table "MB_XX" with the columns XXM (code),
// XXSM (text) and PY (pinyin initials); the region table MB_SX adds SXSM2 (region kind: "0"
// county level, "1" province, "2" city).
inline constexpr const char* kCodeTableList = "SYS_MB";

} // namespace server::core
