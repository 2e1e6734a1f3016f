/*
 * Turns typed method calls into remote requests and typed results. Every proxy method packs its
 * arguments by name and passes them to invoke, which sends the request over the shared channel and
 * checks the answer against the table in ServiceInterface.cpp. Only an answer of the declared
 * shape comes back, so the methods convert the result without testing its kind again. The proxies
 * keep no state but the channel reference, so the channel must outlive them.
 */
#include "platform/remoting/ServiceProxies.h"

#include "platform/remoting/ServiceInterface.h"

namespace remoting {

namespace {

// Sends one call and checks that the answer fits the operation's declaration.
Response invoke(Channel& channel, const char* service, const char* operation, ParamList params)
{
    // The parameters go out as the proxy lists them and are not compared with the declaration
    // here, so each list below has to keep the names, kinds and order of the table.
    Request request;
    request.service = QString::fromLatin1(service);
    request.operation = QString::fromLatin1(operation);
    request.params = std::move(params);
    // Looked up before the request is moved into the call, because its names may be gone
    // afterwards. The entry lives in the static table and stays valid. Any pair of names used by a
    // proxy must be in that table, as decl is used below without a null test.
    const OperationDecl* decl = findOperation(request.service, request.operation);
    Response response = channel.call(std::move(request));

    // Only builds the error; the checks below throw it. It names the operation and carries the
    // host of the channel, so a caller with several servers can tell which one answered badly.
    auto bad = [&](const QString& what) {
        return ChannelError(ChannelError::Kind::BadAnswer,
                            QStringLiteral("%1.%2: %3").arg(QLatin1String(service), QLatin1String(operation), what))
            .withAddress(channel.settings().host);
    };
    if (!valueMatches(response.result, decl->result))
        throw bad(QStringLiteral("result of the wrong kind"));
    // Each declared out parameter must be there with the right kind; additional ones in the answer
    // are ignored.
    for (const ParamDecl& d : decl->out) {
        const Value* v = findParam(response.outParams, QLatin1String(d.name));
        if (!v || !valueMatches(*v, d.kind))
            throw bad(QStringLiteral("out parameter %1 missing or of the wrong kind").arg(QLatin1String(d.name)));
    }
    return response;
}

const Value& out(const Response& response, const char* name)
{
    // Dereferenced without a test: call it only on a response that invoke returned, and only with
    // a name the operation declares as out parameter. The response must be kept while the
    // reference is in use.
    return *findParam(response.outParams, QLatin1String(name));
}

} // namespace

QStringList LoginService::ServerLogin(const QString& AAppId, const QString& AUSER_NM, const QString& AUSER_PASSWD,
                                      const QString& ACompute)
{
    // A refused answer shape raises ChannelError from invoke; otherwise the list is passed on as
    // it came, without a check of how many items it has.
    return invoke(m_channel, "LoginService", "ServerLogin",
                  {{"AAppId", AAppId}, {"AUSER_NM", AUSER_NM}, {"AUSER_PASSWD", AUSER_PASSWD}, {"ACompute", ACompute}})
        .result.toStringList();
}

QStringList LoginService::GetUpgradeInfo(const QString& AAppId)
{
    return invoke(m_channel, "LoginService", "GetUpgradeInfo", {{"AAppId", AAppId}}).result.toStringList();
}

QStringList LoginService::ServerLoginToken(const QString& AAppId, const QString& AUSER_NM, const QString& ALOGIN_TOKEN,
                                           const QString& ACompute)
{
    return invoke(m_channel, "LoginService", "ServerLoginToken",
                  {{"AAppId", AAppId}, {"AUSER_NM", AUSER_NM}, {"ALOGIN_TOKEN", ALOGIN_TOKEN}, {"ACompute", ACompute}})
        .result.toStringList();
}

QString LoginService::IssueLoginToken(const QString& APreviousToken)
{
    return invoke(m_channel, "LoginService", "IssueLoginToken", {{"APreviousToken", APreviousToken}}).result.toString();
}

bool LoginService::RevokeLoginToken(const QString& ALOGIN_TOKEN)
{
    // False is a regular answer of the server, not a failed call; failures arrive as exceptions.
    return invoke(m_channel, "LoginService", "RevokeLoginToken", {{"ALOGIN_TOKEN", ALOGIN_TOKEN}}).result.toBool();
}

QString LoginService::IssueDelegationTicket(const QString& ATargetCounty, qint32 AFunction)
{
    return invoke(m_channel, "LoginService", "IssueDelegationTicket",
                  {{"ATargetCounty", ATargetCounty}, {"AFunction", Value(AFunction)}})
        .result.toString();
}

QStringList LoginService::ServerLoginTicket(const QString& AAppId, const QString& ATicket, const QString& ACompute)
{
    return invoke(m_channel, "LoginService", "ServerLoginTicket",
                  {{"AAppId", AAppId}, {"ATicket", ATicket}, {"ACompute", ACompute}})
        .result.toStringList();
}

qint32 LoginService::ServerLogOut()
{
    // No parameter says which session ends, as the operation is declared without any.
    return invoke(m_channel, "LoginService", "ServerLogOut", {}).result.toInt32();
}

QByteArray DBService::OpenMidasProc(const QString& AProcName, const Value& AInParams)
{
    return invoke(m_channel, "DBService", "OpenMidasProc", {{"AProcName", AProcName}, {"AInParams", AInParams}})
        .result.toBinary();
}

std::optional<QStringList> DBService::ExecMidasProc(const QString& AProcName, const Value& AInParams)
{
    // Kept in a variable because the result is looked at twice, first for nil and then as an
    // array.
    const Response r =
        invoke(m_channel, "DBService", "ExecMidasProc", {{"AProcName", AProcName}, {"AInParams", AInParams}});
    // Nil passes invoke since the operation is declared OptionalStringArray. It stays distinct
    // from an empty array, which comes back as an empty list.
    if (r.result.isNil())
        return std::nullopt;
    return r.result.toStringList();
}

QByteArray DBService::SaveMidasData(const QString& AInTable, const QByteArray& AInDelta, bool AInRefreshId)
{
    // The delta travels as Binary and the result must be Binary; SaveMidasDataV is the variant
    // form of the same call.
    return invoke(m_channel, "DBService", "SaveMidasData",
                  {{"AInTable", AInTable}, {"AInDelta", AInDelta}, {"AInRefreshId", AInRefreshId}})
        .result.toBinary();
}

Value DBService::SaveMidasDataV(const QString& AInTable, const Value& AInDelta, bool AInRefreshId)
{
    // Declared as Variant, so invoke accepts a result of any kind, nil included; the caller has to
    // look at the kind before converting it.
    return invoke(m_channel, "DBService", "SaveMidasDataV",
                  {{"AInTable", AInTable}, {"AInDelta", AInDelta}, {"AInRefreshId", AInRefreshId}})
        .result;
}

qint32 FileService::DownloadChunk(const QString& ASubDir, const QString& AFileName, qint64 ASequence,
                                  qint64& AFileSize, QByteArray& AFileData)
{
    // If invoke throws, AFileSize and AFileData still hold what the caller had in them, as they
    // are written only after the answer has been checked.
    const Response r = invoke(m_channel, "FileService", "DownloadChunk",
                              {{"ASubDir", ASubDir}, {"AFileName", AFileName}, {"ASequence", ASequence}});
    // The answer may carry the size as Int32 or Int64, since valueMatches accepts both for an
    // Int64 parameter.
    AFileSize = out(r, "AFileSize").toInt64();
    AFileData = out(r, "AFileData").toBinary();
    // The code is handed on uninterpreted, so the caller must judge it before relying on the two
    // out values.
    return r.result.toInt32();
}

qint32 FileService::UploadChunk(const QString& ASubDir, const QString& AFileName, qint64 ASequence,
                                bool ACanOverride, const QByteArray& AFileData)
{
    // One call sends one chunk; splitting the file and counting ASequence are up to the caller, as
    // nothing is remembered between calls.
    return invoke(m_channel, "FileService", "UploadChunk",
                  {{"ASubDir", ASubDir},
                   {"AFileName", AFileName},
                   {"ASequence", ASequence},
                   {"ACanOverride", ACanOverride},
                   {"AFileData", AFileData}})
        .result.toInt32();
}

bool FileService::DelServerFile(const QString& ASubDir, const QString& AFileName)
{
    // False comes from the server's answer; a transport failure or an answer of another kind
    // raises ChannelError instead.
    return invoke(m_channel, "FileService", "DelServerFile", {{"ASubDir", ASubDir}, {"AFileName", AFileName}})
        .result.toBool();
}

} // namespace remoting
