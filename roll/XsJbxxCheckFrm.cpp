/*
 * Provides the common frame for dialogs that check one class, grade or school through a stored
 * procedure. A derived dialog sets the object with SetObject, adds its buttons and check boxes,
 * and fetches data with Proc. The pickers overwrite the object fields after a successful choice,
 * so later Proc calls can be built from the new codes. Work started from a button runs under one
 * guard, after which the enabling rules are read again.
 */
#include "roll/XsJbxxCheckFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/SelectNjBjFrm.h"
#include "shell/SelectOneFrm.h"
#include "protocol/UserKind.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
} // namespace

// AProc is kept as a reference, so the procedure description must outlive the dialog.
TXsJbxxCheckForm::TXsJbxxCheckForm(const protocol::Procedure& AProc, const QString& ACaption, QWidget* parent)
    : TDialogForm(parent), m_proc(AProc)
{
    setWindowTitle(ACaption);
    resize(900, 600);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U("检查对象"), Body()));
    cedtCheckObject = new QLineEdit(Body());
    cedtCheckObject->setObjectName(QStringLiteral("cedtCheckObject"));
    cedtCheckObject->setReadOnly(true);
    top->addWidget(cedtCheckObject, 1);
    BodyLayout()->addLayout(top);
    m_buttons = new QHBoxLayout;
    // The stretch stays the last item of its row; AddButton and AddCheck count on that when they
    // insert.
    m_buttons->addStretch();
    BodyLayout()->addLayout(m_buttons);
    m_checks = new QHBoxLayout;
    m_checks->addStretch();
    BodyLayout()->addLayout(m_checks);
    dbgResult = new TDBGridEhVorendEx(Body());
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The OK button has no part here; cancel closes.
    bbtnOk->hide();
    bbtnCancel->setText(U("关闭"));
    // Showing another check object re-reads the rules, as what may be pressed can depend on it.
    connect(cedtCheckObject, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // The buttons' rules come as the checks add them; each is read when first asked for.
    FollowRules();
}

TXsJbxxCheckForm::~TXsJbxxCheckForm() = default;

// Stores the values only; neither the edit's text nor any dataset changes here.
void TXsJbxxCheckForm::SetObject(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                                 const QString& AClassName, const QString& AGradeCode, const QString& AGradeName)
{
    Mode = AMode;
    SchoolCode = ASchoolCode;
    SchoolName = ASchoolName;
    ClassCode = AClassCode;
    ClassName = AClassName;
    GradeCode = AGradeCode;
    GradeName = AGradeName;
}

// Walks the procedure's value names in their declared order, so the map's own order does not
// matter. For names "school", "year", "class" and a map holding just "school", the list becomes
// the school code, the session year and an empty string. A map entry called "year" or "term" is
// ignored in favour of the session.
QByteArray TXsJbxxCheckForm::Proc(int AOp, const QMap<QString, QString>& AValues) const
{
    QVariantList rest;
    for (const char* name : m_proc.Values) {
        const QLatin1String n(name);
        rest << (n == QLatin1String("year") ? SysInfo.XN : n == QLatin1String("term") ? SysInfo.XQ : AValues.value(n));
    }
    return teqa::openProc(m_proc, AOp, rest);
}

QPushButton* TXsJbxxCheckForm::AddButton(const char* AName, const char* ACaption, std::function<void()> ARun,
                                         std::function<bool()> AEnabled)
{
    auto* button = new QPushButton(U(ACaption), Body());
    button->setObjectName(QLatin1String(AName));
    // Inserts just before the trailing stretch: with one button present the count is 2, so the
    // next goes to index 1, right of the first.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    connect(button, &QPushButton::clicked, this, [this, run = std::move(ARun)] {
        UiSeams::Guard([&] {
            try {
                // The rules are refreshed on both ways out, since a run that fails halfway may
                // already have changed the data they read. Rethrowing leaves the error to the
                // surrounding guard.
                run();
            } catch (...) {
                UpdateActions();
                throw;
            }
            UpdateActions();
        });
    });
    // A button without a rule is not registered, so rule updates leave its state alone.
    if (AEnabled)
        EnableWhen(button, std::move(AEnabled));
    return button;
}

QCheckBox* TXsJbxxCheckForm::AddCheck(const char* AName, const char* ACaption)
{
    auto* box = new QCheckBox(U(ACaption), Body());
    box->setObjectName(QLatin1String(AName));
    m_checks->insertWidget(m_checks->count() - 1, box);
    return box;
}

