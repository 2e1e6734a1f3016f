// The code-table cache over a fake gateway: the cache rule, server changes, damaged files, data
// sources, code to text, system files and query catalogues.
#include "core/tests/rmtsvr_fake_gateway.h"

#include "core/EncryStream.h"
#include "core/MBDM.h"
#include "platform/dataset/Packet.h"
#include "core/StdGlbal.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace mbdm_tests {

namespace {

// One row of the server's list in the fake. Sql doubles as the key by which the fake finds the
// rows to send and by which Fetches counts, so two tables in one test need different Sql texts.
struct TableSpec {
    QString Code, Sql, Canman;
    int Ver;
};

QByteArray ListPacket(const QList<TableSpec>& tables)
{
    // The fields are filled by position, so AddRow below must give its values in this order. NAME
    // is made from the code: XB becomes "XB表".
    TPacketWriter w({TFieldDef{QStringLiteral("CODE"), ftString, 10}, TFieldDef{QStringLiteral("MBSQL"), ftString, 200},
                     TFieldDef{QStringLiteral("NAME"), ftString, 20}, TFieldDef{QStringLiteral("CANMAN"), ftString, 1},
                     TFieldDef{QStringLiteral("Ver"), ftInteger}});
    for (const TableSpec& t : tables)
        w.AddRow({t.Code, t.Sql, t.Code + QStringLiteral("表"), t.Canman, t.Ver});
    return w.Packet();
}

// A code table "code + M", text "code + SM", PY.
QByteArray CodePacket(const QString& code, const QList<QStringList>& rows)
{
    // The first two field names are derived from the code, so XB yields XBM and XBSM, and XB1
    // yields XB1M and XB1SM. Rows may be shorter than three cells, since value() gives an empty
    // string past the end.
    TPacketWriter w({TFieldDef{code + QStringLiteral("M"), ftString, 10}, TFieldDef{code + QStringLiteral("SM"), ftString, 60},
                     TFieldDef{QStringLiteral("PY"), ftString, 10}, TFieldDef{QStringLiteral("EXTRA"), ftString, 10}});
    for (const QStringList& r : rows)
        w.AddRow({r.value(0), r.value(1), r.value(2), QString()});
    return w.Packet();
}

// Serves both version lists. They differ in the name of the key column: LFileName for system
// files, QUERY_FILE for query catalogues.
QByteArray VersionListPacket(const QString& key, const QList<QPair<QString, int>>& rows)
{
    TPacketWriter w({TFieldDef{key, ftString, 50}, TFieldDef{QStringLiteral("Ver"), ftInteger}});
    for (const auto& r : rows)
        w.AddRow({r.first, r.second});
    return w.Packet();
}

// Simulates successive runs of the client. The temporary folder and the server's content (Tables,
// Rows, SysFiles, Queries) live as long as the test, while Start replaces the modules and the
// gateway. What a later run doesn't ask the server for must therefore come from files in the
// folder, and call counts cover the time since the last Start.
class MBDM : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldClientDir = qgetenv("TEQA_CLIENT_DIR");
        qputenv("TEQA_CLIENT_DIR", m_dir.path().toUtf8());
        SysInfo = TSysInfo();
        SysInfo.UserId = QStringLiteral("U1");
        SysInfo.UserType = QStringLiteral("3");
        SysInfo.SXM = QStringLiteral("470102");
        SysInfo.XN = QStringLiteral("2008/2009");
        SysInfo.ServerIP = QStringLiteral("10.0.0.1");
        SysInfo.SameServer = true;
        // CANMAN is "1" for MZ alone, which makes it the user-maintained table that is fetched
        // again after a change of server. XB1 stands beside XB because a source name such as dsXB1
        // could be read as either table.
        Tables = {{QStringLiteral("XB"), QStringLiteral("SELECT XBM, XBSM, PY FROM MB_XB"), QStringLiteral("0"), 3},
                  {QStringLiteral("XB1"), QStringLiteral("SELECT * FROM MB_XB1"), QStringLiteral("0"), 1},
                  {QStringLiteral("MZ"), QStringLiteral("SELECT * FROM MB_MZ"), QStringLiteral("1"), 2}};
        Rows[QStringLiteral("XB")] = {{"0", "男", "N"}, {"1", "女", "N"}};
        Rows[QStringLiteral("XB1")] = {{"9", "未知", "W"}};
        // 02 carries a quote in its text and 03 occurs twice, for the lookups in
        // CodeToTextComparesValuesDirectly. The duplicate also makes four records, on which the
        // cursor check there relies.
        Rows[QStringLiteral("MZ")] = {{"01", "汉族", "HZ"}, {"02", "O'Brien", "OB"}, {"03", "蒙古族", "MGZ"},
                                      {"03", "重复", "CF"}};
        Start();
    }
    void TearDown() override
    {
        // The cache was built on the raw pointer server.get(), so it has to go before the server
        // module does. Start keeps the same order.
        cache.reset();
        server.reset();
        SysInfo = TSysInfo();
        qputenv("TEQA_CLIENT_DIR", m_oldClientDir);
    }
    // A new run of the client: new modules over the same client folder.
    void Start()
    {
        cache.reset();
        server = std::make_unique<TRemoteServerDataModule>();
        auto fake = std::make_unique<FakeGateway>();
        // The pointer is taken before ownership moves to the server module below. It is good until
        // the next Start, which destroys this gateway with its Calls and Files; a test that needs
        // a server file in the new run must insert it again.
        gw = fake.get();
        // The answers read Tables, Rows, SysFiles and Queries at the time of the call, so a test
        // can change the server's content in the middle of a run. Parameter 0 is the operation and
        // parameter 4 the key asked for.
        gw->OpenAnswer = [this](const QString& proc, const QVariantList& p) -> QByteArray {
            if (proc == QLatin1String("pub_open_sys_mb") && p.value(0).toInt() == 2)
                return ListPacket(Tables);
            if (proc == QLatin1String("pub_open_sys_mb")) {
                // An operation other than 2 asks for one table's version. A code that isn't in
                // Tables gives a packet with the Ver field and no rows, not an error.
                TPacketWriter w({TFieldDef{QStringLiteral("Ver"), ftInteger}});
                for (const TableSpec& t : Tables)
                    if (t.Code == p.value(4).toString())
                        w.AddRow({t.Ver});
                return w.Packet();
            }
            // An SQL text that belongs to no table leaves the loop without a return, passes the
            // tests below and ends in the throw, so a wrong query shows up as an error instead of
            // an empty table.
            if (proc == QLatin1String("pub_open_execsql"))
                for (const TableSpec& t : Tables)
                    if (t.Sql == p.value(4).toString())
                        return CodePacket(t.Code, Rows.value(t.Code));
            if (proc == QLatin1String("pub_open_sys_file"))
                return VersionListPacket(QStringLiteral("LFileName"), SysFiles);
            if (proc == QLatin1String("pub_open_sys_query") && p.value(0).toInt() == 1)
                return VersionListPacket(QStringLiteral("QUERY_FILE"), Queries);
            // The requested name comes back as the first field of the single row, which lets a
            // test see whose catalogue was loaded.
            if (proc == QLatin1String("pub_open_sys_query"))
                return CodePacket(QStringLiteral("Q"), {{p.value(4).toString(), "catalogue", ""}});
            throw AppError(QStringLiteral("unexpected ") + proc);
        };
        server->SetGateway(std::move(fake));
        cache = std::make_unique<TMBDataModule>(server.get());
    }
    // Procedure calls of this run, "proc:op:last".
    QStringList ServerCalls() const
    {
        // Downloads and other gateway operations are left out, so an empty result doesn't mean the
        // gateway was idle. The request for the whole table list, which has no key, reads
        // "pub_open_sys_mb:2:".
        QStringList calls;
        for (const FakeCall& c : gw->Calls)
            if (c.Operation == QLatin1String("OpenMidasProc"))
                calls << c.Name + QLatin1Char(':') + c.Params.value(0).toString() + QLatin1Char(':')
                             + c.Params.value(4).toString();
        return calls;
    }
    int Fetches(const QString& code) const
    {
        QString sql;
        for (const TableSpec& t : Tables)
            if (t.Code == code)
                sql = t.Sql;
        // count() compares whole strings, so a call counts when its SQL is exactly the table's.
        // The calls belong to the current gateway, and the number starts at 0 again after Start.
        return ServerCalls().count(QStringLiteral("pub_open_execsql:1:") + sql);
    }
    QStringList Texts(TClientDataSet& ds)
    {
        // Field 1 is the text column of a code table. The loop leaves the dataset's cursor at the
        // end.
        QStringList texts;
        for (ds.First(); !ds.Eof(); ds.Next())
            texts << ds.Fields(1)->AsString();
        return texts;
    }
    QString Data(const QString& name) const { return m_dir.filePath(QStringLiteral("VorendClient/Data/") + name); }

    QTemporaryDir m_dir;
    QByteArray m_oldClientDir;
    QList<TableSpec> Tables;
    QHash<QString, QList<QStringList>> Rows;
    QList<QPair<QString, int>> SysFiles, Queries;
    std::unique_ptr<TRemoteServerDataModule> server;
    std::unique_ptr<TMBDataModule> cache;
    FakeGateway* gw = nullptr;
};

} // namespace

