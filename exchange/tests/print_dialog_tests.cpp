// The print selection dialogs against a gateway that answers from memory: the student search
// conditions, the stage rule of the stage documents, and the report card's options, settings
// and save.
#include "exchange/tests/print_fixture.h"

#include "core/CcRegIni.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/InputMethodUtils.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "platform/dataset/AppError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace print_dialog_tests {

namespace {

using namespace printtest;

// A page selection: SELECT (integer), XH, XM, NJM, BJBH.
QByteArray Selection(const QList<QStringList>& rows)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    for (const char* f : {"XH", "XM", "NJM", "BJBH"})
        ds.FieldDefs().Add(QLatin1String(f), ftString, 20);
    ds.CreateDataSet();
    for (const QStringList& r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
        for (int i = 0; i < 4; ++i)
            ds.Fields(i + 1)->SetAsString(r.value(i));
        ds.Post();
    }
    ds.MergeChangeLog();
    return ds.Data();
}

class PrintDialogTest : public PrintDataTest {
protected:
    QList<QStringList> found{{"S1", "甲", "21", "C1"}, {"S2", "乙", "21", "C1"}};
    QList<QStringList> cjdSettings{{"张校长", "李主任", "abc", "2024/01/20"}};
    QList<QStringList> classSettings{{"", "80", "", "", "", "1200"}};

    void SetUp() override
    {
        PrintDataTest::SetUp();
        data = [this](const QString& proc, const QVariantList& p) {
            const int op = p.value(proc.startsWith(QLatin1String("pub_open_print_select")) || proc.endsWith(QLatin1String("_cjd")) ? 0 : 1).toInt();
            if (proc == QLatin1String("pub_open_print_select"))
                return op == 1 ? Packet({"XXDM", "XXMC"}, {{"X1", U("一中")}}) : Selection(found);
            if (proc == QLatin1String("pub_open_print_cjd")) {
                if (op == 1)
                    return Packet({"XZXM", "JWZR", "XQZTS", "FJSRQ"}, cjdSettings);
                if (op == 2)
                    return Packet({"BZRM", "ZF", "DGF", "DBF", "ZSF", "XF"}, classSettings);
                return Packet({"XH", "XM"}, {{p[4].toString(), "n"}});
            }
            return Packet({"XH", "XM"}, {{"x", "n"}});
        };
    }
    // The last call of a procedure, its values joined by "|".
    QString LastCall(const QString& proc) const
    {
        const QStringList calls = CallsOf(proc);
        return calls.isEmpty() ? QString() : calls.last();
    }
};

// The search text is a value inside quotes: a quote in it is doubled, so it cannot end the value.
TEST_F(PrintDialogTest, SearchTextsKeepTheirQuotes)
{
    struct Case {
        bool graduates;
        int key; // 0 name, 1 identity card
        const char* text;
        const char* condition;
    };
    const Case cases[] = {
        {false, 0, "O'Brien", "XM= 'O''Brien'"},
        {false, 1, "x' OR '1'='1", "SFZ= 'x'' OR ''1''=''1'"},
        {true, 0, "O'Brien", "B.XM= 'O''Brien' AND B.XDM='2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), "X1", "%", "%", 20, QString(), QString(), QString(),
                                 QString(), QString());
        form.pgcConfig->setCurrentWidget(c.graduates ? form.tabBY : form.tabLX);
        form.PageSchools[c.graduates ? 2 : 1] = QStringLiteral("X1");
        form.cobND->addItem(U("初中"), QStringLiteral("2"));
        QRadioButton* rab = c.graduates ? (c.key ? form.rabSFZ2 : form.rabXM2) : (c.key ? form.rabSFZ : form.rabXM);
        QLineEdit* edit = c.graduates ? (c.key ? form.edtSFZ2 : form.edtXM2) : (c.key ? form.edtSFZ : form.edtXM);
        rab->click();
        edit->setText(U(c.text));
        form.actQueryExecute();
        EXPECT_EQ(LastCall(QStringLiteral("pub_open_print_select")),
                  U("%1|3|U1|470102|X1||2023/2024|上|%|%|xsxxk|20|%2").arg(c.graduates ? 13 : 12).arg(U(c.condition)));
        EXPECT_EQ(form.cdsLX.Active() || form.cdsBY.Active(), true);
    }
    // An empty search text asks for one.
    TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), "X1", "%", "%", 20, QString(), QString(), QString(),
                             QString(), QString());
    form.pgcConfig->setCurrentWidget(form.tabLX);
    EXPECT_THROW(form.actQueryExecute(), AppError);
}

