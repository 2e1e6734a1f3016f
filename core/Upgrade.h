#pragma once
// The upgrade check without its window: reading and verifying the server's signed offer, and
// putting a verified upgrade program in place.
//
// The server signs every offer with its Ed25519 key and prints the public half at start
// ("upgrade-key: <hex>"). The client takes it from its setting "UpgradePublicKey" (section
// Common); with the setting empty, or a signature or program digest that does not match, no
// upgrade is offered or started.
#include <QString>
#include <QStringList>

class TRemoteServerDataModule;

// The upgrade program in the program folder, and the newer copy a previous upgrade may leave.
inline constexpr const char* kUpgradeProgramName = "VoDezedOre";
inline constexpr const char* kUpgradeProgramName2 = "VoDezedOre2";

struct TUpgradeOffer {
    int Build = -1; // -1 when item 0 is not a number
    QString Notes, Date, SizeK;
    QString ProgramSha256; // hex
    qint64 ProgramSize = -1;
    bool Verified = false; // the signature matched the configured key
};

// Item layout of the server's answer (see the server's upgrade signer) and its signed text.
QByteArray UpgradeSignedText(const QString& AppId, const QStringList& Items);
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

// Puts the upgrade program in place in Folder (with a trailing separator) and returns its path:
// a leftover newer copy replaces the program when it matches the offer; a program that does not
// match is deleted and downloaded again (signing in with UserName and Digest on Address first).
// The file becomes executable only once it matches. AppError when no matching program results.
QString PrepareUpgradeProgram(TRemoteServerDataModule& Module, const TUpgradeOffer& Offer, const QString& Folder,
                              const QString& UserName, const QString& Digest, int Port, const QString& Address);
