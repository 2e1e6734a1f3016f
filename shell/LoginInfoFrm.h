#pragma once
// "用户个人信息和当前学期权限": the signed-in user's account, groups and rights of the current term,
// read-only, one tab per "login_info" operation.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <memory>

class QLineEdit;
class QTabWidget;
class TDBGridEh;
class TDataSource;

class TLoginInfoForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TLoginInfoForm(QWidget* parent = nullptr);
    ~TLoginInfoForm() override;

    QTabWidget* pgcConfig = nullptr;
    TClientDataSet Data[5];
    QList<QLineEdit*> InfoEdits; // page 0, in the order of the account's fields
    TDBGridEh* Grids[5] = {};

    // Fetches the page's data again ("login_info" op = page + 1).
    void pgcConfigChange();
    // "login_info" with Op into Packet.
    static QByteArray OpenLoginInfo(int Op);
    // Hides the tabs a user kind does not use.
    void HideTabsForUserType(const QString& UserType);

private:
    std::unique_ptr<TDataSource> m_sources[5];
};

int ShowLoginInfo();
