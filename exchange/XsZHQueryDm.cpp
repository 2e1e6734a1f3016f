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
    // Lookups as "Look name:key field:code table".
    std::initializer_list<const char*> Lookups;
};

#define NJ "NJLook:NJM:NJ"
const TTab kTabs[TXsZHQueryDataModule::TabCount] = {
    {"cdsXsJBXX", "基本信息", {"MZLook:MZM:MZ", "XBLook:XBM:XB", "ZZMMLook:ZZMMM:ZZMM", "HKLBLook:HKLBM:HKLB", "SXLook:SXM:SX",
                   "TJLook:TJM:TJ", "GATQLook:GATQM:GATQ", "HKSXLook:HKSXM:SX", "XSZTLook:XSZT:XSZT"}},
    {"cdsXsYD", "学籍变更", {NJ, "YDLook:YDM:YD"}},
    {"cdsXsJL", "奖励", {NJ, "JLJBLook:JLJBM:JLJB", "JLLXLook:JLLXM:JLLX"}},
    {"cdsXsCJ", "成绩", {NJ, "KSLXLook:KSLXM:KSLX", "CJLXLook:CJLXM:CJLX"}},
    {"cdsXsSZ", "素质评价", {NJ}},
    {"cdsXsBYXX", "毕业信息", {"XDLook:XDM:XD", "XSZTLook:XSZTM:XSZT"}},
    {"cdsXsCF", "处分", {NJ}},
    {"cdsXsRZQK", "任职情况", {NJ}},
    {"cdsXsKNBZ", "贫困资助", {NJ}},
    {"cdsXsTZJK", "体格检查", {NJ}},
    {"cdsXsSTSZ", "体质健康标准", {NJ}},
    {"cdsXsKQ", "考勤", {NJ}},
    {"cdsXsPY", "评语", {NJ}},
    {"cdsXsXf", "学分", {NJ}},
    {"cdsXsPj", "普高素质评价", {NJ, "PJFLGZLook:PJFLGZM:PJFLGZ"}},
    {"cdsYJXXX", "研究性学习", {NJ}},
    {"cdsSQFW", "社区服务", {NJ}},
    {"cdsSHSJ", "社会实践", {NJ}},
    {"cdsXsHk", "会考", {}},
};
#undef NJ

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
        for (const char* lookup : lookups) {
            const QStringList parts = QString::fromLatin1(lookup).split(QLatin1Char(':'));
            TField* f = ds.AddField(parts[0], ftString, 40, fkLookup);
            f->SetKeyFields(parts[1]);
            f->SetLookupDataSet(codeTable(parts[2]));
            f->SetLookupKeyFields(parts[2] + QLatin1Char('M'));
            f->SetLookupResultField(parts[2] + QStringLiteral("SM"));
        }
    };
    for (int i = 0; i < TabCount; ++i) {
        m_tabs[size_t(i)] = std::make_unique<TClientDataSet>();
        m_tabs[size_t(i)]->SetName(QLatin1String(kTabs[i].Name));
        addLookups(*m_tabs[size_t(i)], kTabs[i].Lookups);
        m_sources[size_t(i)] = std::make_unique<TDataSource>(m_tabs[size_t(i)].get());
    }
    cdsXsGRJL.SetName(QStringLiteral("cdsXsGRJL"));
    addLookups(cdsXsGRJL, {"NJLook:NJM:NJ"});
    cdsZP.SetName(QStringLiteral("cdsZP"));
}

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
