#pragma once
// The school registration (function 910000) opened as its users open it, against the demo
// county's server in-process: the selector page, a step clicked, the index's school and grade
// nodes handed to the step.
#include "shell/tests/manage_fixture.h"

#include "core/forms/ProgressFrm.h"
#include "exam/ExamPages.h"
#include "exam/HKBMSelectFrm.h"
#include "shell/LinkSelectFrm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace examtest {

using namespace managetest;

inline const QString kFirst = QString::fromLatin1(server::demo::kSchool3);
inline const QString kFirstName = QString::fromUtf8(server::demo::kSchool3Name);
inline const QString kExempt = QString::fromLatin1(server::demo::kSchool7);
inline const QString kExemptName = QString::fromUtf8(server::demo::kSchool7Name);

class ExamPages : public ManageTest {
protected:
    std::function<int(QDialog&)> drive; // the next modal dialogs
    QStringList dialogs;                // their titles

    void SetUp() override
    {
        ManageTest::SetUp();
        registerExamPages(Pages());
        CreateProgressForms();
        UiSeams::SetModalHook([this](QDialog& d) {
            dialogs << d.windowTitle();
            // The server's reason of a row it refused.
            if (auto* refused = dynamic_cast<TShowUpdateErrorForm*>(&d))
                dialogs.last() = refused->MemoErrorInfo->toPlainText().simplified();
            d.show();
            const int answer = drive ? drive(d) : int(QDialog::Rejected);
            d.hide();
            return answer;
        });
        SignIn(server::demo::kSchool3Admin);
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    // The function opened on its selector and a step's link clicked.
    template <class T>
    T* OpenStep(const char* link, int page)
    {
        OpenFunction({QStringLiteral("THKBMSelectForm"), QStringLiteral("THKXSDRManForm"), QStringLiteral("THKKJBGManForm"),
                      QStringLiteral("THKKmXzManForm"), QStringLiteral("THKBmHdManForm"), QStringLiteral("THKSjYdManForm"),
                      QStringLiteral("THKHDSBManForm")},
                     QStringLiteral("会考报名(学校)"), 910000);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    static TNaviNode School(const QString& xxdm = kFirst, const QString& name = kFirstName)
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = xxdm;
        n.Level1Name = name;
        return n;
    }
    static TNaviNode Grade(const QString& njm, const QString& xxdm = kFirst, const QString& name = kFirstName)
    {
        TNaviNode n = School(xxdm, name);
        n.Level = 2;
        n.Level2Code = njm;
        n.Level2Name = njm;
        return n;
    }
    void Config(const char* key, const QDate& day)
    {
        gateway->Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"),
                           {day.toString(QStringLiteral("yyyy/MM/dd")), QLatin1String(key)});
    }
    // The registration period closed since yesterday.
    void ClosePeriod() { Config("HK_BMJSRQ", QDate::currentDate().addDays(-1)); }
    int Count(const QString& sql, const QVariantList& binds = {})
    {
        return gateway->Db().Scalar(sql, binds).toInt();
    }
};

} // namespace examtest
