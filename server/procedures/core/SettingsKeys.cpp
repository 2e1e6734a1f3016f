// The general settings' keys: what schools must fill in, which status changes they may register,
// who approves, the course lists, the composite evaluation checks, the server's addresses and the
// school list's locks. The fifteen status-change switches are keyed by the change kind's name.
#include "server/procedures/core/SettingsKeys.h"

#include "server/procedures/ProcSupport.h"

namespace server::procs {

namespace {

const char* const kYes = "是";
const char* const kNo = "否";

struct Key {
    const char* Name;
    const char* Default; // nullptr: an address, empty while not set
};

constexpr Key kKeys[] = {
    // 常规
    {"SF_MOD_BYZS", kNo},
    {"IP_LOCAL_1", nullptr},
    {"IP_LOCAL_2", nullptr},
    {"IP_DOMAIN_NAME", nullptr},
    {"SF_NOT_CREATE_XJFH_YW", kNo},
    {"SF_NOT_CREATE_XJFH_YE", kNo},
    // 学生基本信息
    {"SF_INPUT_SFZ_XX", kYes},
    {"SF_INPUT_SFZ_CZ", kYes},
    {"SF_INPUT_SFZ_GZ", kYes},
    {"SF_INPUT_SFZ_ZG", kYes},
    {"SF_INPUT_XZSM_XX", kNo},
    {"SF_INPUT_XZSM_CZ", kNo},
    {"SF_INPUT_XZSM_GZ", kNo},
    {"SF_INPUT_XZSM_ZG", kNo},
    {"SF_INPUT_JHRSJ_XX", kNo},
    {"SF_INPUT_JHRSJ_CZ", kNo},
    {"SF_INPUT_JHRSJ_GZ", kNo},
    {"SF_INPUT_JHRSJ_ZG", kNo},
    {"SF_INPUT_RXFSSM_XX", kNo},
    {"SF_INPUT_RXFSSM_CZ", kNo},
    {"SF_INPUT_RXFSSM_GZ", kNo},
    {"SF_INPUT_RXFSSM_ZG", kNo},
    // The register checks a first-grader's card in the province unless a county turns it off.
    {"SF_SFZ_ONLY_11", kYes},
    {"SF_SFZ_SAME_XBCSRQ", kYes},
    {"XZ_SELECT_MB", kYes},
    {"HKSZD_SELECT_MB", kNo},
    // 学籍变更
    {"休学", kYes},
    {"退学", kYes},
    {"死亡", kYes},
    {"其它减少", kYes},
    {"转往县区内", kYes},
    {"转往省内", kYes},
    {"转往省外", kYes},
    {"复学", kYes},
    {"其它增加", kYes},
    {"县区内转入", kYes},
    {"省内转入", kYes},
    {"省外转入", kYes},
    {"换班(文理分班)", kYes},
    {"留级", kYes},
    {"跳级", kYes},
    {"SF_INPUT_XX_BXBZ", kYes},
    {"SF_INPUT_XX_BXJYYY", kYes},
    {"SF_INPUT_XX_BXBS", kYes},
    {"YD_RIGHT_JYJ_SP_ZXX", kNo},
    // 成绩课程 (the senior stage's course switch too, which the course pages read)
    {"SF_KC_SAME_XX", kNo},
    {"SF_KC_SAME_CZ", kNo},
    {"SF_KC_SAME_GZ", kNo},
    {"SF_KC_SAME_ZG", kNo},
    {"SF_CJDJ_BYCJ_XX", kYes},
    {"SF_CJDJ_BYCJ_CZ", kYes},
    {"SF_CJDJ_BYCJ_ZG", kYes},
    {"SF_KCXX_NOTEMPTY", kNo},
    {"SF_CJLR_XQ1", kNo},
    // 普高综合素质评价
    {"SF_GZPJ_RESULT_CHECK_1110", kNo},
    {"SF_GZPJ_RESULT_CHECK_1100", kNo},
    {"SF_GZPJ_RESULT_CHECK_1200", kNo},
    {"SF_GZPJ_RESULT_CHECK_1000", kYes},
    {"SF_GZPJ_RESULT_CHECK_TNCS", kNo},
    {"SF_GZPJ_RESULT_CHECK_2100", kNo},
    {"SF_GZPJ_RESULT_CHECK_2000", kNo},
    {"SF_GZPJ_RESULT_CHECK_3100", kNo},
    {"SF_GZPJ_RESULT_CHECK_3510", kNo},
    {"SF_GZPJ_RESULT_CHECK_3500", kNo},
    {"SF_GZPJ_RESULT_CHECK_3400", kNo},
    {"SF_GZPJ_RESULT_CHECK_3000", kNo},
    {"SF_GZPJ_RESULT_CHECK_4000", kNo},
    // The school list's sort numbers and exam codes, locked once set.
    {"SF_LOCK_PXH", kNo},
    {"SF_LOCK_QTDM", kNo},
};

} // namespace

void RegisterGeneralSettingKeys()
{
    QList<SettingKey> keys;
    for (const Key& k : kKeys)
        keys.append({QString::fromUtf8(k.Name), k.Default ? SettingKind::YesNo : SettingKind::Address,
                     k.Default ? QString::fromUtf8(k.Default) : QString()});
    RegisterSettingKeys(keys);
}

QStringList GeneralSettingKeys()
{
    QStringList keys;
    for (const Key& k : kKeys)
        keys << QString::fromUtf8(k.Name);
    return keys;
}

} // namespace server::procs
