#pragma once
// The server data module: the client's only road to the record server. It chooses the server
// and channel of a call, signs in and out, calls named procedures, sends change sets, reads tables
// page by page and moves files in chunks. Every failure of the road reaches the caller as an
// exception that already carries the fixed Chinese text for it.
//
// The module has no window of its own. What a GUI adds later comes through seams: the busy
// cursor, the progress window, the reconcile dialog and the question about an unknown server
// certificate. The road itself is an IServerGateway: the remote one (TLS channels) by default,
// or a fake / the in-process procedure library in tests.
#include "core/CcRegIni.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/RemoteChannel.h"
#include "protocol/Procedure.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// Which server a call goes to and over which channel (see TRemoteServerDataModule::SelectChannel).
struct TServerTarget {
    QString AppId;
    QString Address;       // dotted quad, never empty
    bool Home = true;      // the login server; false: any other server (the second pair of channels)
    bool UseProxy = false; // through the HTTP proxy (TLS tunnel) instead of directly
    quint16 Port = remoting::kDirectPort;
};

// The services of the record server as the module calls them. Failures raise
// remoting::ChannelError (translated by the module) or AppError.
class IServerGateway {
public:
    virtual ~IServerGateway() = default;

    // LoginService
    virtual QStringList ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                                    const QString& passwordDigest, const QString& computer) = 0;
    virtual qint32 ServerLogOut(const TServerTarget& target) = 0;
    // The signed upgrade offer and the remember-tokens of saved logins; a gateway without them
    // raises AppError.
    virtual QStringList GetUpgradeInfo(const TServerTarget& target, const QString& appId);
    virtual QStringList ServerLoginToken(const TServerTarget& target, const QString& appId, const QString& userName,
                                         const QString& token, const QString& computer);
    virtual QString IssueLoginToken(const TServerTarget& target, const QString& previousToken);
    virtual bool RevokeLoginToken(const TServerTarget& target, const QString& token);
    // The home server's ticket for acting at another county's server, and the sign-in there with it.
    virtual QString IssueDelegationTicket(const TServerTarget& target, const QString& county, int function);
    virtual QStringList ServerLoginTicket(const TServerTarget& target, const QString& appId, const QString& ticket,
                                          const QString& computer);

    // DBService. Params is the procedure's parameter array (strings and integers).
    virtual QByteArray OpenMidasProc(const TServerTarget& target, const QString& procName,
                                     const QVariantList& params) = 0;
    // nullopt when the server answered without an array.
    virtual std::optional<QStringList> ExecMidasProc(const TServerTarget& target, const QString& procName,
                                                     const QVariantList& params) = 0;
    virtual QByteArray SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                     bool refreshId) = 0;
    // The same; delta and answer travel as variants.
    virtual QByteArray SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                                      bool refreshId) = 0;

    // FileService
    virtual qint32 DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                                 qint64 sequence, qint64& fileSize, QByteArray& data) = 0;
    virtual qint32 UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                               qint64 sequence, bool canOverride, const QByteArray& data) = 0;
    virtual bool DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName) = 0;

    // True while a call is in flight on the channel that the target uses.
    virtual bool ChannelBusy(const TServerTarget& target) const { return false; }
    // Work for the wait of the next call (see remoting::Channel::setMeanwhile); a gateway without
    // waits leaves it unrun, and whoever set it runs it after.
    virtual void SetMeanwhile(std::function<void()> work) {}
};

// How the remote gateway reaches servers: ports, proxy and trust.
struct TChannelConfig {
    quint16 DirectPort = remoting::kDirectPort;
    quint16 ProxyRoutePort = remoting::kProxyPort; // the server's port behind the proxy
    bool ProxyAuth = false;
    QString ProxyHost;
    quint16 ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPassword;
    bool AllowPlainHttp = false; // through the proxy only; an explicit opt-in
    QString CaFile;              // verifies chain and host name; without it pinned fingerprints decide
    int TimeoutMs = 120000;
};

// The gateway over the TLS channels: ROChannel / ROHTTPChannel for the home server,
// ROChannelOther / ROHTTPChannelOther for any other.
class TRemoteGateway : public IServerGateway {
public:
    // config and pins must outlive the gateway; context defaults to the run's client context.
    TRemoteGateway(const TChannelConfig& config, remoting::CertificatePins& pins,
                   remoting::ClientContext* context = nullptr);
    ~TRemoteGateway() override;

