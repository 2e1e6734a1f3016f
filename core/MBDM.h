#pragma once
// The versioned local cache of code tables, system files and query catalogues, and the lookups
// built on the code tables. Created once after the login; lives for the rest of the run.
//
// Cache files (".cde") are dataset packets stored through TEncryStream with a trailer of their own
// (packet length and CRC-32), written atomically. A file that fails the check is deleted and
// fetched again instead of failing on every start.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "core/MBDataIntf.h"
#include "protocol/Procedure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class TRemoteServerDataModule;
class TCcClientDataSet;

class TMBDataModule : public IMBDataModule {
public:
    // DataModuleCreate: builds the list paths of the session's client folder. Server calls go
    // through Server (the module of the run when nullptr).
    explicit TMBDataModule(TRemoteServerDataModule* Server = nullptr);
    ~TMBDataModule() override;
    TMBDataModule(const TMBDataModule&) = delete;
    TMBDataModule& operator=(const TMBDataModule&) = delete;

    // ---- Code tables
    // Fills DataSet with code table Code by the cache rule; "代码表不存在：MB_<Code>" when unlisted.
    void LoadCodeTable(TClientDataSet& DataSet, const QString& Code);
    // LoadCodeTable dressed for a code edit's help list, as the shared code-table sources are.
    void LoadShownCodeTable(TClientDataSet& DataSet, const QString& Code);
    // "ds" + code [+ one digit]; created on first use, loaded when closed, kept for the run.
    TDataSource* CodeTableSource(const QString& Name) override;
    QList<TDataSource*> CodeTableSources(const QStringList& Names);
    TClientDataSet* CodeTableList() override;
    // Text := TextField of the row whose KeyField equals Value (compared directly); empty when none;
    // the duplicate message when several.
    void CodeToText(const QString& Code, const QString& KeyField, QString& Text, const QString& TextField,
                    const QString& Value) override;
    void LookupField(TClientDataSet* DataSet, const QString& KeyField, QString& Result, const QString& FieldName,
                     const QString& Value);
    void RefreshCodeTable(const QString& Code, bool CloseSource) override;
    TDataSource* HouseholdRegionSource();
    void FilterRegionLevels(TClientDataSet& DataSet, const QString& ProvincePrefix, bool Level0Only);
    TClientDataSet* SchoolYearTable();
    void RemoteBureauAddress(const QString& CountyCode, QString& Address);

    // ---- System files and report paths
    void GetReportPaths(QString& ServerDir, QString& LocalFile, const QString& FileName, const QString& SubDir,
                        QString& TempFile);
    static QString PrivateTempDir();
    void GetSystemFile(const QString& ServerPath, const QString& FileName, const QString& LocalFile);

    // ---- Query catalogues
    void LoadQueryDefinition(TClientDataSet& DataSet, const QString& Name);

    // ---- Cache files
    static void SaveCache(TClientDataSet& DataSet, const QString& FileName);
    static void SavePacket(const QByteArray& Packet, const QString& FileName);
    // Raises TCacheDamaged when the file fails its check or does not parse.
    static void LoadCache(TClientDataSet& DataSet, const QString& FileName);

    // A name from a server list that may become part of a cache file name: not empty, no
    // separator, no "..", no control character.
    static bool IsPlainCacheName(const QString& Name);

    // The derived code of a data-source name: without "ds" and without one trailing digit.
    static QString SourceCode(const QString& Name);

    QString DataFolder() const { return m_dataDir; }
    QString QueryFolder() const { return m_queryDir; }

private:
    QByteArray OpenProc(const protocol::Procedure& Proc, const QVariantList& Params);
    QVariantList Params(int Op, const QVariant& Last = QVariant(), bool WithLast = true) const;

    void LoadCodeTableList();
    void MergeCodeTableList(TClientDataSet& ServerList);
    void InvalidateEditableTables();
    void MarkCodeTableCurrent(const QString& Code);
    void SaveCodeTableList();
    void FetchCodeTable(const QString& MBSQL, const QString& FileName);
    QString CodeTableFile(const QString& Code) const;

    void LoadSysFileList();
    void MergeVersionList(TClientDataSet& ServerList, TClientDataSet& LocalList, const QString& KeyField);
    void MarkSysFileCurrent(const QString& FileName);
    void SaveSysFileList();

    void LoadQueryFileList();
    void FetchQueryDefinition(const QString& Name, const QString& FileName);
    void MarkQueryFileCurrent(const QString& Name);
    void SaveQueryFileList();

    TDataSource* FindOrCreateSource(const QString& Name);
    void OpenVersionList(TClientDataSet& List, const QString& FileName, const QString& KeyField);

    TRemoteServerDataModule* m_server;
    QString m_dataDir, m_queryDir;
    QString m_mbListFile, m_sysFileListFile, m_queryListFile;

    TClientDataSet cdsLMB, cdsSysFile, cdsLQueryFile, cdsMbXN;
    std::unique_ptr<TClientDataSet> m_hkCopy;
    std::unique_ptr<TDataSource> m_hkSource;

    struct Source {
        std::unique_ptr<TCcClientDataSet> DataSet;
        std::unique_ptr<TDataSource> DataSource;
    };
    std::map<QString, Source> m_sources; // key: upper-cased name
};

// A cache file that failed its length/CRC check or did not parse.
class TCacheDamaged : public AppError {
public:
    explicit TCacheDamaged(const QString& file);
};

// The module of the run; nullptr until the login created it.
extern TMBDataModule* MBDataModule;

// An empty code table as code edits need it: filtered by pinyin, a region table by its levels.
std::unique_ptr<TCcClientDataSet> NewCodeTableDataSet(const QString& Code);
