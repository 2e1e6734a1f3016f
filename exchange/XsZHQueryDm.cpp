/*
 * Holds the datasets behind the tabs of a student's record and builds the server call that fetches
 * their data. A static table names each tab with its caption and lookups; the constructor turns it
 * into datasets, data sources and shared code tables. The answers bring column names only, so a
 * hook on each tab's dataset puts the lookup columns in place and sets Chinese titles after every
 * open. OpenXsZh returns the raw answer and leaves loading it to the caller. CreditTotals sums an
 * open credit dataset by type.
 */
#include "exchange/XsZHQueryDm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"
#include "protocol/Exchange.h"

namespace {

// One row of the tab table. The lookup list refers to an array that lives as long as the row
// itself, so rows belong in a static table and not in a temporary.
struct TTab {
    const char* Name;
    const char* Caption;
    // Lookups as "look name:key field:code table:the data column it stands before".
    std::initializer_list<const char*> Lookups;
};

// The lookups' column titles.
const QHash<QString, const char*>& LookupCaptions()
{
    // Every look name used in the tab table needs an entry here: a missing one yields a null
    // pointer, and the column title would be set to empty text.
    static const QHash<QString, const char*> captions{
        {QStringLiteral("NJLook"), "年级"},         {QStringLiteral("MZLook"), "民族"},
        {QStringLiteral("XBLook"), "性别"},         {QStringLiteral("ZZMMLook"), "政治面貌"},
        {QStringLiteral("HKLBLook"), "户口类别"},   {QStringLiteral("SXLook"), "籍贯"},
        {QStringLiteral("TJLook"), "学生类别"},     {QStringLiteral("GATQLook"), "港澳台侨"},
        {QStringLiteral("HKSXLook"), "户籍省县"},   {QStringLiteral("XSZTLook"), "学生状态"},
        {QStringLiteral("YDLook"), "变更类型"},     {QStringLiteral("JLJBLook"), "奖励级别"},
        {QStringLiteral("JLLXLook"), "奖励类型"},   {QStringLiteral("KSLXLook"), "考试类型"},
        {QStringLiteral("CJLXLook"), "成绩类型"},   {QStringLiteral("XDLook"), "学段"},
        {QStringLiteral("PJFLGZLook"), "评价项目"},
    };
    return captions;
}

// The data columns' titles, as the tabs show them; a column not listed keeps its name.
const QHash<QString, const char*>& ColumnCaptions()
{
    // Keyed by the exact column name, case included, and shared by all tabs, so a name can have
    // only one title. If a name were entered twice, the later entry would win.
    static const QHash<QString, const char*> captions{
        // The basic record.
        {"BJBH", "班级编号"}, {"BJMC", "班级"}, {"XH", "学号"}, {"SFZ", "学籍主号(身份证号)"}, {"MZM", "民族码"},
        {"XBM", "性别码"}, {"ZZMMM", "政治面貌码"}, {"XM", "姓名"}, {"CYM", "曾用名"}, {"CSRQ", "出生日期"},
        {"RXFSSM", "入学方式"}, {"YBYXX", "原毕业学校"}, {"SXZF", "入学总分"}, {"SFZS", "是否住宿生"},
        {"SFXQJY", "是否受过学前教育"}, {"XSZT", "学生状态码"}, {"TJM", "学生类别码"}, {"JTDZ", "家庭地址"},
        {"JTYM", "家庭邮编"}, {"JTDH", "家庭电话"}, {"JTXZSM", "家庭镇/街"}, {"JTHKSZDSM", "家庭社区/村"},
        {"HKLBM", "户口类别码"}, {"HKSXM", "户籍省县码"}, {"XZSM", "户籍镇/街"}, {"HKSZDSM", "户籍社区/村"},
        {"HKBZ", "户籍备注"}, {"SXM", "籍贯码"}, {"GATQM", "港澳台侨码"}, {"FQ", "父亲"}, {"FQDW", "父亲单位职务"},
        {"MQ", "母亲"}, {"MQDW", "母亲单位职务"}, {"JHR", "监护人"}, {"JHRGXSM", "监护人与学生关系"},
        {"JHRSJ", "监护人手机"}, {"TC", "特长"}, {"BZ", "备注"}, {"BZ2", "备注2"}, {"PY", "拼音"}, {"BNBH", "班内编号"},
        {"JYJSXM", "教育局所属县"}, {"XXDM", "学校代码"}, {"NJM", "年级码"}, {"XJFH", "学籍辅号"}, {"XNBH", "义教卡号"},
        {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}, {"BS", "标志"},
        {"XXMC", "学校名称"},
        // Columns the term records share.
        {"XN", "学年"}, {"XQ", "学期"}, {"LRXXMC", "录入学校"}, {"ID", "序号"}, {"PJ", "评价"},
        {"JFDJSM", "等级"}, {"XDM", "学段码"},
        // Learning history.
        {"QSRQ", "起始日期"}, {"JSRQ", "结束日期"}, {"SZXX", "所在学校"}, {"JDBJ", "就读班级"}, {"ZMR", "证明人"},
        {"ZW", "职务"},
        // Status changes, awards, punishments, positions, hardship support.
        {"YDM", "变更类型码"}, {"NR", "变更内容"}, {"YY", "变更原因"}, {"JLNRSM", "奖励内容"}, {"JLJBM", "奖励级别码"},
        {"JSMCSM", "获奖名次"}, {"JLLXM", "奖励类型码"}, {"JLRQ", "奖励日期"}, {"BJDW", "颁奖单位"},
        {"XSCFSM", "处分名称"}, {"CFYYSM", "处分原因"}, {"CFRQ", "处分日期"}, {"DQRQ", "到期日期"}, {"CXRQ", "撤消日期"},
        {"SFCX", "是否撤消"}, {"XSZWSM", "职务"}, {"RZKSRQ", "任职开始日期"}, {"RZJSRQ", "任职结束日期"},
        {"PKLBSM", "贫困类别"}, {"PKYYSM", "贫困原因"}, {"ZKXSSM", "助困形式"}, {"JTNSR", "家庭年收入/人口"},
        {"BZRQ", "补助日期"}, {"BZJE", "补助金额"},
        // Grades, evaluations, graduation.
        {"KSLXM", "考试类型码"}, {"XKSM", "学科"}, {"FXSM", "分项"}, {"FS", "分数"}, {"ZHPJ", "综合评价"},
        {"QTPJ", "其它评价"}, {"CJLXM", "成绩类型码"}, {"PJFLSM", "评价项目"}, {"PJNR", "评价内容"},
        {"XSZTM", "学生状态码"}, {"BYZSH", "毕业证书号"}, {"BYRQ", "毕业日期"}, {"BYXXMC", "毕业学校"},
        {"BYBJMC", "毕业班级"}, {"BYQXSM", "毕业去向"},
        // Health check.
        {"XiongWei", "胸围"}, {"ShengGaoS", "身高(上)"}, {"TiZhongS", "体重(上)"}, {"LuoYanLeftS", "左眼裸眼视力(上)"},
        {"JiaoZhengLeftS", "左眼矫正视力(上)"}, {"JiaoZhengDSLeftS", "左眼矫正度数(上)"},
        {"LuoYanRightS", "右眼裸眼视力(上)"}, {"JiaoZhengRightS", "右眼矫正视力(上)"},
        {"JiaoZhengDSRightS", "右眼矫正度数(上)"}, {"ShengGaoX", "身高(下)"}, {"TiZhongX", "体重(下)"},
        {"LuoYanLeftX", "左眼裸眼视力(下)"}, {"JiaoZhengLeftX", "左眼矫正视力(下)"},
        {"JiaoZhengDSLeftX", "左眼矫正度数(下)"}, {"LuoYanRightX", "右眼裸眼视力(下)"},
        {"JiaoZhengRightX", "右眼矫正视力(下)"}, {"JiaoZhengDSRightX", "右眼矫正度数(下)"}, {"TingLiLeft", "听力(左)"},
        {"TingLiRight", "听力(右)"}, {"ShaYan", "沙眼"}, {"SeJue", "色觉"}, {"BiBing", "鼻病"}, {"KouQiang", "口腔"},
        {"BianTaoTi", "扁桃体"}, {"XinZang", "心脏"}, {"Fei", "肺"}, {"GanPi", "肝脾"}, {"WeiChang", "胃肠"},
        {"FeiHuoLiang", "肺活量"}, {"XueYa", "血压"}, {"MeiBo", "脉搏"}, {"XiongTou", "胸廓"}, {"SiZhi", "四肢"},
        {"PiFu", "皮肤"}, {"JiZhu", "脊柱"}, {"PingZu", "平足"}, {"ChuanRanBing", "传染病"}, {"FYSM", "发育"},
        {"JWBS", "既往病史"}, {"Doctor", "医生"},
        // Fitness tests: each item's result, then its score (_FZ) and grade (_DJ).
        {"XNDF", "学年得分"}, {"ShengGao", "身高"}, {"TiZhong", "体重"}, {"SGTZ", "身高标准体重"}, {"FHL", "肺活量"},
        {"LWTQQ", "立位体前屈"}, {"M50", "50米跑"}, {"WL", "握力"}, {"YWQZ", "仰卧起坐"}, {"TJSY", "台阶试验"},
        {"LDTY", "立定跳远"}, {"M1000", "1000米跑"}, {"M800", "800米跑"}, {"M508", "50米×8往返跑"}, {"M400", "400米跑"},
        {"TS", "跳绳"}, {"TJZ", "投掷"}, {"TSB", "踢毽"}, {"LQYQ", "篮球运球"}, {"ZQYQ", "足球运球"}, {"PQDQ", "排球垫球"},
        {"YTXS", "引体向上"}, {"ZSXQ", "坐位体前屈"}, {"M252", "25米×2往返跑"}, {"ZQDQ", "足球颠球"},
        {"JJFSM", "加分项目"}, {"JJFFZ", "加分"}, {"BZR", "班主任"}, {"TYJS", "体育教师"},
        // Attendance, comments.
        {"SJ", "事假"}, {"BJ", "病假"}, {"QK", "缺课"}, {"KK", "旷课"}, {"CD", "迟到"}, {"ZT", "早退"}, {"QMPY", "评语"},
        // Credits, senior evaluation, research, service, practice, proficiency.
        {"MKSM", "模块"}, {"XFLXM", "学分类型码"}, {"XFLXSM", "学分类型"}, {"XF", "学分"}, {"RDUser", "认定人"},
        {"RDRQ", "认定日期"}, {"PJFLGZM", "评价项目码"}, {"KTMC", "课题名称"}, {"KTCY", "课题成员"}, {"CDRW", "承担任务"},
        {"CGXS", "成果形式"}, {"KTRQ", "开题日期"}, {"WCRQ", "完成日期"}, {"FWNR", "服务内容"}, {"FWDD", "服务地点"},
        {"JNDW", "接纳单位"}, {"FWRQ", "服务日期"}, {"FWSJ", "服务时间"}, {"SJNR", "实践内容"}, {"SJDD", "实践地点"},
        {"SJDW", "实践单位"}, {"SJRQ", "实践日期"}, {"SJSJ", "实践时间"}, {"KH", "考号"},
    };
    return captions;
}

// The title of a data column: its own, or its fitness item's with "分值" or "等级".
QString ColumnCaption(const QString& name)
{
    // The full name is tried first, so a column with its own title is never split at a suffix.
    if (const char* c = ColumnCaptions().value(name))
        return QString::fromUtf8(c);
    // Both suffixes are three characters long, which is what chopped(3) relies on. "M50_FZ" is cut
    // to "M50", found as "50米跑", and becomes "50米跑分值".
    for (const auto& [suffix, word] : {std::pair{"_FZ", "分值"}, std::pair{"_DJ", "等级"}}) {
        if (name.endsWith(QLatin1String(suffix))) {
            if (const char* item = ColumnCaptions().value(name.chopped(3)))
                return QString::fromUtf8(item) + QString::fromUtf8(word);
        }
    }
    // Empty tells the caller to leave the column's label alone.
    return QString();
}

// Adjacent string literals are joined by the compiler: NJ("XN") becomes "NJLook:NJM:NJ:XN". Only
// the column that the lookup stands before differs between tabs.
#define NJ(before) "NJLook:NJM:NJ:" before
// The position in this table is the index of m_tabs and m_sources and the argument of TabDataName
// and TabCaption, so reordering rows renumbers them all. The third part of a lookup names a code
// table, not a column, which is why SXLook and HKSXLook can both use SX.
const TTab kTabs[TXsZHQueryDataModule::TabCount] = {
    {"cdsXsJBXX", "基本信息", {"MZLook:MZM:MZ:XXMC", "XBLook:XBM:XB:XXMC", "ZZMMLook:ZZMMM:ZZMM:XXMC", "HKLBLook:HKLBM:HKLB:XXMC",
                   "SXLook:SXM:SX:XXMC", "TJLook:TJM:TJ:XXMC", "GATQLook:GATQM:GATQ:XXMC", "HKSXLook:HKSXM:SX:XXMC",
                   "XSZTLook:XSZT:XSZT:XXMC"}},
    {"cdsXsYD", "学籍变更", {NJ("NJM"), "YDLook:YDM:YD:NR"}},
    {"cdsXsJL", "奖励", {NJ("NJM"), "JLJBLook:JLJBM:JLJB:JLJBM", "JLLXLook:JLLXM:JLLX:JLLXM"}},
    {"cdsXsCJ", "成绩", {NJ("NJM"), "KSLXLook:KSLXM:KSLX:XKSM", "CJLXLook:CJLXM:CJLX:CJLXM"}},
    {"cdsXsSZ", "素质评价", {NJ("NJM")}},
    {"cdsXsBYXX", "毕业信息", {"XDLook:XDM:XD:XN", "XSZTLook:XSZTM:XSZT:BYZSH"}},
    {"cdsXsCF", "处分", {NJ("NJM")}},
    {"cdsXsRZQK", "任职情况", {NJ("XN")}},
    {"cdsXsKNBZ", "贫困资助", {NJ("NJM")}},
    {"cdsXsTZJK", "体格检查", {NJ("XN")}},
    {"cdsXsSTSZ", "体质健康标准", {NJ("XNDF")}},
    {"cdsXsKQ", "考勤", {NJ("NJM")}},
    {"cdsXsPY", "评语", {NJ("NJM")}},
    {"cdsXsXf", "学分", {NJ("XN")}},
    {"cdsXsPj", "普高素质评价", {NJ("XN"), "PJFLGZLook:PJFLGZM:PJFLGZ:JFDJSM"}},
    {"cdsYJXXX", "研究性学习", {NJ("XN")}},
    {"cdsSQFW", "社区服务", {NJ("XH")}},
    {"cdsSHSJ", "社会实践", {NJ("NJM")}},
    {"cdsXsHk", "会考", {}},
};

} // namespace