    // Asked once when a server shows a certificate that nothing vouches for yet; true pins the
    // fingerprint for that address (the callee stores it) and the call is made again.
    std::function<bool(const QString& address, const QString& fingerprint)> TrustCertificate;

    QStringList ServerLogin(const TServerTarget& target, const QString& appId, const QString& userName,
                            const QString& passwordDigest, const QString& computer) override;
    qint32 ServerLogOut(const TServerTarget& target) override;
    QStringList GetUpgradeInfo(const TServerTarget& target, const QString& appId) override;
    QStringList ServerLoginToken(const TServerTarget& target, const QString& appId, const QString& userName,
                                 const QString& token, const QString& computer) override;
    QString IssueLoginToken(const TServerTarget& target, const QString& previousToken) override;
    bool RevokeLoginToken(const TServerTarget& target, const QString& token) override;
    QString IssueDelegationTicket(const TServerTarget& target, const QString& county, int function) override;
    QStringList ServerLoginTicket(const TServerTarget& target, const QString& appId, const QString& ticket,
                                  const QString& computer) override;
    QByteArray OpenMidasProc(const TServerTarget& target, const QString& procName,
                             const QVariantList& params) override;
    std::optional<QStringList> ExecMidasProc(const TServerTarget& target, const QString& procName,
                                             const QVariantList& params) override;
    QByteArray SaveMidasData(const TServerTarget& target, const QString& table, const QByteArray& delta,
                             bool refreshId) override;
    QByteArray SaveMidasDataV(const TServerTarget& target, const QString& table, const QByteArray& delta,
                              bool refreshId) override;
    qint32 DownloadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                         qint64 sequence, qint64& fileSize, QByteArray& data) override;
    qint32 UploadChunk(const TServerTarget& target, const QString& subDir, const QString& fileName,
                       qint64 sequence, bool canOverride, const QByteArray& data) override;
    bool DelServerFile(const TServerTarget& target, const QString& subDir, const QString& fileName) override;
    bool ChannelBusy(const TServerTarget& target) const override;
    void SetMeanwhile(std::function<void()> work) override;

private:
    remoting::Channel& ChannelFor(const TServerTarget& target);
    template <class F> auto Trusted(const TServerTarget& target, F&& call) -> decltype(call(std::declval<remoting::Channel&>()));

    const TChannelConfig& m_config;
    remoting::CertificatePins& m_pins;
    remoting::ClientContext* m_context;
    std::unique_ptr<remoting::Channel> m_channels[4];
    std::function<void()> m_meanwhile;
};

// A procedure parameter array as a remote value (strings, integers, Booleans, floats, dates,
// bytes, nested lists). AppError for a value of any other type.
remoting::Value ParamsToRemoteValue(const QVariantList& params);

// The progress window as the file transfers use it; the default does nothing.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void Start(int maximum, bool showStop) {}
    // True once the user asked to stop.
    virtual bool Step(int position, const QString& hint) { return false; }
    virtual void Hide() {}
};

// The answer of OpenSchoolInfo: the strings as the fields give them, each flag True for "是".
struct TSchoolInfoResult {
    QString YJNZM, XXLXM;
    bool SFFSB = false, SFYEB = false, SFXQB = false, SFXXB = false, SFCZB = false, SFGZB = false,
         SFZCB = false, SFZGB = false, SFMRB = false, SFLYB = false, SFRZB = false;
    bool IsType81 = false; // XXLXM = "81"
    bool SFMK = false, SFZHGZ = false, SFZXXX = false;
    QString QTDM;
};

class TRemoteServerDataModule {
public:
    // How long a session at another county's server, opened with a delegation ticket, serves
    // further calls for the same function. A ticket and a sign-in before every call cost half of
    // a run of many calls and flood that county's log with sign-ins; yet the other server never
    // learns of a right taken away at home, so the session is given up well inside the ticket's
    // life (300 s) and such a change holds there within this time.
    static constexpr qint64 kForeignSessionReuseMs = 60 * 1000;

    // DataModuleCreate: loads the settings of SysInfo.AppId (writing the program folder into
    // Path), UseProxy off, the remote gateway as the road.
    TRemoteServerDataModule();
    ~TRemoteServerDataModule();
    TRemoteServerDataModule(const TRemoteServerDataModule&) = delete;
    TRemoteServerDataModule& operator=(const TRemoteServerDataModule&) = delete;

