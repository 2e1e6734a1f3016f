/*
 * Keeps the import targets with their columns in one list and turns an entry into an empty
 * dataset. A caller finds an entry by its table name and has the dataset built from it; each field
 * then carries its label and, in its Tag, the import kind that decides whether and how the column
 * is imported. The list is created at the first request and lives until the program ends, so
 * pointers to its entries stay valid.
 */
#include "exchange/ImportTargets.h"

#include "platform/dataset/ClientDataSet.h"
#include "protocol/PracticeRecords.h"

namespace {

namespace pt = protocol::practice_texts;

// The columns every per-term record carries and nobody imports.
QList<TImportColumn> WithTermColumns(QList<TImportColumn> columns)
{
    // Each column is put in front of the previous one, so they end up in reverse: LRXXMC first, XH
    // last, then the target's own columns. Kind -1 keeps them from being imported, yet the dataset
    // still has the fields.
    for (const char* f : {"XH", "XN", "XQ", "NJM", "SXM", "LRR", "LRRQ", "XGR", "XGRQ", "BS", "ISSEND", "GUID_ID", "LRXXMC"})
        columns.prepend({f, "", -1, 60});
    return columns;
}

} // namespace

// Within an entry come the table, caption, function, whether there is one record per term, and the
// columns; a column gives field, label, kind and size. For example JLRQ is labelled 奖励日期, has kind
// 3 and holds up to 10 characters.
const QList<TImportTarget>& ImportTargets()
{
    // Built once and never changed afterwards. The three practice tables take the sizes of their
    // text columns from the shared practice_texts definitions, so a limit changed there is
    // followed here. XS_JBXX is not wrapped in WithTermColumns and holds just the columns listed.
    static const QList<TImportTarget> targets{
        {"XS_JL", "学生奖励", 21, false,
         WithTermColumns({{"JLNRSM", "奖励内容", 0, 50}, {"JLJBM", "奖励级别", 2, 2}, {"JSMCSM", "获奖名次", 7, 20},
                          {"JLLXM", "奖励类型", 2, 2}, {"JLRQ", "奖励日期", 3, 10}, {"BJDW", "颁奖单位", 0, 60}, {"BZ", "备注", 0, 200}})},
        {"XS_CF", "学生处分", 21, false,
         WithTermColumns({{"XSCFSM", "处分名称", 7, 8}, {"CFYYSM", "处分原因", 7, 20}, {"CFRQ", "处分日期", 3, 10},
                          {"BZ", "备注", 0, 200}})},
        {"XS_PY", "学生评语", 26, true,
         WithTermColumns({{"QMPY", "评语", 0, 4000}, {"JFDJSM", "评语等级", 7, 20}, {"BZR", "班主任", 0, 30}})},
        {"XS_KQ", "学生考勤", 26, true,
         WithTermColumns({{"SJ", "事假", 16, 20}, {"BJ", "病假", 16, 20}, {"QK", "缺课", 16, 20}, {"KK", "旷课", 16, 20},
                          {"CD", "迟到", 16, 20}, {"ZT", "早退", 16, 20}, {"BZ", "缺课情况", 0, 400}})},
        {"XS_RZQK", "学生任职情况", 24, false,
         WithTermColumns({{"XSZWSM", "职务", 7, 20}, {"RZKSRQ", "任职开始日期", 3, 10}, {"RZJSRQ", "任职结束日期", 3, 10},
                          {"BZ", "备注", 0, 200}})},
        {"XS_KNBZ", "经济困难学生与资助导入", 25, false,
         WithTermColumns({{"PKLBSM", "贫困类别", 7, 20}, {"PKYYSM", "贫困原因", 7, 20}, {"ZKXSSM", "助困形式", 7, 20},
                          {"JTNSR", "家庭年收入/人口", 0, 20}, {"BZRQ", "补助日期", 3, 10}, {"BZJE", "补助金额", 0, 10},
                          {"BZ", "备注", 0, 200}})},
        {"XS_ZHSJ_YJXXX", "普高研究性学习", 201, false,
         WithTermColumns({{"KTMC", "课题名称", 0, pt::Size(pt::kResearch, "KTMC")}, {"KTCY", "课题成员", 0, pt::Size(pt::kResearch, "KTCY")},
                          {"CDRW", "承担任务", 0, pt::Size(pt::kResearch, "CDRW")}, {"CGXS", "成果形式", 0, pt::Size(pt::kResearch, "CGXS")},
                          {"KTRQ", "开题日期", 3, 10}, {"WCRQ", "完成日期", 3, 10}, {"PJ", "评价", 0, pt::Size(pt::kResearch, "PJ")},
                          {"BZ", "备注", 0, pt::Size(pt::kResearch, "BZ")}})},
        {"XS_ZHSJ_SQFW", "普高社区服务", 202, false,
         WithTermColumns({{"FWNR", "服务内容", 0, pt::Size(pt::kService, "FWNR")}, {"FWDD", "服务地点", 0, pt::Size(pt::kService, "FWDD")},
                          {"JNDW", "接纳单位", 0, pt::Size(pt::kService, "JNDW")}, {"FWRQ", "服务日期", 3, 10},
                          {"FWSJ", "服务时间", 0, pt::Size(pt::kService, "FWSJ")}, {"PJ", "评价", 0, pt::Size(pt::kService, "PJ")},
                          {"BZ", "备注", 0, pt::Size(pt::kService, "BZ")}})},
        {"XS_ZHSJ_SHSJ", "普高社会实践", 203, false,
         WithTermColumns({{"SJNR", "实践内容", 0, pt::Size(pt::kSocial, "SJNR")}, {"SJDD", "实践地点", 0, pt::Size(pt::kSocial, "SJDD")},
                          {"SJDW", "实践单位", 0, pt::Size(pt::kSocial, "SJDW")}, {"SJRQ", "实践日期", 3, 10},
                          {"SJSJ", "实践时间", 0, pt::Size(pt::kSocial, "SJSJ")}, {"PJ", "评价", 0, pt::Size(pt::kSocial, "PJ")},
                          {"BZ", "备注", 0, pt::Size(pt::kSocial, "BZ")}})},
        // The student import: the columns of the student record it takes, with the register's kinds.
        {"XS_JBXX", "学生", 20, false,
         {{"BJBH", "班级", 9, 8}, {"SFZ", "学籍主号(身份证号)", 0, 18}, {"XM", "姓名", 0, 30}, {"CYM", "曾用名", 0, 30},
          {"XBM", "性别", 2, 1}, {"CSRQ", "出生日期", 3, 10}, {"HKLBM", "户口类别", 2, 1}, {"HKSXM", "户籍省县", 10, 6},
          {"XZSM", "户籍镇/街", 11, 20}, {"HKSZDSM", "户籍社区/村", 12, 60}, {"HKBZ", "户籍备注", 0, 60},
          {"BNBH", "班内编号", 0, 10}, {"ZZMMM", "政治面貌", 2, 2}, {"MZM", "民族", 2, 2}, {"FQ", "父亲", 0, 30},
          {"FQDW", "父亲单位职务", 0, 60}, {"MQ", "母亲", 0, 30}, {"MQDW", "母亲单位职务", 0, 60}, {"JHR", "监护人", 0, 30},
          {"JHRSJ", "监护人手机", 0, 60}, {"JHRGXSM", "监护人与学生关系", 7, 10}, {"JTDZ", "家庭地址", 0, 60},
          {"JTYM", "家庭邮编", 6, 6}, {"JTDH", "家庭电话", 0, 30}, {"JTXZSM", "家庭镇/街", 11, 20},
          {"JTHKSZDSM", "家庭社区/村", 12, 60}, {"SXM", "籍贯", 13, 6}, {"TJM", "学生类别", 2, 2}, {"GATQM", "港澳台侨", 2, 1},
          {"YBYXX", "原毕业学校", 0, 60}, {"RXFSSM", "入学方式", 7, 20}, {"SXZF", "入学总分", 4, 10},
          {"SFZS", "是否住宿生", 1, 2}, {"SFXQJY", "是否受过学前教育", 1, 2}, {"TC", "特长", 0, 100}, {"BZ2", "备注", 0, 800}}},
    };
    return targets;
}

// Case does not matter, so xs_jl finds XS_JL. An unknown table gives null, which the caller must
// test before building a dataset from it.
const TImportTarget* FindImportTarget(const QString& table)
{
    for (const TImportTarget& t : ImportTargets())
        if (table.compare(QLatin1String(t.Table), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

void MakeImportTargetDataSet(const TImportTarget& target, TClientDataSet& dataSet)
{
    // Closing and clearing first lets a dataset used for another target be built anew without
    // keeping its columns.
    dataSet.Close();
    dataSet.FieldDefs().Clear();
    // Dates and numbers are text fields too: a cell is kept as written, and the kind in the Tag
    // tells the checks what it should be.
    for (const TImportColumn& c : target.Columns) dataSet.FieldDefs().Add(QLatin1String(c.Field), ftString, c.Size);
    dataSet.CreateDataSet();
    // Labels and kinds need a second pass, because the fields exist only once the dataset has been
    // created from its definitions.
    for (const TImportColumn& c : target.Columns) {
        TField* f = dataSet.FieldByName(QLatin1String(c.Field));
        f->SetDisplayLabel(QString::fromUtf8(c.Label));
        f->SetTag(c.Kind);
    }
}