bool TXsJbxxCheckForm::ProgressShowing() const
{
    return ProgressWindowShown();
}

void TXsJbxxCheckForm::reject()
{
    if (!ProgressShowing())
        TDialogForm::reject();
}

// Rebuilds the list empty, discarding its former rows and field definitions. The fields are
// visited twice because labels and visibility belong to field objects, which are looked up after
// CreateDataSet has built them from the definitions.
void TXsJbxxCheckForm::MakeList(TClientDataSet& AList, const QList<std::tuple<const char*, TFieldType, int, const char*>>& AFields)
{
    // A list made anew keeps no order or filter of its last use.
    if (AList.Active()) {
        AList.SetIndexFieldNames(QString());
        AList.SetFiltered(false);
    }
    AList.Close();
    AList.FieldDefs().Clear();
    for (const auto& [name, type, size, label] : AFields)
        AList.FieldDefs().Add(QLatin1String(name), type, size);
    AList.CreateDataSet();
    for (const auto& [name, type, size, label] : AFields) {
        TField* f = AList.FieldByName(QLatin1String(name));
        f->SetDisplayLabel(U(label));
        if (!*label)
            f->SetVisible(false);
    }
}

void TXsJbxxCheckForm::LabelList(TClientDataSet& AList, const QList<std::pair<const char*, const char*>>& ALabels)
{
    for (const auto& [name, label] : ALabels) {
        // A column absent from the packet is skipped, so one label table can serve answers with
        // differing columns.
        if (TField* f = AList.FindField(QLatin1String(name))) {
            f->SetDisplayLabel(U(label));
            f->SetVisible(*label != '\0');
        }
    }
}

// Works on local copies and writes the members after the picker was accepted, so a cancel leaves
// the previous object intact.
bool TXsJbxxCheckForm::PickClass(const QString& AHint)
{
    QString name, code, grade, schoolName = SchoolName, schoolCode = SchoolCode;
    if (SysInfo.IsSchoolUser) {
        ListData.SetData(Proc(1, {{QStringLiteral("school"), SchoolCode}}));
        if (SelectOne(&ListData, U("选择班级"), AHint, false, name, code, QStringLiteral("BJMC"), QStringLiteral("BJBH")) != QDialog::Accepted)
            return false;
        // The grade column is optional in the answer; without it the grade stays empty and the
        // step below is skipped.
        if (ListData.FindField(QStringLiteral("NJM")))
            grade = ListData.FieldByName(QStringLiteral("NJM"))->AsString();
    } else if (ShowSelectNjBjForm(true, false, QString(), name, code, grade, schoolName, schoolCode, SysInfo.AppId) != QDialog::Accepted) {
        return false;
    }
    Mode = 0;
    ClassName = name;
    ClassCode = code;
    // The class's grade is the one a grade-wide step works on: its name goes with its code.
    if (!grade.isEmpty()) {
        GradeCode = grade;
        // Cleared first, so if no lookup module exists the old grade's name cannot remain beside
        // the new code.
        GradeName.clear();
        if (MBDataModule)
            MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), GradeName, QStringLiteral("NJSM"), grade);
    }
    SchoolName = schoolName;
    SchoolCode = schoolCode;
    return true;
}

// Follows PickClass in committing after acceptance only, but sets mode 1 and leaves the class code
// and name as they were. The picker's separate grade result is dropped because the chosen code is
// itself the grade.
bool TXsJbxxCheckForm::PickGrade(const QString& AHint)
{
    QString name, code, unused, schoolName = SchoolName, schoolCode = SchoolCode;
    if (protocol::IsSchoolAdmin(SysInfo.UserType)) {
        ListData.SetData(Proc(2, {{QStringLiteral("school"), SchoolCode}}));
        if (SelectOne(&ListData, U("选择年级"), AHint, false, name, code, QStringLiteral("NJSM"), QStringLiteral("NJM")) != QDialog::Accepted)
            return false;
    } else if (ShowSelectNjBjForm(false, false, QString(), name, code, unused, schoolName, schoolCode, SysInfo.AppId) != QDialog::Accepted) {
        return false;
    }
    Mode = 1;
    GradeName = name;
    GradeCode = code;
    SchoolName = schoolName;
    SchoolCode = schoolCode;
    return true;
}