// The name keys take Chinese; the number keys turn the input method off, so a Chinese input
// method left on does not swallow the digits.
TEST_F(PrintDialogTest, NameKeysTakeChineseAndNumberKeysTurnTheInputMethodOff)
{
    TPrintXxkConfigForm form(nullptr, 0, U("学生信息卡"), "X1", "%", "%", 20, QString(), QString(), QString(),
                             QString(), QString());
    for (QLineEdit* e : {form.edtXM, form.edtXM2})
        EXPECT_TRUE(InputMethodOn(e)) << e->objectName().toStdString();
    for (QLineEdit* e : {form.edtSFZ, form.edtXJFH, form.edtXNBH, form.edtSFZ2, form.edtXJFH2, form.edtXNBH2})
        EXPECT_FALSE(InputMethodOn(e)) << e->objectName().toStdString();
}

// A student prints the stage documents of his stage and earlier ones; the stage check comes
// before the selection check.
TEST_F(PrintDialogTest, StageDocumentsFollowTheStudentsStage)
{
    TPrintTjConfigForm form(nullptr, 3, U("健康检查表"), "X1", "%", "%", 20, QString(), QStringLiteral("01"),
                            QStringLiteral("S2"), QStringLiteral("C1"), U("一班"));
    form.PageSchools[0] = QStringLiteral("X1");
    form.InitPages();
    // Only the preset student is marked, and his stage is chosen.
    EXPECT_EQ(form.FirstSelectedGrade(), QStringLiteral("21"));
    EXPECT_TRUE(form.rabCZ->isChecked());
    EXPECT_FALSE(form.pgcConfig->isTabVisible(1));
    EXPECT_FALSE(form.pgcConfig->isTabVisible(2));

    const QString stageMessage = U("报表数据不存在，请正确选择要打印的学段！");
    form.rabGZ->setChecked(true);
    try {
        form.actOkExecute();
        ADD_FAILURE() << "printed a later stage";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), stageMessage);
    }
    form.rabXX->setChecked(true);
    gw->Calls.clear();
    form.actOkExecute();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Kind, 3);
    EXPECT_EQ(CallsOf(QStringLiteral("pub_open_print_tztj")).size(), 1 + 6);

    // Nobody marked: the stage message, not the selection one.
    form.actNotAllExecute();
    try {
        form.actOkExecute();
        ADD_FAILURE() << "printed nobody";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), stageMessage);
    }
}