    // ---- Seams
    // Replaces the road; nullptr goes back to the remote gateway.
    void SetGateway(std::unique_ptr<IServerGateway> gateway);
    // A remote gateway over this module's settings, pins and certificate question; context
    // defaults to the run's client context.
    std::unique_ptr<TRemoteGateway> MakeRemoteGateway(remoting::ClientContext* context = nullptr);
    IServerGateway& Gateway();
    // Called with true when a call starts and false when it ends (outermost call only).
    std::function<void(bool busy)> OnBusyCursor;
    // The progress window of the file transfers; nullptr: none.
    void SetProgress(IProgressSink* progress) { m_progress = progress; }
    // One rejected row of a change set: the reconcile dialog. Unset: the row is skipped.
    std::function<TReconcileAction(TClientDataSet& dataSet, TUpdateKind kind, int errorCode,
                                   const QString& message)>
        OnReconcileError;
    // The first-use question about a server certificate; unset: an unknown certificate is refused
    // unless the settings pin it.
    std::function<bool(const QString& address, const QString& fingerprint)> OnConfirmCertificate;
    // The monotonic clock (milliseconds) that ages the sessions at other counties' servers; unset:
    // the steady clock. Tests move it instead of waiting.
    std::function<qint64()> SessionClock;
    // Processes pending messages except user input (the nested loops of the calls do the rest).
    static void ProcessPendingMessages();
    // True while a call is on its way (its nested loop may be running other handlers).
    bool CallInProgress() const { return m_busyDepth > 0; }

    // ---- Settings (section ClientRegistryKey(AppId) + "\Common" of ClientIniFile(AppId))
    TCcRegIni CcRegIni;
    void LoadSettings();
    void SavePathSetting(const QString& Value);
    // The student-number column that lists show for the stage of GradeCode ("" counts as "11").
    void GetShowCodeSetting(const QString& GradeCode, QString& Caption, QString& FieldName);
    void SetProxy(bool UseProxy, bool UseAuth, int Port, const QString& Host, const QString& User,
                  const QString& Password);
    bool UseProxy() const { return m_useProxy; }
    TChannelConfig& ChannelConfig() { return m_config; }
    remoting::CertificatePins& CertificatePins() { return m_pins; }
    // Pins a server's certificate fingerprint for an address and stores it in the settings.
    void PinCertificate(const QString& Address, const QString& Fingerprint);

    // ---- Channels
    // The county a server address serves (RemoteBureauAddress notes every one it resolves): the
    // tickets for that server name it, and failures to reach it name the county. An upper exam
    // server (IsCounty false) is noted the same way under the region whose tickets it takes.
    void NoteRemoteCounty(const QString& Address, const QString& County, const QString& Name, bool IsCounty = true);
    // Raises the address and AppId texts; true for the login server.
    bool IsHomeServer(const QString& AppId, const QString& Address) const;
    // Address, or the login server's address when it is empty.
    QString GetServerAddress(const QString& Address) const;
    // Chooses home or other channel, direct or through the proxy, and makes it the current one.
    TServerTarget SelectChannel(const QString& AppId, const QString& Address);
    // Waits up to 5000 ms for the current channel to be free; false at once in proxy mode.
    bool WaitChannelIdle();

    // ---- Session
    QStringList CallServerLogin(const QString& UserName, const QString& PasswordDigest, const QString& AppId,
                                const QString& Address);
    // Signs in on ServerIP and fills SysInfo and SchoolInfo; they are assigned only when every
    // item of the answer parsed.
    void ServerLogin(const QString& UserName, const QString& PasswordDigest, int Port, const QString& ServerIP);
    int ServerLogout(const QString& AppId, const QString& Address);
    // The raw upgrade offer of the server chosen by AppId and Address (build, notes, date, size in
    // K, then the program's SHA-256, size and the offer's signature).
    QStringList CallGetUpgradeInfo(const QString& AppId, const QString& Address);
    // Build := item 0 as integer (-1 when not a number); Notes, Date, SizeK := items 1 to 3.
    void GetUpgradeInfo(const QString& AppId, int& Build, QString& Notes, QString& Date, QString& SizeK,
                        const QString& Address);
    // Remember-tokens on the login server (see RememberToken.h).
    QStringList CallServerLoginToken(const QString& UserName, const QString& Token, const QString& AppId,
                                     const QString& Address);
    QString CallIssueLoginToken(const QString& PreviousToken);
    bool CallRevokeLoginToken(const QString& Token);
    // The end of the run: signs out of the login server when signed in; failures are ignored.
    void DataModuleDestroy();

