/*
 * Keeps local copies of the server's code tables, query definitions and system files, and fetches
 * one again when its version has changed. Three lists, cdsLMB, cdsSysFile and cdsLQueryFile, hold
 * a local and a server version per item; each is read from disk, merged with the server's list and
 * saved before its items are looked up. A request then compares the two versions, reads the cached
 * file or fetches it, and marks it current afterwards. Code tables and query definitions are
 * stored as data packets with a length and checksum, so a damaged file is noticed and replaced.
 * Loaded code tables are shared through data sources that the module owns.
 */
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Core.h"

#include "core/CcClientDataSet.h"
#include "core/DataUtils.h"
#include "core/EncryStream.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <array>

TMBDataModule* MBDataModule = nullptr;

namespace {

const QString kMbList = QStringLiteral("sysmb.cde");
const QString kSysFileList = QStringLiteral("sysfile.cde");
const QString kQueryList = QStringLiteral("sysqueryfile.cde");
constexpr int kTrailer = 8; // packet length and CRC-32, little-endian

// CRC-32 (the zip polynomial).
quint32 Crc(const QByteArray& data)
{
    // Built once, at the first call. Each entry is the result of eight single-bit steps for one
    // byte value, so the loop below can take a whole byte at a time.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The start value and the final inversion belong to the zip checksum: "123456789" gives
    // 0xCBF43926. With either one changed, existing cache files would be taken for damaged.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void MakeFolderOf(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
}

// The bare file name of a path written with either separator.
QString BareName(const QString& path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a separator lastIndexOf gives -1, so the copy starts at 0 and the whole text comes
    // back.
    return s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// A type of its own lets the loaders catch damage and fetch again, while a file that cannot be
// opened still reaches the caller as a plain AppError.
TCacheDamaged::TCacheDamaged(const QString& file) : AppError(QStringLiteral("缓存文件已损坏：%1").arg(file)) {}

TMBDataModule::TMBDataModule(TRemoteServerDataModule* Server) : m_server(Server)
{
    const QString root = ClientFolder(SysInfo.AppId);
    m_dataDir = root + QStringLiteral("Data/");
    m_queryDir = root + QStringLiteral("QData/");
    m_mbListFile = m_dataDir + kMbList;
    m_sysFileListFile = m_dataDir + kSysFileList;
    m_queryListFile = m_queryDir + kQueryList;
    // The code edits, pickers and batch dialogs reach the cache through the interface.
    SetCodeTableModule(this);
}

TMBDataModule::~TMBDataModule()
{
    // Withdraws only its own registration; another module may have put itself there since.
    if (CodeTableModule() == this)
        SetCodeTableModule(nullptr);
    // Sources go before their datasets.
    for (auto& entry : m_sources)
        entry.second.DataSource.reset();
    m_hkSource.reset();
}

// ---- helpers

QByteArray TMBDataModule::OpenProc(const protocol::Procedure& Proc, const QVariantList& Params)
{
    // A module built without a server uses the global one, looked up at each call, so it can exist
    // before the connection does.
    TRemoteServerDataModule* server = m_server ? m_server : RemoteServerDataModule;
    if (!server)
        throw AppError(QStringLiteral("没有连接服务器"));
    return server->OpenServerProc(Proc, Params, SysInfo.AppId, QString());
}

// An unset Last is sent as an empty string, which keeps the number of parameters the same.
// WithLast false leaves the place out altogether, as the system file list needs.
QVariantList TMBDataModule::Params(int Op, const QVariant& Last, bool WithLast) const
{
    QVariantList p = teqa::sessionParams(Op);
    if (WithLast)
        p.append(Last.isValid() ? Last : QVariant(QString()));
    return p;
}

// Names that pass become part of a file name in the cache folders. A separator, a colon or ".."
// could make the path point outside them, and control characters do not belong in a file name.
bool TMBDataModule::IsPlainCacheName(const QString& Name)
{
    if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\'))
        || Name.contains(QLatin1String("..")) || Name.contains(QLatin1Char(':')))
        return false;
    for (const QChar c : Name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Turns a source name into its table code: "dsSX" and "dsSX1" both give "SX", so one table can
// have several sources, each with its own filter and position. Only one final digit is dropped:
// "dsSX12" gives "SX1".
QString TMBDataModule::SourceCode(const QString& Name)
{
    QString code = Name;
    if (code.startsWith(QLatin1String("ds"), Qt::CaseInsensitive))
        code = code.mid(2);
    if (!code.isEmpty() && code.back().isDigit() && code.back().unicode() < 128)
        code.chop(1);
    return code;
}

// The file is the packet followed by its length and its checksum: a packet of 300 bytes makes a
// file of 308, with the length at offset 300 and the checksum at 304. LoadCache reads the same
// layout, so the two have to change together.
void TMBDataModule::SavePacket(const QByteArray& Packet, const QString& FileName)
{
    QByteArray data = Packet;
    char trailer[kTrailer];
    qToLittleEndian<quint32>(static_cast<quint32>(Packet.size()), trailer);
    qToLittleEndian<quint32>(Crc(Packet), trailer + 4);
    data.append(trailer, kTrailer);
    MakeFolderOf(FileName);
    TEncryStream::SaveToFile(FileName, data);
}

void TMBDataModule::SaveCache(TClientDataSet& DataSet, const QString& FileName)
{
    // A row still being edited and the change log are settled first, so that the packet holds
    // plain rows rather than a list of changes.
    DataSet.CheckBrowseMode();
    DataSet.MergeChangeLog();
    SavePacket(DataSet.Data(), FileName);
}

void TMBDataModule::LoadCache(TClientDataSet& DataSet, const QString& FileName)
{
    const QByteArray data = TEncryStream::LoadFromFile(FileName);
    // The reads of the trailer below rely on this test; a shorter file cannot hold one.
    if (data.size() < kTrailer)
        throw TCacheDamaged(FileName);
    const QByteArray packet = data.left(data.size() - kTrailer);
    const char* trailer = data.constData() + packet.size();
    // The length shows a file that was cut or joined, the checksum one whose bytes changed.
    if (qFromLittleEndian<quint32>(trailer) != static_cast<quint32>(packet.size())
        || qFromLittleEndian<quint32>(trailer + 4) != Crc(packet))
        throw TCacheDamaged(FileName);
    // A packet can match its checksum and still not parse; it is reported as damage too, so that
    // the callers replace the file.
    try {
        DataSet.SetData(packet);
    } catch (const std::exception&) {
        throw TCacheDamaged(FileName);
    }
}

// A version list from its file, or empty with its fields; a damaged file is dropped.
void TMBDataModule::OpenVersionList(TClientDataSet& List, const QString& FileName, const QString& KeyField)
{
    if (QFile::exists(FileName)) {
        // A list that loads but lacks its key field or ServerVer is dropped like a damaged one.
        // Starting empty costs only time: the merge gives every row a local version of -1, and the
        // items are fetched again.
        try {
            LoadCache(List, FileName);
            if (List.FindField(KeyField) && List.FindField(QStringLiteral("ServerVer")))
                return;
        } catch (const TCacheDamaged&) {
        }
        QFile::remove(FileName);
    }
    // A load that was given up may have left the list open with other fields, so both are cleared
    // before the new ones are defined.
    List.Close();
    List.FieldDefs().Clear();
    if (&List == &cdsLMB) {
        List.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        List.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
        List.FieldDefs().Add(QStringLiteral("LocalVer"), ftInteger);
        // Wider than a typical text: the server runs a query only when it equals a registered one.
        List.FieldDefs().Add(QStringLiteral("MBSQL"), ftString, 1000);
        List.FieldDefs().Add(QStringLiteral("CANMAN"), ftString, 1);
    } else {
        List.FieldDefs().Add(KeyField, ftString, 50);
        List.FieldDefs().Add(QStringLiteral("LocalVER"), ftInteger);
    }
    List.FieldDefs().Add(QStringLiteral("ServerVer"), ftInteger);
    List.CreateDataSet();
}

// ---- code-table list

void TMBDataModule::LoadCodeTableList()
{
    // An open list has already been merged with the server's, so the server is asked only once
    // while it stays open.
    if (cdsLMB.Active())
        return;
    OpenVersionList(cdsLMB, m_mbListFile, QStringLiteral("CODE"));
    if (TField* name = cdsLMB.FindField(QStringLiteral("Name")))
        name->SetVisible(false);
    if (!SysInfo.SameServer)
        InvalidateEditableTables();
    TClientDataSet server;
    server.SetData(OpenProc(protocol::pub_open_sys_mb::Proc, Params(protocol::pub_open_sys_mb::List)));
    MergeCodeTableList(server);
    SaveCodeTableList();
}

// A version stored from one server says nothing about another server's table. Tables whose CANMAN
// is not "0" therefore get -1, the mark for not fetched; the others keep their version and can
// still come from the cache.
void TMBDataModule::InvalidateEditableTables()
{
    for (cdsLMB.First(); !cdsLMB.Eof(); cdsLMB.Next()) {
        if (FieldText(cdsLMB, "CANMAN") != QLatin1String("0")) {
            cdsLMB.Edit();
            cdsLMB.FieldByName(QStringLiteral("LocalVer"))->SetAsInteger(-1);
            cdsLMB.Post();
        }
    }
}

// Brings the local list in line with the server's without touching the local versions of known
// tables. With A at 3 and B at 2 locally, and A at 4 and C at 1 on the server, B goes, A has 3
// against 4 and C has -1 against 1, so A and C are fetched at their next use.
void TMBDataModule::MergeCodeTableList(TClientDataSet& ServerList)
{
    cdsLMB.First();
    // Delete leaves the cursor on the row that follows, so Next is called only for a row that
    // stays; otherwise rows would be skipped.
    while (!cdsLMB.Eof()) {
        if (!ServerList.Locate(QStringLiteral("CODE"), FieldText(cdsLMB, "CODE"), loCaseInsensitive))
            cdsLMB.Delete();
        else
            cdsLMB.Next();
    }
    for (ServerList.First(); !ServerList.Eof(); ServerList.Next()) {
        const QString code = FieldText(ServerList, "CODE");
        // The code becomes part of a file name.
        if (!IsPlainCacheName(code))
            continue;
        if (cdsLMB.Locate(QStringLiteral("CODE"), code, loCaseInsensitive)) {
            cdsLMB.Edit();
        } else {
            cdsLMB.Append();
            cdsLMB.FieldByName(QStringLiteral("CODE"))->SetAsString(code);
            cdsLMB.FieldByName(QStringLiteral("LocalVer"))->SetAsInteger(-1);
        }
        cdsLMB.FieldByName(QStringLiteral("MBSQL"))->SetAsString(FieldText(ServerList, "MBSQL"));
        cdsLMB.FieldByName(QStringLiteral("CANMAN"))->SetAsString(FieldText(ServerList, "CANMAN"));
        cdsLMB.FieldByName(QStringLiteral("Name"))->SetAsString(FieldText(ServerList, "NAME"));
        cdsLMB.FieldByName(QStringLiteral("ServerVer"))->SetAsInteger(ServerList.FieldByName(QStringLiteral("Ver"))->AsInteger());
        cdsLMB.Post();
    }
}

void TMBDataModule::SaveCodeTableList()
{
    SaveCache(cdsLMB, m_mbListFile);
}

// To be called only after the new packet is on disk. Marked earlier, a failed fetch would leave
// the old file counted as current.
void TMBDataModule::MarkCodeTableCurrent(const QString& Code)
{
    if (!cdsLMB.Locate(QStringLiteral("CODE"), Code, loCaseInsensitive))
        return;
    cdsLMB.Edit();
    cdsLMB.FieldByName(QStringLiteral("LocalVer"))->SetAsInteger(cdsLMB.FieldByName(QStringLiteral("ServerVer"))->AsInteger());
    cdsLMB.Post();
    SaveCodeTableList();
}

void TMBDataModule::FetchCodeTable(const QString& MBSQL, const QString& FileName)
{
    const QByteArray packet = OpenProc(protocol::pub_open_execsql::Proc, Params(protocol::pub_open_execsql::Run, MBSQL));
    TClientDataSet check;
    check.SetData(packet); // a packet that does not parse never reaches the cache
    SavePacket(packet, FileName);
}

// The upper case gives one file per table however the code was typed, also on file systems that
// tell case apart: "sx" and "SX" both give "MB_SX.cde".
QString TMBDataModule::CodeTableFile(const QString& Code) const
{
    return m_dataDir + QStringLiteral("MB_") + Code.toUpper() + QStringLiteral(".cde");
}

void TMBDataModule::LoadCodeTable(TClientDataSet& DataSet, const QString& Code)
{
    LoadCodeTableList();
    if (!IsPlainCacheName(Code) || !cdsLMB.Locate(QStringLiteral("CODE"), Code, loCaseInsensitive))
        throw AppError(QStringLiteral("代码表不存在：%1").arg(QStringLiteral("MB_") + Code));
    // Taken from the list, so the steps below use the server's spelling of the code and not the
    // caller's.
    const QString code = FieldText(cdsLMB, "CODE");
    const QString file = CodeTableFile(code);
    // Equal versions are not enough for an editable table: when the server is not the same one, it
    // is fetched at every load, even after MarkCodeTableCurrent has made the versions equal.
    const bool current = QFile::exists(file) && FieldText(cdsLMB, "LocalVer") == FieldText(cdsLMB, "ServerVer")
                         && (FieldText(cdsLMB, "CANMAN") == QLatin1String("0") || SysInfo.SameServer);
    if (current) {
        try {
            LoadCache(DataSet, file);
            return;
        } catch (const TCacheDamaged&) {
            // Fetched once more below; until that succeeds the table counts as missing.
            QFile::remove(file);
            cdsLMB.Edit();
            cdsLMB.FieldByName(QStringLiteral("LocalVer"))->SetAsInteger(-1);
            cdsLMB.Post();
            SaveCodeTableList();
            // Saving the list may move its cursor, and the fetch below reads MBSQL from the
            // current row.
            cdsLMB.Locate(QStringLiteral("CODE"), code, loCaseInsensitive);
        }
    }
    FetchCodeTable(FieldText(cdsLMB, "MBSQL"), file);
    MarkCodeTableCurrent(code);
    // Read back from the file just written, through the same checks; damage found now goes to the
    // caller instead of starting another fetch.
    LoadCache(DataSet, file);
}

// Code may still carry the digit of a numbered source, so "dsSX1" gives a dataset named "cdsSX1".
// Testing only how the code begins gives such copies the region filter too.
std::unique_ptr<TCcClientDataSet> NewCodeTableDataSet(const QString& Code)
{
    auto ds = std::make_unique<TCcClientDataSet>();
    ds->SetName(QStringLiteral("cds") + Code);
    ds->SetPYField(QStringLiteral("PY"));
    ds->SetUsingDefaultField(false);
    if (Code.startsWith(QLatin1String("SX"), Qt::CaseInsensitive))
        ds->SetFilterType(ftSX);
    return ds;
}

// The key is the whole name in upper case, digit included, so "dsSX" and "dsSX1" get datasets of
// their own. Name has to begin with its two-letter prefix, which is cut off without a test.
TDataSource* TMBDataModule::FindOrCreateSource(const QString& Name)
{
    const QString key = Name.toUpper();
    auto it = m_sources.find(key);
    if (it == m_sources.end()) {
        Source s;
        s.DataSet = NewCodeTableDataSet(Name.mid(2));
        s.DataSource = std::make_unique<TDataSource>(s.DataSet.get());
        // Moving the entry moves only the owning pointers; the dataset stays where it is, so the
        // data source's pointer to it remains good.
        it = m_sources.emplace(key, std::move(s)).first;
    }
    return it->second.DataSource.get();
}

TDataSource* TMBDataModule::CodeTableSource(const QString& Name)
{
    TDataSource* source = FindOrCreateSource(Name);
    TClientDataSet* ds = source->DataSet();
    // A closed dataset is the sign that the table has to be read, both at the first request and
    // after RefreshCodeTable has closed it.
    if (!ds->Active())
        LoadShownCodeTable(*ds, SourceCode(Name));
    return source;
}

void TMBDataModule::LoadShownCodeTable(TClientDataSet& DataSet, const QString& Code)
{
    LoadCodeTable(DataSet, Code);
    // The help list shows the code and its text only.
    if (DataSet.FieldCount() > 0)
        DataSet.Fields(0)->SetDisplayLabel(QStringLiteral("码"));
    if (DataSet.FieldCount() > 1) {
        TField* text = DataSet.Fields(1);
        text->SetDisplayLabel(QStringLiteral("说明"));
        if (text->DisplayWidth() > 20)
            text->SetDisplayWidth(20);
    }
    for (int i = 2; i < DataSet.FieldCount(); ++i)
        DataSet.Fields(i)->SetVisible(false);
}

QList<TDataSource*> TMBDataModule::CodeTableSources(const QStringList& Names)
{
    QList<TDataSource*> sources;
    for (const QString& name : Names)
        sources.append(CodeTableSource(name));
    return sources;
}

TClientDataSet* TMBDataModule::CodeTableList()
{
    return &cdsLMB;
}

// Goes through all the rows instead of stopping at the first match, so that a value held twice
// raises an error rather than giving one of two texts. Upper and lower case differ here, unlike in
// LookupField, and a value that is not found gives empty text.
void TMBDataModule::CodeToText(const QString& Code, const QString& KeyField, QString& Text, const QString& TextField,
                               const QString& Value)
{
    std::unique_ptr<TClientDataSet> copy;
    TClientDataSet* ds = nullptr;
    // Asking for the household source also takes off any filter that was set on it, so every
    // region is searched, and a filter on "dsSX" plays no part.
    if (Code.compare(QLatin1String("SX"), Qt::CaseInsensitive) == 0) {
        ds = HouseholdRegionSource()->DataSet();
    } else {
        copy = std::make_unique<TClientDataSet>();
        copy->CopyDataSet(*CodeTableSource(QStringLiteral("ds") + Code)->DataSet());
        ds = copy.get();
    }
    // Values are compared as they stand: a quote in a value is data, never filter syntax.
    const int key = ds->FieldByName(KeyField)->Index();
    const int textIndex = ds->FieldByName(TextField)->Index();
    int found = -1;
    for (int row = 0; row < ds->RowCount(); ++row) {
        if (ds->TextAt(row, key) != Value)
            continue;
        if (found >= 0)
            throw AppError(QStringLiteral("代码表%1有重复数据：'%2'。 \r\n\r\n请联系教育局管理员在[代码维护]功能中修改!")
                               .arg(QStringLiteral("MB_") + Code, Value));
        found = row;
    }
    Text = found >= 0 ? ds->TextAt(found, textIndex) : QString();
}

// Moves the cursor of DataSet to the row it finds. A null or closed dataset and a value that is
// not found all give an empty result.
void TMBDataModule::LookupField(TClientDataSet* DataSet, const QString& KeyField, QString& Result,
                                const QString& FieldName, const QString& Value)
{
    Result.clear();
    if (DataSet && DataSet->Active() && DataSet->Locate(KeyField, Value, loCaseInsensitive))
        Result = DataSet->FieldByName(FieldName)->AsString();
}

void TMBDataModule::RefreshCodeTable(const QString& Code, bool CloseSource)
{
    TClientDataSet answer;
    // The version is asked for before the table is fetched. If the table changes in between, the
    // recorded version is the older one and a later comparison fetches it again; the other way
    // round the change would be missed.
    answer.SetData(OpenProc(protocol::pub_open_sys_mb::Proc, Params(protocol::pub_open_sys_mb::Version, Code)));
    answer.First();
    const int version = answer.IsEmpty() ? -1 : answer.Fields(0)->AsInteger();
    LoadCodeTableList();
    if (!IsPlainCacheName(Code) || !cdsLMB.Locate(QStringLiteral("CODE"), Code, loCaseInsensitive))
        throw AppError(QStringLiteral("代码表不存在：%1").arg(QStringLiteral("MB_") + Code));
    const QString code = FieldText(cdsLMB, "CODE");
    cdsLMB.Edit();
    cdsLMB.FieldByName(QStringLiteral("LocalVer"))->SetAsInteger(version);
    cdsLMB.FieldByName(QStringLiteral("ServerVer"))->SetAsInteger(version);
    cdsLMB.Post();
    FetchCodeTable(FieldText(cdsLMB, "MBSQL"), CodeTableFile(code));
    SaveCodeTableList();
    // Closes the source named "ds" plus the code, so that its next CodeTableSource call reads the
    // new file. Numbered sources of the same table keep the rows they have.
    if (CloseSource)
        FindOrCreateSource(QStringLiteral("ds") + Code)->DataSet()->Close();
}

TDataSource* TMBDataModule::HouseholdRegionSource()
{
    // Copied from "dsSX" at the first call, so that filtering the household regions does not
    // narrow the lists that show the shared source.
    if (!m_hkSource) {
        auto copy = std::make_unique<TClientDataSet>();
        copy->SetName(QStringLiteral("cdsHKSX"));
        copy->CopyDataSet(*CodeTableSource(QStringLiteral("dsSX"))->DataSet());
        m_hkSource = std::make_unique<TDataSource>(copy.get());
        m_hkCopy = std::move(copy);
    }
    // Every call hands the copy out unfiltered, so a caller has to set its filter after asking for
    // the source, and a later call by someone else removes it.
    m_hkCopy->SetFiltered(false);
    m_hkCopy->SetFilter(QString());
    return m_hkSource.get();
}

void TMBDataModule::FilterRegionLevels(TClientDataSet& DataSet, const QString& ProvincePrefix, bool Level0Only)
{
    // AND binds before OR, so each expression is one rule for the home province and one for the
    // rest. With prefix "33", codes starting with 33 need level "0", or "0" or "4" without
    // Level0Only, while other provinces pass with "0" to "4".
    const QString filter =
        Level0Only ? QStringLiteral("SUBSTRING(SXM,1,2)='%1' AND SXSM2= '0' OR SUBSTRING(SXM,1,2)<>'%1' AND  SXSM2>= '0' AND SXSM2<= '4' ")
                   : QStringLiteral("SUBSTRING(SXM,1,2)='%1' AND (SXSM2= '0' OR SXSM2= '4') OR SUBSTRING(SXM,1,2)<>'%1' AND  SXSM2>= '0' AND SXSM2<= '4' ");
    // The prefix is two digits; anything else would change the expression.
    QString prefix = ProvincePrefix.left(2);
    prefix.replace(QLatin1Char('\''), QLatin1String("''"));
    // One arg call fills both places, since it replaces every occurrence of "%1".
    DataSet.SetFilter(filter.arg(prefix));
    DataSet.SetFiltered(true);
}

// Builds the list once, newest year first: with XN "2023/2024" it runs from "01", "2023/2024", to
// "20", "2004/2005". A school year that cannot be read counts as 0 and leaves the table empty.
TClientDataSet* TMBDataModule::SchoolYearTable()
{
    if (cdsMbXN.Active())
        return &cdsMbXN;
    cdsMbXN.SetName(QStringLiteral("cdsMbXN"));
    cdsMbXN.FieldDefs().Clear();
    cdsMbXN.FieldDefs().Add(QStringLiteral("XnIndex"), ftString, 2);
    cdsMbXN.FieldDefs().Add(QStringLiteral("XN"), ftString, 9);
    cdsMbXN.CreateDataSet();
    const int start = SysInfo.XN.left(4).toInt();
    int n = 0;
    for (int year = start; year >= 2004; --year) {
        cdsMbXN.Append();
        cdsMbXN.FieldByName(QStringLiteral("XnIndex"))->SetAsString(QStringLiteral("%1").arg(++n, 2, 10, QLatin1Char('0')));
        cdsMbXN.FieldByName(QStringLiteral("XN"))->SetAsString(QStringLiteral("%1/%2").arg(year).arg(year + 1));
        cdsMbXN.Post();
    }
    // Folds the appended rows into the data, so that they do not count as unsaved changes.
    cdsMbXN.MergeChangeLog();
    cdsMbXN.First();
    return &cdsMbXN;
}

// Gives the session's own server for the own county and for the case of a shared server below, and
// otherwise the address in the county table once its port has answered. Address is filled before
// it is tested, so it counts only when the call returns normally.
void TMBDataModule::RemoteBureauAddress(const QString& CountyCode, QString& Address)
{
    if (CountyCode == SysInfo.SXM) {
        Address = SysInfo.ServerIP;
        return;
    }
    TClientDataSet* counties = CodeTableSource(QStringLiteral("dsKVSX"))->DataSet();
    // The source is shared, and a filter left on it could hide the county that is looked for.
    counties->SetFiltered(false);
    if (!counties->Locate(QStringLiteral("SXM"), CountyCode))
        throw AppError(QStringLiteral("远程教育局代码错误(%1)!").arg(CountyCode));
    Address = FieldText(*counties, "IP");
    const QString name = FieldText(*counties, "SXSM2");
    if (Address.isEmpty() || !IsIPAddress(Address))
        throw AppError(QStringLiteral("%1服务器IP地址错误,无法连接!").arg(name));
    // The last two digits of the code, compared together with AppId. For a session with SXM
    // "330102", AppId "2" and SameCity set, the code "330100" leads to the session's own server
    // without a port test; with AppId "3" it is "330101".
    const QString digits = CountyCode.mid(4, 2);
    if (SysInfo.SXM.left(4) == CountyCode.left(4)
        && ((SysInfo.AppId == QLatin1String("2") && digits == QLatin1String("00"))
            || (SysInfo.AppId == QLatin1String("3") && digits == QLatin1String("01")))
        && SysInfo.SameCity == QStringLiteral("是")) {
        Address = SysInfo.ServerIP;
        return;
    }
    bool reachable = false;
    // An exception from the test counts as no answer, so both cases end in the same message.
    try {
        reachable = TestServerPort(Address, SysInfo.ServerPort);
    } catch (const std::exception&) {
    }
    if (!reachable)
        throw AppError(QStringLiteral("无法连接到%1服务器，该教育局可能没有升级到学籍3.0系统!").arg(name));
    if (TRemoteServerDataModule* server = m_server ? m_server : RemoteServerDataModule)
        server->NoteRemoteCounty(Address, CountyCode, name);
}

// ---- system files

void TMBDataModule::GetReportPaths(QString& ServerDir, QString& LocalFile, const QString& FileName,
                                   const QString& SubDir, QString& TempFile)
{
    // Accepts either separator, with or without one at the ends: "\Xj\Card" becomes "Xj/Card/",
    // and the server folder "Report/Xj/Card/". An empty SubDir stays empty and gives "Report/".
    QString sub = SubDir;
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (sub.startsWith(QLatin1Char('/')))
        sub.remove(0, 1);
    if (!sub.isEmpty() && !sub.endsWith(QLatin1Char('/')))
        sub += QLatin1Char('/');
    ServerDir = QStringLiteral("Report/") + sub;
    LocalFile = ClientFolder(SysInfo.AppId) + QStringLiteral("Report/") + sub + FileName;
    TempFile = PrivateTempDir() + FileName;
}

// Working copies go to a directory of this process's own (mode 0700, removed at exit): under fixed
// names in the shared temporary directory two clients on one machine, or another user, could
// replace one another's file between its fetch and its use.
QString TMBDataModule::PrivateTempDir()
{
    static QTemporaryDir dir(GetTempDir() + QStringLiteral("teqa-XXXXXX"));
    if (!dir.isValid()) throw AppError(QStringLiteral("无法在临时目录中建立工作目录：%1").arg(GetTempDir()));
    return dir.path() + QLatin1Char('/');
}

// Does for the system file and query lists what MergeCodeTableList does for the code tables: rows
// unknown to the server go, new ones start at -1, and known ones keep their local version.
// KeyField has to exist in both lists. Saving is left to the caller.
void TMBDataModule::MergeVersionList(TClientDataSet& ServerList, TClientDataSet& LocalList, const QString& KeyField)
{
    LocalList.First();
    while (!LocalList.Eof()) {
        if (!ServerList.Locate(KeyField, LocalList.FieldByName(KeyField)->AsString(), loCaseInsensitive))
            LocalList.Delete();
        else
            LocalList.Next();
    }
    for (ServerList.First(); !ServerList.Eof(); ServerList.Next()) {
        const QString key = ServerList.FieldByName(KeyField)->AsString();
        if (!IsPlainCacheName(key))
            continue;
        if (LocalList.Locate(KeyField, key, loCaseInsensitive)) {
            LocalList.Edit();
        } else {
            LocalList.Append();
            LocalList.FieldByName(KeyField)->SetAsString(key);
            LocalList.FieldByName(QStringLiteral("LocalVER"))->SetAsInteger(-1);
        }
        LocalList.FieldByName(QStringLiteral("ServerVer"))->SetAsInteger(ServerList.FieldByName(QStringLiteral("Ver"))->AsInteger());
        LocalList.Post();
    }
}

void TMBDataModule::LoadSysFileList()
{
    if (cdsSysFile.Active())
        return;
    OpenVersionList(cdsSysFile, m_sysFileListFile, QStringLiteral("LFileName"));
    for (const auto& [field, label] : {std::pair{"LFileName", "文件名"}, std::pair{"LocalVER", "本地文件的目前版本"},
                                       std::pair{"ServerVer", "服务器上该文件的版本"}})
        if (TField* f = cdsSysFile.FindField(QLatin1String(field)))
            f->SetDisplayLabel(QString::fromUtf8(label));
    // Here the whole list is emptied, unlike the code-table list, so after the merge every file
    // has the local version -1.
    if (!SysInfo.SameServer)
        cdsSysFile.EmptyDataSet();
    TClientDataSet server;
    server.SetData(OpenProc(protocol::pub_open_sys_file::Proc, Params(protocol::pub_open_sys_file::List, QVariant(), false)));
    MergeVersionList(server, cdsSysFile, QStringLiteral("LFileName"));
    SaveSysFileList();
}

void TMBDataModule::SaveSysFileList()
{
    SaveCache(cdsSysFile, m_sysFileListFile);
}

void TMBDataModule::MarkSysFileCurrent(const QString& FileName)
{
    if (!cdsSysFile.Locate(QStringLiteral("LFileName"), FileName, loCaseInsensitive))
        return;
    cdsSysFile.Edit();
    cdsSysFile.FieldByName(QStringLiteral("LocalVER"))->SetAsInteger(cdsSysFile.FieldByName(QStringLiteral("ServerVer"))->AsInteger());
    cdsSysFile.Post();
    SaveSysFileList();
}

void TMBDataModule::GetSystemFile(const QString& ServerPath, const QString& FileName, const QString& LocalFile)
{
    LoadSysFileList();
    // Without the local file the version test below is passed over, so a different server leads to
    // a download each time.
    if (!SysInfo.SameServer)
        QFile::remove(LocalFile);
    const QString name = BareName(FileName);
    if (QFile::exists(LocalFile)) {
        // An existing file that the list does not know is kept as it is. The version is looked up
        // under the local file's name but marked below under that of FileName, so the two bare
        // names have to agree for the comparison to hold.
        if (!cdsSysFile.Locate(QStringLiteral("LFileName"), BareName(LocalFile), loCaseInsensitive))
            return;
        if (FieldText(cdsSysFile, "LocalVER") == FieldText(cdsSysFile, "ServerVer"))
            return;
    }
    QString folder = ServerPath;
    // GetReportPaths ends its server folder with a slash; "Report/Xj/" is passed on as
    // "Report/Xj".
    while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    TRemoteServerDataModule* server = m_server ? m_server : RemoteServerDataModule;
    if (!server)
        throw AppError(QStringLiteral("没有连接服务器"));
    server->DownloadFile(folder, name, LocalFile, SysInfo.AppId, false, true, QString());
    // Comes after the download, so an exception there leaves the old version in the list and the
    // next call tries again.
    MarkSysFileCurrent(name);
}

// ---- query catalogues

void TMBDataModule::LoadQueryFileList()
{
    if (cdsLQueryFile.Active())
        return;
    OpenVersionList(cdsLQueryFile, m_queryListFile, QStringLiteral("QUERY_FILE"));
    // As with the system files, an emptied list makes the merge start every definition at -1.
    if (!SysInfo.SameServer)
        cdsLQueryFile.EmptyDataSet();
    TClientDataSet server;
    server.SetData(OpenProc(protocol::pub_open_sys_query::Proc, Params(protocol::pub_open_sys_query::List)));
    MergeVersionList(server, cdsLQueryFile, QStringLiteral("QUERY_FILE"));
    SaveQueryFileList();
}

void TMBDataModule::SaveQueryFileList()
{
    SaveCache(cdsLQueryFile, m_queryListFile);
}

void TMBDataModule::FetchQueryDefinition(const QString& Name, const QString& FileName)
{
    const QByteArray packet = OpenProc(protocol::pub_open_sys_query::Proc, Params(protocol::pub_open_sys_query::Catalogue, Name));
    // Parsed only as a test: a packet that does not parse raises here, before the cached file is
    // overwritten.
    TClientDataSet check;
    check.SetData(packet);
    SavePacket(packet, FileName);
}

void TMBDataModule::MarkQueryFileCurrent(const QString& Name)
{
    if (!cdsLQueryFile.Locate(QStringLiteral("QUERY_FILE"), Name, loCaseInsensitive))
        return;
    cdsLQueryFile.Edit();
    cdsLQueryFile.FieldByName(QStringLiteral("LocalVER"))->SetAsInteger(cdsLQueryFile.FieldByName(QStringLiteral("ServerVer"))->AsInteger());
    cdsLQueryFile.Post();
    SaveQueryFileList();
}

void TMBDataModule::LoadQueryDefinition(TClientDataSet& DataSet, const QString& Name)
{
    // Tested before the list is loaded or a path is built, because the name becomes a file name
    // and the file may be removed below.
    if (!IsPlainCacheName(Name))
        throw AppError(QStringLiteral("查询目录名称不正确：%1").arg(Name));
    LoadQueryFileList();
    const QString file = m_queryDir + Name.toUpper() + QStringLiteral(".cde");
    if (!SysInfo.SameServer)
        QFile::remove(file);
    // Fetches when the file is missing or its versions differ. A cached file whose name is not in
    // the list has no version to compare and is used as it stands.
    bool fetch = !QFile::exists(file);
    if (!fetch && cdsLQueryFile.Locate(QStringLiteral("QUERY_FILE"), Name, loCaseInsensitive))
        fetch = FieldText(cdsLQueryFile, "LocalVER") != FieldText(cdsLQueryFile, "ServerVer");
    if (!fetch) {
        try {
            LoadCache(DataSet, file);
            return;
        } catch (const TCacheDamaged&) {
            // With the damaged file gone, control falls through to the fetch below, which writes a
            // new one.
            QFile::remove(file);
        }
    }
    FetchQueryDefinition(Name, file);
    MarkQueryFileCurrent(Name);
    LoadCache(DataSet, file);
}
