/*
 * Holds the fixed table of remote operations and the checks built on it. findOperation looks up a
 * declaration by service and operation name, and valueMatches tests one value against a declared
 * kind, so both ends can hold a message against the same table. UpgradeSignedText stands apart
 * from the table: it lays out an upgrade offer as one unambiguous byte string for signing and
 * checking.
 */
#include "platform/remoting/ServiceInterface.h"

namespace remoting {

const std::vector<OperationDecl>& servedOperations()
{
    using K = ParamKind;
    // Built once, on the first call, and unchanged afterwards, so the pointers that findOperation
    // hands out stay valid and threads may read it together.
    static const std::vector<OperationDecl> ops = {
        {"LoginService", "ServerLogin",
         {{"AAppId", K::String}, {"AUSER_NM", K::String}, {"AUSER_PASSWD", K::String}, {"ACompute", K::String}},
         K::StringArray, {}},
        {"LoginService", "GetUpgradeInfo", {{"AAppId", K::String}}, K::StringArray, {}},
        {"LoginService", "ServerLogOut", {}, K::Int32, {}},
        // Saved logins: sign in with a remember-token, ask for one, revoke one.
        {"LoginService", "ServerLoginToken",
         {{"AAppId", K::String}, {"AUSER_NM", K::String}, {"ALOGIN_TOKEN", K::String}, {"ACompute", K::String}},
         K::StringArray, {}},
        {"LoginService", "IssueLoginToken", {{"APreviousToken", K::String}}, K::String, {}},
        {"LoginService", "RevokeLoginToken", {{"ALOGIN_TOKEN", K::String}}, K::Bool, {}},
        // Another county's server: the home server signs a ticket, the other server takes it in
        // place of an account there.
        {"LoginService", "IssueDelegationTicket", {{"ATargetCounty", K::String}, {"AFunction", K::Int32}}, K::String, {}},
        {"LoginService", "ServerLoginTicket",
         {{"AAppId", K::String}, {"ATicket", K::String}, {"ACompute", K::String}}, K::StringArray, {}},
        {"DBService", "OpenMidasProc", {{"AProcName", K::String}, {"AInParams", K::Variant}}, K::Binary, {}},
        {"DBService", "ExecMidasProc", {{"AProcName", K::String}, {"AInParams", K::Variant}},
         K::OptionalStringArray, {}},
        {"DBService", "SaveMidasData",
         {{"AInTable", K::String}, {"AInDelta", K::Binary}, {"AInRefreshId", K::Bool}}, K::Binary, {}},
        {"DBService", "SaveMidasDataV",
         {{"AInTable", K::String}, {"AInDelta", K::Variant}, {"AInRefreshId", K::Bool}}, K::Variant, {}},
        {"FileService", "DownloadChunk",
         {{"ASubDir", K::String}, {"AFileName", K::String}, {"ASequence", K::Int64}},
         K::Int32, {{"AFileSize", K::Int64}, {"AFileData", K::Binary}}},
        {"FileService", "UploadChunk",
         {{"ASubDir", K::String}, {"AFileName", K::String}, {"ASequence", K::Int64}, {"ACanOverride", K::Bool},
          {"AFileData", K::Binary}},
         K::Int32, {}},
        {"FileService", "DelServerFile", {{"ASubDir", K::String}, {"AFileName", K::String}}, K::Bool, {}},
    };
    return ops;
}

const OperationDecl* findOperation(const QString& service, const QString& operation)
{
    // Both names must match exactly, case included; an unknown pair gives nullptr, which the
    // caller has to expect.
    for (const OperationDecl& d : servedOperations())
        if (service == QLatin1String(d.service) && operation == QLatin1String(d.operation))
            return &d;
    return nullptr;
}

bool valueMatches(const Value& value, ParamKind kind)
{
    switch (kind) {
    case ParamKind::Variant: return true;
    case ParamKind::Bool: return value.kind() == ValueKind::Bool;
    case ParamKind::Int32: return value.kind() == ValueKind::Int32;
    // An Int32 fits wherever an Int64 is declared, but not the other way round, since an Int64 may
    // not fit into 32 bits.
    case ParamKind::Int64: return value.kind() == ValueKind::Int64 || value.kind() == ValueKind::Int32;
    case ParamKind::Double: return value.kind() == ValueKind::Double;
    case ParamKind::String: return value.kind() == ValueKind::String;
    case ParamKind::DateTime: return value.kind() == ValueKind::DateTime;
    case ParamKind::Binary: return value.kind() == ValueKind::Binary;
    case ParamKind::StringArray: return value.isStringArray();
    // Nil passes here only; a plain StringArray must be present, even if empty.
    case ParamKind::OptionalStringArray: return value.isNil() || value.isStringArray();
    case ParamKind::VariantArray: return value.isArray();
    }
    return false;
}

QByteArray UpgradeSignedText(const QString& appId, const QStringList& items)
{
    QByteArray text("teqa-upgrade-1");
    QStringList parts{appId};
    // Items from index 8 on are left out of the text, so a signature over it says nothing about
    // them.
    parts += items.mid(0, 8);
    // Always nine parts, the application id and eight items: an offer of three items gets five
    // empty parts, so a missing item counts as an empty one.
    while (parts.size() < 9)
        parts.append(QString());
    for (const QString& part : parts) {
        const QByteArray utf8 = part.toUtf8();
        // The length counts UTF-8 bytes, not characters. Application id "A" with the single item
        // "1.0" gives the tag, then "1:A", "3:1.0" and seven times "0:", each after a line feed.
        text += '\n' + QByteArray::number(utf8.size()) + ':' + utf8;
    }
    return text;
}

} // namespace remoting