    // The function that calls serve while a scope lives, for calls whose parameters name none (a
    // query page's): the tickets for another county's server are signed for it.
    class TFunctionScope {
    public:
        TFunctionScope(TRemoteServerDataModule& Module, int Function);
        ~TFunctionScope();
        TFunctionScope(const TFunctionScope&) = delete;
        TFunctionScope& operator=(const TFunctionScope&) = delete;

    private:
        TRemoteServerDataModule& m_module;
        int m_previous;
    };

    // ---- Procedure calls. An empty Address means the login server; AppId selects the service.
    QByteArray OpenServerProc(const QString& ProcName, const QVariantList& Params, const QString& AppId,
                              const QString& Address);
    // Result gets the answer's strings; an answer without an array leaves it as it was.
    void ExecServerProc(const QString& ProcName, const QVariantList& Params, const QString& AppId,
                        const QString& Address, QStringList& Result);
    // The same for a declared procedure (protocol/), its whole array held to the declared count.
    QByteArray OpenServerProc(const protocol::Procedure& Proc, const QVariantList& Params, const QString& AppId,
                              const QString& Address);
    void ExecServerProc(const protocol::Procedure& Proc, const QVariantList& Params, const QString& AppId,
                        const QString& Address, QStringList& Result);
    // Sends the change log of DataSet to TableName. Nothing happens when there is none. Rows the
    // answer marks applied leave the log; each rejected row goes through ReconcileError, and when
    // changes remain the save ends with SilentAbort.
    void SaveClientData(const QString& TableName, TClientDataSet& DataSet, const QString& AppId, bool RefreshId,
                        const QString& Address);
    void SaveClientDataV(const QString& TableName, TClientDataSet& DataSet, const QString& AppId, bool RefreshId,
                         const QString& Address);
    // Two independent calls, as First then Second would make them, but with Second sent while
    // First's answer is on its way when they go to different servers: the two work at once. Second
    // is one call; it runs after First when it would need the channel First holds (the same
    // server, or a ticket from home first), and not at all when First fails before it was sent.
    // Second's failure is thrown once First has ended. Second may also be the client's own work
    // that makes no call: it is done while First's server works.
    void Overlap(const std::function<void()>& First, const std::function<void()>& Second);
    QByteArray OpenQueryPage(const QString& Address, const QString& Table, const QString& Where,
                             const QString& Columns, const QString& KeyField, const QString& AppId, int PageNo,
                             int Reserved, int PageSize);
    // Pages of PageSize records; PageSize below 1 raises before any call. RecordCount, when
    // given, receives the number of records the pages hold.
    int QueryPageCount(const QString& Table, const QString& Where, const QString& AppId, const QString& Address,
                       int PageSize, qint64* RecordCount = nullptr);
    QString GetSysConfig(const QString& Key, const QString& Default);
    QStringList GetSysConfigs(const QStringList& Keys);
    void SaveSysConfigs(const QStringList& Keys, const QStringList& Values);
    QByteArray OpenSchoolConfig(const QString& Key, const QString& Value2, const QString& Value3);
    TSchoolInfoResult OpenSchoolInfo(const QString& SchoolCode);
    void CheckMaxStudents(const QString& Value1, const QString& Value2, const QString& ClassCode, int Count,
                          int& MaxCount, QString& Message);
    void CheckRemoteSxm(const QString& SXM, const QString& AppId, const QString& XN, const QString& XQ,
                        const QString& Address);
    int GetSfzCount(const QString& StudentNo, const QString& IdNumber, QString& Text);
    TReconcileAction ReconcileError(TClientDataSet& DataSet, TUpdateKind Kind, int ErrorCode,
                                    const QString& Message);

    // ---- The local database (AdoDataModule), for the tools that copy records into it. Each save
    // posts a pending edit first and reconciles like SaveClientData.
    QByteArray OpenLocalProc(const QString& ProcName, const QVariantList& Params);
    void SaveLocalData(const QString& TableName, TClientDataSet& DataSet, bool RefreshId);
    void SaveLocalDataResolved(const QString& TableName, TClientDataSet& DataSet, bool RefreshId);