TEST_F(MBDM, FirstLoadFetchesAndASecondRunLoadsFromTheCacheWithoutFetching)
{
    TClientDataSet ds;
    // The lower-case code finds XB, and the file is named after the code in the list: MB_XB.cde.
    cache->LoadCodeTable(ds, QStringLiteral("xb"));
    EXPECT_EQ(Texts(ds), (QStringList{"男", "女"}));
    EXPECT_TRUE(QFile::exists(Data(QStringLiteral("MB_XB.cde"))));
    EXPECT_TRUE(QFile::exists(Data(QStringLiteral("sysmb.cde"))));
    EXPECT_EQ(Fetches(QStringLiteral("XB")), 1);

    // Equal versions and the file present: only the list is asked, and only once per run.
    for (bool sameServer : {true, false}) {
        // XB has CANMAN "0", so even a change of server doesn't fetch it again while its version
        // stays 3. Loading it twice within the run shows that the list isn't asked for a second
        // time.
        SysInfo.SameServer = sameServer;
        Start();
        TClientDataSet again, third;
        cache->LoadCodeTable(again, QStringLiteral("XB"));
        cache->LoadCodeTable(third, QStringLiteral("XB"));
        EXPECT_EQ(Texts(again), (QStringList{"男", "女"}));
        EXPECT_EQ(ServerCalls(), QStringList{QStringLiteral("pub_open_sys_mb:2:")}) << sameServer;
    }
}

