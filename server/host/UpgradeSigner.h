#pragma once
// The signed upgrade offer. The server keeps an Ed25519 key pair in its data folder (created on
// first start, the secret half readable by the owner only) and signs every GetUpgradeInfo answer:
//   0 build, 1 notes, 2 date, 3 size in K (from "upgrade.json"), 4 SHA-256 (hex) and 5 size in
//   bytes of the upgrade program "Docs/VoDezedOre", 6 and 7 the same of the new client program
//   "Docs/teqa-client" that the upgrade program installs (both empty when the file is missing),
//   8 the signature (hex) over UpgradeSignedText(appId, items 0..7).
// Clients carry the public half as a setting and refuse an offer whose signature fails.
#include "platform/remoting/ServiceInterface.h"
#include "server/host/SigningKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace server {

class FileArea;

inline constexpr const char* kUpgradeProgram = "VoDezedOre";
inline constexpr const char* kUpgradeProgramFolder = "Docs";
inline constexpr const char* kClientPackage = "teqa-client";

// The bytes that are signed (shared with the client that checks them).
using remoting::UpgradeSignedText;

class UpgradeSigner {
public:
    // Loads the key of the folder, creating it when missing. AppError when it cannot.
    explicit UpgradeSigner(const QString& dataDir);
    QString publicKeyHex() const;
    // The nine items above.
    QStringList signedInfo(const FileArea& files, const QString& appId) const;
    QByteArray sign(const QByteArray& message) const;

private:
    SigningKey m_key;
};

// The demo county's upgrade: a manifest offering build kDemoUpgradeBuild to the client of
// application id "2" (its size from the programs already in the upgrade folder), so that a demo
// client given this server's key meets the upgrade dialog; its notes name the county the server
// serves. A manifest already there is kept.
inline constexpr const char* kDemoUpgradeBuild = "10";
void WriteDemoUpgrade(const QString& filesRoot, const QString& countyName);

} // namespace server