    // ---- Files, in chunks of FileChunkSize
    // 0 when every byte was sent; the server publishes the file only when it is complete.
    int UploadFile(const QString& SubDir, const QString& ServerFileName, const QString& LocalFile,
                   const QString& AppId, bool ShowProgress, bool CanOverride, const QString& Address);
    // 0 on success, 1 when the user stopped it (nothing is written). A failed chunk or a size
    // that differs from the announced total fails with "文件下载失败"; the local file is written
    // only when complete.
    int DownloadFile(const QString& SubDir, const QString& FileName, const QString& LocalFile,
                     const QString& AppId, bool ShowProgress, bool Overwrite, const QString& Address);
    bool DeleteServerFile(const QString& SubDir, const QString& FileName, const QString& AppId,
                          const QString& Address);
    // Chunk n (from 1) of an in-memory file; empty past the end.
    static QByteArray SliceChunk(const QByteArray& Stream, qint64 n);

    // The fixed text of a failure of the road; kind, class and address are kept. port: the one
    // the call used, named by the connection text.
    // server: the name of a server other than the record server (the upper exam server), which
    // the connection text names instead.
    static remoting::ChannelError TranslateChannelError(const remoting::ChannelError& error,
                                                        quint16 port = remoting::kDirectPort,
                                                        const QString& server = QString());
    // The name noted for another server's address; empty for one not noted.
    QString RemoteServerName(const QString& Address) const { return m_remoteCounties.value(Address).Name; }
    // The county whose record server the address is; empty for an upper server or one not noted.
    QString RemoteCountyName(const QString& Address) const
    {
        const TRemoteCounty county = m_remoteCounties.value(Address);
        return county.IsCounty ? county.Name : QString();
    }

private:
    class BusyScope;
    // Another county's server is signed in to first, with a fresh ticket of the home server for
    // Function (the function the call serves; 0 none), unless the session there from an earlier
    // ticket still serves (see kForeignSessionReuseMs); Reused tells which.
    TServerTarget DBTarget(const QString& AppId, const QString& Address, int Function = 0, bool* Reused = nullptr);
    // call(target) on the server DBTarget chooses; a reused session there that the server no
    // longer knows gets one fresh ticket and sign-in, and the call is sent once more.
    template <class F> auto DBCall(const QString& AppId, const QString& Address, int Function, F&& call)
        -> decltype(call(std::declval<const TServerTarget&>()));
    // Every session at other counties' servers is dropped: the home session they came from ended.
    void ForgetForeignSessions();
    qint64 SessionNow() const;
    TServerTarget FileTarget(const QString& AppId, const QString& Address);
    // Sends DataSet's change log through send and reconciles the answer.
    void SaveDelta(TClientDataSet& DataSet, const std::function<QByteArray(const QByteArray& delta)>& send);
    bool ConfirmCertificate(const QString& address, const QString& fingerprint);

    struct TRemoteCounty {
        QString Code;
        QString Name;
        bool IsCounty = false;
    };
    // The session at another county's server that the last ticket opened: it serves the calls of
    // the same function from the same home session for a while.
    struct TForeignSession {
        QString AppId;
        int Function = 0;
        quint64 HomeSession = 0;
        QString UserId;
        qint64 SignedInAt = 0; // SessionNow() before the ticket was asked for
    };
    std::unique_ptr<IServerGateway> m_gateway;
    QHash<QString, TRemoteCounty> m_remoteCounties; // by address
    QHash<QString, TForeignSession> m_foreignSessions; // by address (the channel keeps one session an address)
    quint64 m_homeSession = 0;                          // counts sign-ins and sign-outs at home
    TChannelConfig m_config;
    remoting::CertificatePins m_pins;
    IProgressSink* m_progress = nullptr;
    TServerTarget m_current;
    std::function<void()> m_meanwhile; // Overlap's second call, for the next call's wait
    bool m_overlapping = false;        // that call runs, inside another's wait
    bool m_useProxy = false;
    int m_busyDepth = 0;
    int m_scopeFunction = 0; // TFunctionScope
};

// The module of the run, created at start-up before the login.
extern TRemoteServerDataModule* RemoteServerDataModule;