TEST_F(MBDM, VersionChangesAndServerRulesDecideWhatIsFetched)
{
    TClientDataSet ds;
    cache->LoadCodeTable(ds, QStringLiteral("XB"));
    cache->LoadCodeTable(ds, QStringLiteral("MZ"));

    // The cases run in order over one folder, each starting from the files the one before left.
    // The third expects one XB fetch because version 3 is stored and the server now has 4; a
    // further case with version 4 would expect none. MZ stays at version 2 throughout, so its one
    // fetch comes from the change of server.
    struct Case {
        const char* what;
        bool sameServer;
        int xbVer;
        int xbFetches, mzFetches;
    } cases[] = {
        {"same server, same versions", true, 3, 0, 0},
        {"another server: the user-maintained table again", false, 3, 0, 1},
        {"new version of the fixed table", true, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SysInfo.SameServer = c.sameServer;
        Tables[0].Ver = c.xbVer;
        Start();
        cache->LoadCodeTable(ds, QStringLiteral("XB"));
        cache->LoadCodeTable(ds, QStringLiteral("MZ"));
        EXPECT_EQ(Fetches(QStringLiteral("XB")), c.xbFetches) << c.what;
        EXPECT_EQ(Fetches(QStringLiteral("MZ")), c.mzFetches) << c.what;
    }
}

TEST_F(MBDM, ListFollowsTheServerAndUnknownOrUnsafeCodesAreRefused)
{
    TClientDataSet ds;
    cache->LoadCodeTable(ds, QStringLiteral("XB"));
    Tables.removeAt(2); // MZ gone
    Tables.append({QStringLiteral("GJ"), QStringLiteral("SELECT * FROM MB_GJ"), QStringLiteral("0"), 7});
    Tables.append({QStringLiteral("../X"), QStringLiteral("SELECT * FROM MB_X"), QStringLiteral("0"), 1});
    Start();
    cache->LoadCodeTable(ds, QStringLiteral("XB"));

    TClientDataSet saved;
    TMBDataModule::LoadCache(saved, Data(QStringLiteral("sysmb.cde")));
    QStringList codes;
    for (saved.First(); !saved.Eof(); saved.Next())
        codes << saved.FieldByName(QStringLiteral("CODE"))->AsString() + QLatin1Char('=')
                     + saved.FieldByName(QStringLiteral("LocalVer"))->AsString();
    // Sorting makes the check independent of the order in the file. "XB1=-1" comes before "XB=3"
    // because '1' sorts before '='. A LocalVer of -1 belongs to a listed table that hasn't been
    // fetched; MZ has left the list and "../X" was not taken into it.
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"GJ=-1", "XB1=-1", "XB=3"}));

    // A table that left the list, a code that would form a path and a code never listed all end in
    // the same message.
    for (const QString& bad : {QStringLiteral("MZ"), QStringLiteral("../X"), QStringLiteral("NONE")}) {
        try {
            cache->LoadCodeTable(ds, bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("代码表不存在：MB_") + bad);
        }
    }
}

