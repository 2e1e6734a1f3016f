#pragma once
// The graduation pages over the demo county's server in-process, with the progress windows and
// every modal dialog handed to the test's drive.
#include "shell/tests/driven_fixture.h"

#include "graduation/GraduationPages.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"

#include <QTest>

namespace managetest {

inline const QString kGraduationPages =
    QStringLiteral("TBySelectForm,TByXCManForm,TBYGZManForm,TByJYManForm,TByBFManForm,TByQXManForm");

inline const QString kAdmissionPages = QStringLiteral("TZsSelectForm,TZsLQManForm,TZsFBManForm,TZsRKManForm");
inline const QString kReviewPages = QStringLiteral("TZsShSelectForm,TZsShBysManForm,TZsShBys2ManForm,TZsShLqManForm");

class GraduationTest : public DrivenPagesTest {
protected:
    void RegisterAreaPages() override { registerGraduationPages(Pages()); }
    void OpenGraduation() { OpenFunction(kGraduationPages.split(u','), QStringLiteral("毕业信息登记"), 35); }
    void OpenAdmission() { OpenFunction(kAdmissionPages.split(u','), QStringLiteral("网上招生"), 37); }
    void OpenReview() { OpenFunction(kReviewPages.split(u','), QStringLiteral("网上招生审批"), 38); }

    // A click on the button of the current row's cell of the field, as a user clicks it.
    static void ClickCellButton(TDBGridEh* grid, const char* field)
    {
        const QModelIndex cell = grid->model()->index(grid->DataSet()->RecNo() - 1, grid->Model()->ColumnOfField(QLatin1String(field)));
        ASSERT_TRUE(cell.isValid()) << field;
        static_cast<QAbstractItemView*>(grid)->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, TDBGridEh::CellButtonRect(grid->visualRect(cell)).center());
    }
};

} // namespace managetest
