// The register's photo menu: capturing and deleting the current student's photo, and the class
// tools that import, export and show a class's photos.
#include "roll/XsJbxxMFrm.h"

#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "roll/PhotoStore.h"
#include "roll/XsJbxxPicInFrm.h"
#include "roll/XsJbxxPicOutFrm.h"
#include "roll/XsJbxxPicViewFrm.h"
#include "exchange/XsJbxxScanFrm.h"
#include "shell/ControlFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>

namespace {

} // namespace

void TXsJbxxManForm::BuildPhotoMenu()
{
    // Each action hangs in the menu and on the page itself, and both the tool tip and the status
    // tip start out as the same hint. The handler is captured by value because the parameter is
    // gone by the time the action fires.
    auto item = [this](QAction*& action, const char* name, const char* caption, const char* hint,
                       void (TXsJbxxManForm::*handler)()) {
        action = new QAction(U(caption), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(U(hint));
        action->setStatusTip(U(hint));
        ppmZP->addAction(action);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); });
    };
    item(actScan, "actScan", "照片录入", "从文件中读取照片并录入", &TXsJbxxManForm::actScanExecute);
    item(actDelZP, "actDelZP", "照片删除", "删除当前学生照片", &TXsJbxxManForm::actDelZPExecute);
    ppmZP->addSeparator();
    item(actPicIn, "actPicIn", "批量导入照片", "本地照片文件批量导入数据库", &TXsJbxxManForm::actPicInExecute);
    // Replaces the status tip that item() has just set; the tool tip keeps the general hint.
    actPicIn->setStatusTip(U("导入采用[沃仑照片拍摄软件]拍摄的照片"));
    item(actPicOut, "actPicOut", "按班导出照片", "按班导出照片", &TXsJbxxManForm::actPicOutExecute);
    item(actPicView, "actPicView", "全班照片浏览", "查看全班照片", &TXsJbxxManForm::actPicViewExecute);
}

void TXsJbxxManForm::actScanExecute()
{
    const QString name = cdsXsJBXX.FieldByName(QStringLiteral("XM"))->AsString();
    if (ShowXsJbxxScanForm(U("学生照片录入(%1)").arg(name)) != QDialog::Accepted)
        return;
    QFile file(TXsJbxxScanForm::ResultJpgFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray picture = file.readAll();
    if (!chkShowPhoto->isChecked())
        chkShowPhoto->setChecked(true);
    // StorePhoto below writes into cdsXsZP, so the set is loaded here if ticking the box has not
    // left it open.
    if (!cdsXsZP.Active())
        actShowPhotoExecute();
    StorePhoto(cdsXsZP, CurNode.Level3Code, CurNode.GradeCode, picture);
}

void TXsJbxxManForm::actDelZPExecute()
{
    const QString text = U("确实要删除学生%1的照片吗？删除后不可恢复。").arg(cdsXsJBXX.FieldByName(QStringLiteral("XM"))->AsString());
    if (UiSeams::MessageDlg(text, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Operation 22 is sent with the student's and the class's code and no further values. Closing
    // the set afterwards drops the local copy of the picture, and actScanExecute then finds it
    // inactive and loads it again.
    OpenJbxx(22, CurNode.Level3Code, QString(), QString(), QString(), CurNode.Level2Code);
    cdsXsZP.Close();
}

void TXsJbxxManForm::actPicInExecute()
{
    // The page's own rights caches are passed by address, not copied. The current student may be
    // among the imported ones, so his photo is shown afresh afterwards.
    ShowXsJbxxPicInForm(CurNode.Level1Code, CurNode.Level1Name, &GradeRights, &PhotoRights);
    actShowPhotoExecute();
}

void TXsJbxxManForm::actPicOutExecute() { ShowXsJbxxPicOutForm(CurNode.Level1Code, CurNode.Level1Name, CurNode.Level2Name); }

void TXsJbxxManForm::actPicViewExecute()
{
    ShowXsJbxxPicViewForm(CurNode.Level1Code, CurNode.Level1Name, CurNode.Level2Code, CurNode.Level2Name);
}