TEST_F(MBDM, DamagedCacheFileIsFetchedAgain)
{
    TClientDataSet ds;
    cache->LoadCodeTable(ds, QStringLiteral("XB"));
    const QString file = Data(QStringLiteral("MB_XB.cde"));
    QByteArray bytes = TEncryStream::LoadFromFile(file);
    // XOR with 0x40 changes the byte whatever its value, and the length stays the same. The stored
    // version still equals the server's, so the damage is the one reason left for the fetch
    // expected below.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    TEncryStream::SaveToFile(file, bytes);

    Start();
    TClientDataSet again;
    cache->LoadCodeTable(again, QStringLiteral("XB"));
    EXPECT_EQ(Texts(again), (QStringList{"男", "女"}));
    EXPECT_EQ(Fetches(QStringLiteral("XB")), 1);

    // A truncated list file starts an empty list: everything is fetched once more.
    TEncryStream::SaveToFile(Data(QStringLiteral("sysmb.cde")), QByteArray("\x01\x02", 2));
    Start();
    cache->LoadCodeTable(again, QStringLiteral("XB"));
    EXPECT_EQ(Fetches(QStringLiteral("XB")), 1);
    // No fetch in this run shows that the previous one wrote a usable list again, with the version
    // of XB in it.
    Start();
    cache->LoadCodeTable(again, QStringLiteral("XB"));
    EXPECT_EQ(Fetches(QStringLiteral("XB")), 0);
}

TEST_F(MBDM, DataSourcesByNameShareOneDatasetPerName)
{
    // At most one trailing digit is cut after the "ds" prefix: dsXB12 gives XB1, not XB. A name
    // without a digit keeps its whole rest.
    EXPECT_EQ(TMBDataModule::SourceCode(QStringLiteral("dsXB1")), QStringLiteral("XB"));
    EXPECT_EQ(TMBDataModule::SourceCode(QStringLiteral("dsXB12")), QStringLiteral("XB1"));
    EXPECT_EQ(TMBDataModule::SourceCode(QStringLiteral("dsKVSX")), QStringLiteral("KVSX"));

    TDataSource* xb1 = cache->CodeTableSource(QStringLiteral("dsXB1"));
    TDataSource* xb12 = cache->CodeTableSource(QStringLiteral("dsXB12"));
    EXPECT_EQ(Texts(*xb1->DataSet()), (QStringList{"男", "女"}));
    EXPECT_EQ(Texts(*xb12->DataSet()), (QStringList{"未知"}));
    EXPECT_EQ(cache->CodeTableSource(QStringLiteral("DSxb1")), xb1);
    // dsXB and dsXB1 both show table XB but are separate sources, since the full name is the key,
    // compared without regard to case.
    EXPECT_NE(cache->CodeTableSource(QStringLiteral("dsXB")), xb1);

    TClientDataSet* ds = xb1->DataSet();
    EXPECT_EQ(ds->Fields(0)->DisplayLabel(), QStringLiteral("码"));
    EXPECT_EQ(ds->Fields(1)->DisplayLabel(), QStringLiteral("说明"));
    EXPECT_EQ(ds->Fields(1)->DisplayWidth(), 20);
    EXPECT_FALSE(ds->Fields(2)->Visible());
    EXPECT_EQ(cache->CodeTableSources({QStringLiteral("dsXB1"), QStringLiteral("dsXB12")}),
              (QList<TDataSource*>{xb1, xb12}));

    // A refreshed table reaches the next use of its closed source.
    Rows[QStringLiteral("XB")].append({"2", "其他", "QT"});
    Tables[0].Ver = 5;
    cache->RefreshCodeTable(QStringLiteral("XB"), true);
    EXPECT_EQ(cache->CodeTableSource(QStringLiteral("dsXB"))->DataSet()->RecordCount(), 3);
    // There is no Start in this test, so the count covers all of it: one fetch for the first use
    // of XB and one for the refresh. Opening dsXB added none.
    EXPECT_EQ(Fetches(QStringLiteral("XB")), 2);
}

