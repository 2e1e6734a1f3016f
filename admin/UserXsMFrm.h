#pragma once
// TUserXsManForm: the web accounts of one class, its students' or their parents' as the hub's link
// says: made in bulk by the creation dialog, one changed, one or all deleted.
#include "admin/UserData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

namespace protocol {
struct Procedure;
}

class TUserXsManForm : public TManBase3Form {
    Q_OBJECT
public:
    TUserXsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsUserXS;
    TClientDataSet cdsXS; // the class's students offered for accounts
    TUserData UserData;

    QAction* actInit = nullptr;
    QAction* actModif = nullptr;
    QAction* actAllDelete = nullptr;
    QAction* actReturn = nullptr;

    // The students' or the parents' accounts, as the hub's link said.
    QString CaptionFor() const override { return NodeCaption + QStringLiteral("- ") + UserData.Caption; }
    void CloseForHandOver() override;
    void GridDblClick() override;
    void actInitExecute();
    void actModifExecute();
    void actDeleteExecute() override;
    void actAllDeleteExecute();

protected:
    void LoadNode() override;

private:
    const protocol::Procedure& Proc() const;
    // The account procedure's values after the school: key, class, student, old and new login
    // name, full name, digest, plain password (never sent), enabled flag, the stamps.
    QVariantList Values(const QString& AUserId, const QString& AOldName, const QString& AName, const QString& ADigest,
                        const QString& ASFUSE) const;
};
