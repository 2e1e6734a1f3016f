#pragma once
// The upgrade check without its window: reading and verifying the server's signed offer, and
// putting a verified upgrade program in place.
//
// The server signs every offer with its Ed25519 key and prints the public half at start
// ("upgrade-key: <hex>"). The client takes it from its setting "UpgradePublicKey" (section
// Common); with the setting empty, or a signature or program digest that does not match, no
// upgrade is offered or started.
#include "platform/remoting/ServiceInterface.h"

#include <QString>
#include <QStringList>

class TRemoteServerDataModule;

#include <functional>

// The upgrade program in the program folder, and the newer copy a previous upgrade may leave.
inline constexpr const char* kUpgradeProgramName = "VoDezedOre";
inline constexpr const char* kUpgradeProgramName2 = "VoDezedOre2";
// The new client program that the upgrade program fetches from the server's "Docs".
inline constexpr const char* kClientPackageName = "teqa-client";

struct TUpgradeOffer {
    int Build = -1; // -1 when item 0 is not a number
    QString Notes, Date, SizeK;
    QString ProgramSha256; // hex
    qint64 ProgramSize = -1;
    QString PackageSha256; // hex, of the new client program
    qint64 PackageSize = -1;
    bool Verified = false; // the signature matched the configured key
};

// Item layout of the server's answer (see the server's upgrade signer): 0 build, 1 notes, 2 date,
// 3 size in K, 4-5 SHA-256 and size of the upgrade program, 6-7 those of the new client program,
// 8 the signature over UpgradeSignedText of items 0-7.
using remoting::UpgradeSignedText;
// Reads the answer; Verified only when PublicKeyHex is a key and the signature over the items is
// valid.
TUpgradeOffer ReadUpgradeOffer(const QStringList& Items, const QString& AppId, const QString& PublicKeyHex);
// The setting "UpgradePublicKey" of the session's application id (empty when not set).
QString UpgradePublicKey();

// The local build of a version text: after the second "." (the first when there is one, the whole
// text when there is none; "0" when empty). "3.0.9" gives "9".
QString LocalBuildOf(const QString& VersionText);
// True when the dialog is to be shown: a verified offer of a positive build whose text differs
// from LocalBuild.
bool UpgradeWanted(const TUpgradeOffer& Offer, const QString& LocalBuild);
// "升级包大小" text: SizeK/1000 " M字节" from 1000 on, else SizeK " K字节". Empty when not a number.
QString UpgradeSizeText(const QString& SizeK);

// True when the file's size and SHA-256 are the offer's.
bool ProgramMatchesOffer(const QString& File, const TUpgradeOffer& Offer);

// True when the file's size and SHA-256 (hex) are the given ones.
bool FileMatches(const QString& File, const QString& Sha256, qint64 Size);

// Puts the upgrade program in place in Folder (with a trailing separator) and returns its path:
// a leftover newer copy replaces the program when it matches the offer; a program that does not
// match is deleted and downloaded again from Address (the caller has signed in there). The file
// becomes executable only once it matches. AppError when no matching program results.
QString PrepareUpgradeProgram(TRemoteServerDataModule& Module, const TUpgradeOffer& Offer, const QString& Folder,
                              const QString& Address);

// ---- Handing over to the upgrade program
// Its command line is the five texts below without the password digest; the one-time token and
// what it is to install come on its standard input as "key=value" lines, never on the command line.
struct TUpgradeHandOver {
    QString Address, AppId, LocalBuild, UserName;
    int Port = 0;
    QString Token;         // one-time: the upgrade program revokes it as soon as it signed in
    qint64 ClientPid = 0;  // the client it waits for
    QString ClientProgram; // the file it replaces and starts again
    QString PackageSha256;
    qint64 PackageSize = -1;
};
QStringList UpgradeArguments(const TUpgradeHandOver& HandOver);
QByteArray UpgradeInput(const TUpgradeHandOver& HandOver);
// Reads both back; AppError when a part is missing or malformed.
TUpgradeHandOver ReadUpgradeHandOver(const QStringList& Arguments, const QByteArray& Input);

// Starts Program with Arguments in a session of its own, writes Input to its standard input and
// returns without waiting; the program outlives the caller. AppError when it cannot be started.
void StartUpgradeProgram(const QString& Program, const QStringList& Arguments, const QByteArray& Input);

// The upgrade program's work once the client has ended: signs in with the token (revoking it at
// once), downloads the new client program next to the old one, checks its size and SHA-256, makes
// it executable and renames it over the old one, then signs out. AppError on any failure; the
// client program is then left as it was.
void InstallClientUpgrade(TRemoteServerDataModule& Module, const TUpgradeHandOver& HandOver);
