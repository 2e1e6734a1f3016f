#pragma once
// The two forms of a move between counties against two county servers, 470102 on 127.0.0.1 and
// 470103 on 127.0.0.2 on one port, signed in as a user of either: the pick lists, the search and
// class dialogs and the migration dialog answered as a user answers them.
#include "statuschange/tests/statuschange_fixture.h"

#include "shell/tests/counties_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/Store.h"
#include "shell/SelectOneFrm.h"
#include "exchange/MoveStuFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdZcSnMFrm.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "statuschange/YdZrDlgFrm.h"
#include "statuschange/YdZrSnMFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

namespace yctest {

inline const QString kHomeCounty = QString::fromLatin1(server::demo::kCounty);
inline const QString kOtherCounty = QString::fromLatin1(server::demo::kNeighbourCounty);
inline const QString kOtherSchool = QString::fromLatin1(server::demo::kNeighbourSchool1);

// A second grader of the home county's first school, free of status changes, with his class.
struct TMover {
    QString Xh, Xm, Sfz, Bjbh, Bjmc;
};

inline TMover FreeMover(server::Store& home, int skip)
{
    const auto rows = home.Rows(QStringLiteral("SELECT XH, XM, SFZ, BJBH, BJMC FROM XS_JBXX s WHERE XXDM = ? AND NJM = '12' AND XSZT = '01' "
                                               "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH LIMIT 1 OFFSET ?"),
                                {QString::fromLatin1(server::demo::kSchool1), skip});
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString(), rows[0][4].toString()};
}

// A move of the first and second grades needs no level above the schools, so that the other
// school's agreement completes it.
inline void NoUpperLevels(server::Store& db)
{
    db.Exec(QStringLiteral("UPDATE SYS_YD_SP_ZX SET SFZXXX = '否', SFJYJ = '否', SFDSJYJ = '否' WHERE ZXLXM IN ('72', '42') AND NJM IN ('11', '12')"));
}

class ProvinceTest : public managetest::OverTls<StatusChangeTest> {
protected:
    QStringList dialogs;
    QString pickKey, sfz;
    bool refuseClass = false; // the class dialog left with 取消

    void SetUp() override
    {
        OverTls::SetUp();
        UiSeams::SetModalHook([this](QDialog& d) {
            dialogs << QString::fromLatin1(d.metaObject()->className());
            if (auto* pick = qobject_cast<TSelectOneForm*>(&d)) {
                TClientDataSet* ds = pick->dsResult.DataSet();
                for (const char* key : {"SXM", "XXDM", "BJBH"})
                    if (ds->FindField(QLatin1String(key)) && ds->Locate(QLatin1String(key), pickKey))
                        return int(QDialog::Accepted);
                return int(QDialog::Rejected);
            }
            if (auto* classes = qobject_cast<TYdZrDialog2Form*>(&d)) {
                if (refuseClass)
                    return int(QDialog::Rejected);
                classes->cobBJ->setCurrentIndex(0);
                return int(QDialog::Accepted);
            }
            if (auto* search = qobject_cast<TYdZrDialogForm*>(&d)) {
                // The student found by his main number at the first school of the home county.
                search->CountyCode = kHomeCounty;
                MBDataModule->RemoteBureauAddress(kHomeCounty, search->ServerAddress);
                search->SchoolCode = QString::fromLatin1(server::demo::kSchool1);
                search->cedtSFZ->setText(sfz);
                search->actSearchExecute();
                return int(QDialog::Accepted);
            }
            if (auto* move = qobject_cast<TMoveStuForm*>(&d)) {
                // Runs as on its first showing; then the user closes it with its button.
                move->Started = true;
                move->RunMigration();
                move->actOkExecute();
                return move->result();
            }
            return int(QDialog::Rejected);
        });
    }

    // Closes the open function and opens the one of that node, as the navigator does when another
    // is chosen (the tickets for the other county name it).
    void OpenFresh(const QStringList& classes, const QString& caption, int nodeId)
    {
        if (panel->PageCount() > 0) {
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
            QCoreApplication::processEvents();
            panel->ClearPages();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        opened = classes;
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.ParentId = 2;
        node.NodeCaption = caption;
        node.NaviLevel1 = 101;
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
    }
    template <class T>
    T* OpenKind(int page)
    {
        OpenFresh(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(page);
        return Page<T>(page);
    }

    // 转往省内 at the home county's first school with a new registration of the student, nothing
    // chosen yet.
    TYdZcSnManForm* NewOut(const TMover& st)
    {
        SignInAt(false, server::demo::kSchool1Admin);
        auto* out = OpenKind<TYdZcSnManForm>(6);
        TNaviNode node = managetest::StudentNode(st.Xh, st.Xm, st.Bjbh);
        node.GradeCode = QStringLiteral("12");
        node.Level2Name = st.Bjmc;
        ChooseNode(node);
        EXPECT_TRUE(out->actInsert->isEnabled());
        out->actInsert->trigger();
        return out;
    }

    // The same registration to the other county's first school, ready to save.
    TYdZcSnManForm* OpenOut(const TMover& st)
    {
        auto* out = NewOut(st);
        pickKey = kOtherCounty;
        out->actSelSXExecute();
        pickKey = kOtherSchool;
        out->actSelXXExecute();
        out->List(TYdXqnBaseManForm::pgMain).FieldByName(QStringLiteral("ZXYY"))->SetAsString(QStringLiteral("随父母搬迁"));
        return out;
    }

    // 省内转入 at the other county's first school, signed in there as its administrator.
    TYdZrSnManForm* OpenIn()
    {
        SignInAt(true, server::demo::kSchool1Admin);
        auto* in = OpenKind<TYdZrSnManForm>(10);
        TNaviNode school = managetest::SchoolNode();
        school.Level0Code = kOtherCounty;
        school.Level1Code = kOtherSchool;
        school.Level1Name = QString::fromUtf8(server::demo::kNeighbourSchool1Name);
        ChooseNode(school);
        return in;
    }

    static QString Move(server::Store& county, const QString& xh, const char* column)
    {
        return county
            .Scalar(QStringLiteral("SELECT %1 FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM IN ('72', '42') ORDER BY ID DESC").arg(QLatin1String(column)),
                    {xh})
            .toString();
    }
};

} // namespace yctest