// Creates every dataset with its lookup fields but opens none of the tabs. The code tables are
// loaded on the way, as the lookups ask for them.
TXsZHQueryDataModule::TXsZHQueryDataModule()
{
    // Needed only while building, to share one table between lookups; m_codeTables holds the
    // ownership.
    QHash<QString, TClientDataSet*> codes;
    // A code table the county does not publish leaves its lookup columns empty.
    auto codeTable = [&](const QString& code) -> TClientDataSet* {
        // Tables such as NJ serve many tabs and are loaded once. One that failed to load is
        // remembered as well, so it is not requested again for the next tab.
        if (TClientDataSet* ds = codes.value(code))
            return ds;
        auto ds = std::make_unique<TClientDataSet>();
        if (MBDataModule) {
            try {
                MBDataModule->LoadCodeTable(*ds, code);
            } catch (const AppError&) {
            }
        }
        // The pointer is recorded before the move, which empties ds. The dataset itself stays at
        // its address when the vector grows, so lookup fields can keep pointing to it.
        codes.insert(code, ds.get());
        m_codeTables.push_back(std::move(ds));
        return m_codeTables.back().get();
    };
    auto addLookups = [&](TClientDataSet& ds, std::initializer_list<const char*> lookups) {
        // Lookup fields exist before the data's columns, so each is moved to its place after every open.
        QList<QPair<TField*, QString>> places;
        for (const char* lookup : lookups) {
            const QStringList parts = QString::fromLatin1(lookup).split(QLatin1Char(':'));
            TField* f = ds.AddField(parts[0], ftString, 40, fkLookup);
            f->SetDisplayLabel(QString::fromUtf8(LookupCaptions().value(parts[0])));
            // A code's text is short: the column is not made as wide as the field may hold.
            f->SetDisplayWidth(10);
            f->SetKeyFields(parts[1]);
            f->SetLookupDataSet(codeTable(parts[2]));
            // The code table's columns follow from its name, while the key in the data may be
            // called otherwise. "HKSXLook:HKSXM:SX:XXMC" takes HKSXM from the record, finds it in
            // SXM of table SX and shows SXSM.
            f->SetLookupKeyFields(parts[2] + QLatin1Char('M'));
            f->SetLookupResultField(parts[2] + QStringLiteral("SM"));
            places.append({f, parts[3]});
        }
        // Captures the list by value, because the hook runs long after addLookups has returned.
        ds.AfterOpen = [places](TClientDataSet& d) {
            for (const auto& [field, before] : places) {
                // Taking a field out shifts the later ones down by one. From index 0 to before a
                // column at 5 the target is 4; from 7 it is 5. A field already in place stays
                // there on the next open, and several lookups before the same column keep their
                // listed order. If the column is absent, the lookup is not moved.
                if (const TField* next = d.FindField(before))
                    field->SetIndex(field->Index() < next->Index() ? next->Index() - 1 : next->Index());
            }
            // The answer's columns come with their names only.
            for (int i = 0; i < d.FieldCount(); ++i) {
                TField* f = d.Fields(i);
                // Only data columns are titled here; lookup fields keep the label they got when
                // they were created.
                if (f->FieldKind() == fkData)
                    if (const QString caption = ColumnCaption(f->FieldName()); !caption.isEmpty())
                        f->SetDisplayLabel(caption);
            }
        };
    };
    for (int i = 0; i < TabCount; ++i) {
        m_tabs[size_t(i)] = std::make_unique<TClientDataSet>();
        m_tabs[size_t(i)]->SetName(QLatin1String(kTabs[i].Name));
        addLookups(*m_tabs[size_t(i)], kTabs[i].Lookups);
        // Sources and datasets pair up by index, and the source refers to the dataset without
        // owning it.
        m_sources[size_t(i)] = std::make_unique<TDataSource>(m_tabs[size_t(i)].get());
    }
    // The learning history and the photo are not rows of the tab table, so they are set up by
    // hand; only the history needs a lookup.
    cdsXsGRJL.SetName(QStringLiteral("cdsXsGRJL"));
    addLookups(cdsXsGRJL, {NJ("NJM")});
    cdsZP.SetName(QStringLiteral("cdsZP"));
}

