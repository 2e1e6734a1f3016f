#pragma once
// The contract of the service library "VorendSvrLibrary": the operations the client calls, with
// their parameters in declared order and their kinds. Only these are served; every other
// operation is answered with "unknown operation".
#include "platform/remoting/RemoteValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace remoting {

inline constexpr const char* kLibraryName = "VorendSvrLibrary";

// Exception classes that the remoting layer itself puts into error answers.
namespace errorclass {
inline constexpr const char* SessionNotFound = "SessionNotFound";
inline constexpr const char* UnknownOperation = "UnknownOperation";
inline constexpr const char* InvalidParameters = "InvalidParameters";
inline constexpr const char* MalformedMessage = "MalformedMessage";
inline constexpr const char* MessageTooLarge = "MessageTooLarge";
inline constexpr const char* ServerError = "ServerError";  // AppError of a handler without a class of its own
inline constexpr const char* InternalError = "InternalError";  // any other failure of a handler
} // namespace errorclass

// Messages of the error answers above.
namespace errortext {
inline constexpr const char* UnknownOperation = "unknown operation";
inline constexpr const char* SessionNotFound = "session not found";
inline constexpr const char* MalformedMessage = "malformed message";
inline constexpr const char* MessageTooLarge = "message too large";
inline constexpr const char* InternalError = "internal server error";
} // namespace errortext

enum class ParamKind {
    Variant,       // any value
    Bool, Int32, Int64, Double, String, DateTime, Binary,
    StringArray,
    OptionalStringArray,  // a string array or nil (ExecMidasProc may answer without one)
    VariantArray,
};

struct ParamDecl {
    const char* name;
    ParamKind kind;
};

struct OperationDecl {
    const char* service;
    const char* operation;
    std::vector<ParamDecl> in;
    ParamKind result;
    std::vector<ParamDecl> out;
};

// The served operations (LoginService: ServerLogin, GetUpgradeInfo, ServerLogOut, ServerLoginToken,
// IssueLoginToken, RevokeLoginToken, IssueDelegationTicket, ServerLoginTicket; DBService:
// OpenMidasProc, ExecMidasProc, SaveMidasData, SaveMidasDataV; FileService: DownloadChunk,
// UploadChunk, DelServerFile).
const std::vector<OperationDecl>& servedOperations();
const OperationDecl* findOperation(const QString& service, const QString& operation);

bool valueMatches(const Value& value, ParamKind kind);

// The bytes of an upgrade offer that the server signs and the client checks: a tag, the
// application id and items 0..7 of the offer, every part preceded by its length, so that no two
// offers share a text.
QByteArray UpgradeSignedText(const QString& appId, const QStringList& items);

} // namespace remoting
