#pragma once
// The upgrade dialog of the sign-in: offers the server's newer client build (upgrade now, later,
// or quit). Upgrading puts the checked upgrade program in place, hands it a one-time token on its
// standard input and ends the client; the upgrade program replaces the client and starts it again.
#include "core/Upgrade.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TUpGradeForm : public QDialog {
    Q_OBJECT
public:
    explicit TUpGradeForm(QWidget* parent = nullptr);

    QLabel* lblSize = nullptr;
    QLabel* lblDate = nullptr;
    QPlainTextEdit* memoBZ = nullptr;
    QPushButton* bbtnOk = nullptr;    // "立即升级"
    QPushButton* bbtnLater = nullptr; // "下次再升级"
    QPushButton* bbtnExit = nullptr;  // "退出程序"

    // Stores the arguments, asks the server chosen by Address for its offer and fills the dialog.
    // True when the dialog is to be shown: a correctly signed offer of a positive build other
    // than LocalBuild. A failing server call propagates.
    bool PrepareUpgrade(const QString& UserName, const QString& Digest, int Port, const QString& LocalBuild,
                        const QString& Address);
    // "立即升级": sign in, put the upgrade program in place, start it, end the client. A failure is
    // shown and the dialog stays open.
    void bbtnOkClick();
    // "退出程序": ends the client.
    void bbtnExitClick();

    const TUpgradeOffer& Offer() const { return m_offer; }

    // ---- Seams (tests replace them)
    // Signs in on the offer's server before the download; set by CheckUpgrade.
    std::function<void()> SignIn;
    std::function<void(const QString& Program, const QStringList& Arguments, const QByteArray& Input)> StartProgram =
        StartUpgradeProgram;
    std::function<void()> Exit;
    QString ProgramFolder;  // where the upgrade program lies (the program folder)
    QString ClientProgram;  // the client that the upgrade replaces (this program)

protected:
    void reject() override {} // no close box, no Escape: one of the three buttons decides

private:
    QString m_userName, m_digest, m_localBuild, m_address;
    int m_port = 0;
    TUpgradeOffer m_offer;
};

// The upgrade check of the sign-in (step 6): shows the dialog when the server offers another
// build. Token is the saved remember-token when the sign-in uses one (Digest is then empty).
void CheckUpgrade(const QString& UserName, const QString& Digest, const QString& Token, int Port,
                  const QString& LocalBuild, const QString& Address);