#undef NJ

TXsZHQueryDataModule::~TXsZHQueryDataModule() = default;

// The index is not checked: it must lie from 0 to TabCount - 1, here and in TabCaption.
QString TXsZHQueryDataModule::TabDataName(int Index) { return QLatin1String(kTabs[Index].Name); }

QString TXsZHQueryDataModule::TabCaption(int Index) { return QString::fromUtf8(kTabs[Index].Caption); }

// Sends one open request and returns the answer's bytes. It throws an AppError when there is no
// server module, so callers need not test for one.
QByteArray OpenXsZh(int Op, const QString& XH, const QStringList& Tail, const QString& Address, const QString& AppId)
{
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("没有连接服务器"));
    // The student number goes first and the tail follows in the given order, so a tail of two
    // values makes three arguments after Op.
    QVariantList rest{XH};
    for (const QString& t : Tail)
        rest << t;
    namespace zh = protocol::open_xs_zh;
    // An empty AppId falls back to the one of the session; the address is passed on as given.
    return RemoteServerDataModule->OpenServerProc(zh::Proc, teqa::sessionParams(zh::Proc, Op, rest),
                                                  AppId.isEmpty() ? SysInfo.AppId : AppId, Address);
}

// Hands out borrowed pointers that must not be used after the module is gone. Sources is cleared
// first, so a repeated call does not add duplicates, and its order is that of the tab table.
void TXsZHQueryDataModule::GetSources(QList<TDataSource*>& Sources, TDataSource*& Photo, TDataSource*& History)
{
    Sources.clear();
    for (const auto& s : m_sources)
        Sources << s.get();
    Photo = &m_photo;
    History = &m_history;
}