TEST_F(MBDM, CodeToTextComparesValuesDirectly)
{
    QString text = QStringLiteral("old");
    // The field after the table is the one searched, and the field after the output text is the
    // one returned: here the text "O'Brien" is looked up and its code 02 comes back.
    cache->CodeToText(QStringLiteral("MZ"), QStringLiteral("MZSM"), text, QStringLiteral("MZM"), QStringLiteral("O'Brien"));
    EXPECT_EQ(text, QStringLiteral("02"));
    // A value that isn't found empties the text, so the 02 of the previous call must not survive.
    cache->CodeToText(QStringLiteral("MZ"), QStringLiteral("MZM"), text, QStringLiteral("MZSM"), QStringLiteral("99"));
    EXPECT_EQ(text, QString());
    try {
        cache->CodeToText(QStringLiteral("MZ"), QStringLiteral("MZM"), text, QStringLiteral("MZSM"), QStringLiteral("03"));
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("代码表MB_MZ有重复数据：'03'。"))) << e.message().toStdString();
    }

    // The shared dataset keeps its filter and cursor.
    TClientDataSet* shared = cache->CodeTableSource(QStringLiteral("dsMZ"))->DataSet();
    // The last of the four MZ records is number 4. The lookup of 01 would hit record 1, so a
    // cursor still at 4 shows that CodeToText didn't move the shared dataset.
    shared->Last();
    cache->CodeToText(QStringLiteral("MZ"), QStringLiteral("MZM"), text, QStringLiteral("MZSM"), QStringLiteral("01"));
    EXPECT_EQ(text, QStringLiteral("汉族"));
    EXPECT_EQ(shared->RecNo(), 4);

    QString result;
    // Unlike CodeToText, this works on the dataset it is given: the cursor moves to the record
    // found, here number 1. Case is ignored, as "hz" matches HZ.
    cache->LookupField(shared, QStringLiteral("PY"), result, QStringLiteral("MZSM"), QStringLiteral("hz"));
    EXPECT_EQ(result, QStringLiteral("汉族"));
    EXPECT_EQ(shared->RecNo(), 1);
}

TEST_F(MBDM, SchoolYearTableRunsDownTo2004)
{
    TClientDataSet* xn = cache->SchoolYearTable();
    QStringList rows;
    for (xn->First(); !xn->Eof(); xn->Next())
        rows << xn->FieldByName(QStringLiteral("XnIndex"))->AsString() + QLatin1Char(' ')
                    + xn->FieldByName(QStringLiteral("XN"))->AsString();
    // The table starts at SysInfo.XN, 2008/2009 from SetUp, and goes down to the year beginning in
    // 2004: 2008 - 2004 + 1 = 5 rows. The second call returns the same dataset.
    EXPECT_EQ(rows, (QStringList{"01 2008/2009", "02 2007/2008", "03 2006/2007", "04 2005/2006", "05 2004/2005"}));
    EXPECT_EQ(cache->SchoolYearTable(), xn);
}

