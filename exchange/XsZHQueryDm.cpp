#include "exchange/XsZHQueryDm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "platform/dataset/AppError.h"

namespace {

struct TTab {
    const char* Name;
    const char* Caption;
    // Lookups as "look name:key field:code table:the data column it stands before".
    std::initializer_list<const char*> Lookups;
};

// The lookups' column titles.
const QHash<QString, const char*>& LookupCaptions()
{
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

#define NJ(before) "NJLook:NJM:NJ:" before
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

TXsZHQueryDataModule::TXsZHQueryDataModule()
{
    QHash<QString, TClientDataSet*> codes;
    // A code table the county does not publish leaves its lookup columns empty.
    auto codeTable = [&](const QString& code) -> TClientDataSet* {
        if (TClientDataSet* ds = codes.value(code))
            return ds;
        auto ds = std::make_unique<TClientDataSet>();
        if (MBDataModule) {
            try {
                MBDataModule->LoadCodeTable(*ds, code);
            } catch (const AppError&) {
            }
        }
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
            f->SetKeyFields(parts[1]);
            f->SetLookupDataSet(codeTable(parts[2]));
            f->SetLookupKeyFields(parts[2] + QLatin1Char('M'));
            f->SetLookupResultField(parts[2] + QStringLiteral("SM"));
            places.append({f, parts[3]});
        }
        ds.AfterOpen = [places](TClientDataSet& d) {
            for (const auto& [field, before] : places) {
                if (const TField* next = d.FindField(before))
                    field->SetIndex(field->Index() < next->Index() ? next->Index() - 1 : next->Index());
            }
        };
    };
    for (int i = 0; i < TabCount; ++i) {
        m_tabs[size_t(i)] = std::make_unique<TClientDataSet>();
        m_tabs[size_t(i)]->SetName(QLatin1String(kTabs[i].Name));
        addLookups(*m_tabs[size_t(i)], kTabs[i].Lookups);
        m_sources[size_t(i)] = std::make_unique<TDataSource>(m_tabs[size_t(i)].get());
    }
    cdsXsGRJL.SetName(QStringLiteral("cdsXsGRJL"));
    addLookups(cdsXsGRJL, {NJ("NJM")});
    cdsZP.SetName(QStringLiteral("cdsZP"));
}

#undef NJ

TXsZHQueryDataModule::~TXsZHQueryDataModule() = default;

QString TXsZHQueryDataModule::TabDataName(int Index) { return QLatin1String(kTabs[Index].Name); }

QString TXsZHQueryDataModule::TabCaption(int Index) { return QString::fromUtf8(kTabs[Index].Caption); }

QByteArray OpenXsZh(int Op, const QString& XH, const QStringList& Tail, const QString& Address, const QString& AppId)
{
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("没有连接服务器"));
    QVariantList rest{XH};
    for (const QString& t : Tail)
        rest << t;
    return RemoteServerDataModule->OpenServerProc(QStringLiteral("open_xs_zh"), teqa::sessionParams(Op, rest),
                                                  AppId.isEmpty() ? SysInfo.AppId : AppId, Address);
}

void TXsZHQueryDataModule::GetSources(QList<TDataSource*>& Sources, TDataSource*& Photo, TDataSource*& History)
{
    Sources.clear();
    for (const auto& s : m_sources)
        Sources << s.get();
    Photo = &m_photo;
    History = &m_history;
}

void TXsZHQueryDataModule::CloseAll()
{
    for (const auto& t : m_tabs)
        t->Close();
    cdsZP.Close();
    cdsXsGRJL.Close();
}

QString TCreditTotals::Detail() const
{
    return QStringLiteral("必修(%1),选修IA(%2),选修IB(%3),选修IC(%4),选修II(%5)")
        .arg(Kinds[0])
        .arg(Kinds[1])
        .arg(Kinds[2])
        .arg(Kinds[3])
        .arg(Kinds[4]);
}

TCreditTotals CreditTotals(TClientDataSet& Credits)
{
    TCreditTotals totals;
    if (!Credits.Active())
        return totals;
    const TBookmark mark = Credits.GetBookmark();
    for (Credits.First(); !Credits.Eof(); Credits.Next()) {
        bool ok = false;
        const int credit = Credits.FieldByName(QStringLiteral("XF"))->AsString().trimmed().toInt(&ok);
        const int kind = Credits.FieldByName(QStringLiteral("XFLXM"))->AsString().toInt();
        const int value = ok ? credit : 0;
        if (kind >= 1 && kind <= 5 && Credits.FieldByName(QStringLiteral("XFLXM"))->AsString().size() == 1)
            totals.Kinds[kind - 1] += value;
        else
            totals.Practice += value;
    }
    if (Credits.BookmarkValid(mark))
        Credits.GotoBookmark(mark);
    return totals;
}