// Closes the student's data only. The code tables stay loaded, so lookups still work when the tabs
// are opened again.
void TXsZHQueryDataModule::CloseAll()
{
    for (const auto& t : m_tabs)
        t->Close();
    cdsZP.Close();
    cdsXsGRJL.Close();
}

// Kinds[0] to Kinds[4] hold the types coded 1 to 5; the Practice sum is not part of this text.
QString TCreditTotals::Detail() const
{
    return QStringLiteral("必修(%1),选修IA(%2),选修IB(%3),选修IC(%4),选修II(%5)")
        .arg(Kinds[0])
        .arg(Kinds[1])
        .arg(Kinds[2])
        .arg(Kinds[3])
        .arg(Kinds[4]);
}

// Walks all rows of the dataset and adds each credit either to one of five kinds or to Practice.
TCreditTotals CreditTotals(TClientDataSet& Credits)
{
    TCreditTotals totals;
    // A closed dataset has no rows to walk, so the totals go back with nothing added.
    if (!Credits.Active())
        return totals;
    // The walk moves the dataset's own cursor, so the current row is remembered here and restored
    // at the end.
    const TBookmark mark = Credits.GetBookmark();
    for (Credits.First(); !Credits.Eof(); Credits.Next()) {
        bool ok = false;
        const int credit = Credits.FieldByName(QStringLiteral("XF"))->AsString().trimmed().toInt(&ok);
        const int kind = Credits.FieldByName(QStringLiteral("XFLXM"))->AsString().toInt();
        // Blank text or text that is not a whole number counts as 0, so one such row does not stop
        // the sum.
        const int value = ok ? credit : 0;
        // Only a single character from 1 to 5 selects a kind: "3" adds to Kinds[2]. The length
        // test keeps out "01", which toInt also reads as 1; that row, like an empty code or "9",
        // goes to Practice.
        if (kind >= 1 && kind <= 5 && Credits.FieldByName(QStringLiteral("XFLXM"))->AsString().size() == 1)
            totals.Kinds[kind - 1] += value;
        else
            totals.Practice += value;
    }
    // The bookmark is tested first because there may be no row to go back to, as in an empty
    // dataset.
    if (Credits.BookmarkValid(mark))
        Credits.GotoBookmark(mark);
    return totals;
}