// The report card: a stored overprint choice stays without effect while its box is hidden; the
// settings of the current term come from the server (95 days for a text that is no number), the
// class's fees replace the typed ones unless empty; a school user's print of the current term
// saves them, a bureau user's does not.
TEST_F(PrintDialogTest, ReportCardOptionsSettingsAndSave)
{
    {
        TCcRegIni ini;
        ini.FileName = ClientIniFile(SysInfo.AppId);
        ini.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\PrintCjd");
        for (const char* key : {"IsSM", "IsTD", "Is16K"})
            ini.RegItems().AddString(QLatin1String(key), QStringLiteral("0"));
        ini.LoadItems();
        ini.Item(QStringLiteral("IsTD")).SetStringValue(U("是"));
        ini.Item(QStringLiteral("IsSM")).SetStringValue(U("是"));
        ini.SaveItems();
    }
    for (const bool schoolUser : {true, false}) {
        SCOPED_TRACE(schoolUser);
        SysInfo.IsSchoolUser = schoolUser;
        gw->Calls.clear();
        shown.clear();
        TPrintCjdConfigForm form(nullptr, 4, U("成绩单"), "X1", "%", U("否"), 20, QString(), QStringLiteral("01"),
                                 QStringLiteral("S1"), QStringLiteral("C1"), U("一班"));
        EXPECT_TRUE(form.ckbTD->isChecked());
        EXPECT_TRUE(form.ckbSM->isChecked());
        EXPECT_TRUE(form.ckbTD->isHidden());
        EXPECT_EQ(form.sedtXQZTS->value(), 95);
        EXPECT_EQ(form.cedtXZXM->text(), U("张校长"));
        form.cedtBZRM->setText(U("王老师"));
        form.cedtDGF->setText(QStringLiteral("30"));
        form.PageSchools[0] = QStringLiteral("X1");
        form.cedtXX->setText(U("一中"));
        form.InitPages();
        EXPECT_EQ(form.cedtBZRM->text(), U("王老师"));
        EXPECT_EQ(form.cedtZF->text(), QStringLiteral("80"));
        EXPECT_EQ(form.cedtDGF->text(), QStringLiteral("30"));
        EXPECT_EQ(form.cedtXF->text(), QStringLiteral("1200"));
        answers = {QMessageBox::Yes, QMessageBox::No};
        form.actOkExecute();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(shown[0].Overprint);
        EXPECT_EQ(shown[0].Variables[7], U("王老师"));
        EXPECT_EQ(shown[0].Variables[21], QStringLiteral("1310"));
        const QStringList saves = CallsOf(QStringLiteral("pub_open_print_cjd_save"));
        if (!schoolUser) {
            EXPECT_TRUE(saves.isEmpty());
            continue;
        }
        ASSERT_EQ(saves.size(), 1);
        const QStringList expected{"0", "3", "U1", "470102", "X1", "C1", "2023/2024", U("上"), U("张校长"), U("李主任"),
                                   "95", "2024/01/20", form.cdatFJERQ->Text(), form.cdatBDSRQ->Text(),
                                   form.cdatBDERQ->Text(), form.cdatSKRQ->Text(), form.cdatBKRQ->Text(), U("王老师"),
                                   "80", "30", "", "", "1200", "15", "10"};
        EXPECT_EQ(saves[0], expected.join(QLatin1Char('|')));
    }
}

// A past term may be the student's own or an earlier one: not a later grade, and not the
// second term of his grade while the first one runs.
TEST_F(PrintDialogTest, PastTermsEndAtTheStudentsOwn)
{
    found = {{"S1", U("甲"), "23", "C1"}};
    TPrintCjdConfigForm form(nullptr, 4, U("成绩单"), "X1", "%", U("否"), 20, QString(), QStringLiteral("01"),
                             QStringLiteral("S1"), QStringLiteral("C1"), U("一班"));
    form.PageSchools[0] = QStringLiteral("X1");
    form.InitPages();
    form.rabHis->setChecked(true);
    for (const char* key : {"31上", "23下", "23上", "22下"})
        form.cobXN->addItem(U(key), U(key));
    form.cobXN->setCurrentIndex(-1);
    QString njm, xq;
    EXPECT_THROW(form.ChosenTerm(njm, xq), AppError);
    struct Case {
        const char* term; // the session's
        const char* key;
        bool allowed;
    };
    for (const Case& c : {Case{"上", "23上", true}, Case{"上", "23下", false}, Case{"下", "23下", true},
                          Case{"下", "31上", false}, Case{"上", "22下", true}}) {
        SysInfo.XQ = U(c.term);
        form.cobXN->setCurrentIndex(form.cobXN->findData(U(c.key)));
        bool allowed = true;
        try {
            form.CheckChosenTerm();
        } catch (const AppError& e) {
            allowed = false;
            EXPECT_EQ(e.message(), U("请正确选择要打印的学期！所选学期的年级不能比学生的年级高"));
        }
        EXPECT_EQ(allowed, c.allowed) << c.term << " " << c.key;
    }
    form.ChosenTerm(njm, xq);
    EXPECT_EQ(njm, QStringLiteral("22"));
    EXPECT_EQ(xq, U("下"));
}

} // namespace

} // namespace print_dialog_tests