TEST_F(MBDM, ReportPathsAndOwnCountyAddress)
{
    QString serverDir, local, temp;
    // The folder is given with a leading backslash and comes back below Report with forward
    // slashes and a closing one.
    cache->GetReportPaths(serverDir, local, QStringLiteral("a.fr3"), QStringLiteral("\\fr3"), temp);
    EXPECT_EQ(serverDir, QStringLiteral("Report/fr3/"));
    EXPECT_EQ(local, ClientFolder(SysInfo.AppId) + QStringLiteral("Report/fr3/a.fr3"));
    EXPECT_TRUE(temp.endsWith(QStringLiteral("/a.fr3")));
    EXPECT_NE(QFileInfo(temp).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath()); // a place of its own

    QString address;
    // 470102 is the user's own SXM, so the answer is SysInfo.ServerIP and no procedure is called.
    cache->RemoteBureauAddress(QStringLiteral("470102"), address);
    EXPECT_EQ(address, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(ServerCalls().isEmpty());
}

TEST_F(MBDM, SystemFilesFollowTheirVersionsAndTheServer)
{
    SysFiles = {{QStringLiteral("a.fr3"), 2}};
    gw->Files.insert(QStringLiteral("Report/fr3|a.fr3"), QByteArray("v2"));
    const QString local = m_dir.filePath(QStringLiteral("VorendClient/Report/fr3/a.fr3"));
    // The lambda reads gw when it is called, so after Start it counts the new gateway's downloads
    // from 0.
    const auto downloads = [&] { return gw->Operations().count(QStringLiteral("DownloadChunk")); };

    cache->GetSystemFile(QStringLiteral("Report/fr3/"), QStringLiteral("a.fr3"), local);
    EXPECT_GT(downloads(), 0);
    Start();
    // The file is offered again although no download is expected: an unwanted one would then
    // succeed and be counted.
    gw->Files.insert(QStringLiteral("Report/fr3|a.fr3"), QByteArray("v2"));
    cache->GetSystemFile(QStringLiteral("Report/fr3/"), QStringLiteral("a.fr3"), local);
    EXPECT_EQ(downloads(), 0);

    // An unlisted local file is kept; another server drops and fetches it again.
    const QString own = m_dir.filePath(QStringLiteral("VorendClient/Report/fr3/own.fr3"));
    // The folder for this file exists because the first GetSystemFile stored a.fr3 in it; opening
    // for writing creates the file but not its directory.
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    cache->GetSystemFile(QStringLiteral("Report/fr3"), QStringLiteral("own.fr3"), own);
    EXPECT_EQ(downloads(), 0);
    SysInfo.SameServer = false;
    Start();
    gw->Files.insert(QStringLiteral("Report/fr3|a.fr3"), QByteArray("v2"));
    cache->GetSystemFile(QStringLiteral("Report/fr3/"), QStringLiteral("a.fr3"), local);
    EXPECT_GT(downloads(), 0);
}

TEST_F(MBDM, QueryCataloguesAreCachedByVersion)
{
    Queries = {{QStringLiteral("v_xs"), 1}};
    TClientDataSet ds;
    cache->LoadQueryDefinition(ds, QStringLiteral("v_xs"));
    EXPECT_EQ(ds.Fields(0)->AsString(), QStringLiteral("v_xs"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("VorendClient/QData/V_XS.cde"))));
    Start();
    cache->LoadQueryDefinition(ds, QStringLiteral("v_xs"));
    // With equal versions the second run asks for the list alone (operation 1) and takes the
    // catalogue from the file. Once the version is 2, operation 2 fetches v_xs anew.
    EXPECT_EQ(ServerCalls(), QStringList{QStringLiteral("pub_open_sys_query:1:")});
    Queries[0].second = 2;
    Start();
    cache->LoadQueryDefinition(ds, QStringLiteral("v_xs"));
    EXPECT_TRUE(ServerCalls().contains(QStringLiteral("pub_open_sys_query:2:v_xs")));
    EXPECT_THROW(cache->LoadQueryDefinition(ds, QStringLiteral("../etc")), AppError);
}

} // namespace mbdm_tests
