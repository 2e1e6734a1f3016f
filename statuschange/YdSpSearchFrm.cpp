#include "statuschange/YdSpSearchFrm.h"

#include "core/MBDM.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// A typed text between single quotes: its own quotes doubled.
QString Quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return doubled;
}

void FillCombo(QComboBox* combo, TClientDataSet* data, const char* text, const char* key)
{
    combo->clear();
    if (!data || !data->Active())
        return;
    TField* t = data->FindField(QLatin1String(text));
    TField* k = data->FindField(QLatin1String(key));
    if (!t || !k)
        return;
    for (data->First(); !data->Eof(); data->Next())
        combo->addItem(t->AsString(), k->AsString());
    combo->setCurrentIndex(-1);
}

} // namespace

TYdSpSearchForm::TYdSpSearchForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("查找"));
    BodyLayout()->addWidget(
        new QLabel(QStringLiteral("提示：除了学年学期外，您必须至少输入一个条件进行查找。申请学校实行模糊查找，其他条件精确查找。")));
    auto* group = new QGroupBox(QStringLiteral("设置查找条件"), Body());
    auto* grid = new QGridLayout(group);
    auto add = [grid](int row, int column, const char* caption, QWidget* control, const char* name) {
        control->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, column);
        grid->addWidget(control, row, column + 1);
    };
    cobYDM = new QComboBox;
    cobYDM->setEditable(true);
    cobXX = new QComboBox;
    cobXX->setEditable(true);
    cobXX->setMaxVisibleItems(20);
    cedtXM = new QLineEdit;
    cedtLRR = new QLineEdit;
    MarkEditInput(cedtXM, eiChinese);
    MarkEditInput(cedtLRR, eiChinese);
    cobXQ = new QComboBox;
    cobXQ->addItems({QStringLiteral("上"), QStringLiteral("下")});
    cobSPLXM = new QComboBox;
    cobSPLXM->setEditable(true);
    cobSPLXM->addItems({QStringLiteral("全部"), QStringLiteral("等待审核"), QStringLiteral("已完成审核"), QStringLiteral("未通过审核")});
    cobXN = new QComboBox;
    add(0, 0, "变更类型", cobYDM, "cobYDM");
    add(1, 0, "申请学校", cobXX, "cobXX");
    add(2, 0, "学生姓名", cedtXM, "cedtXM");
    add(3, 0, "录入人", cedtLRR, "cedtLRR");
    add(4, 0, "*学期", cobXQ, "cobXQ");
    add(5, 0, "审核情况", cobSPLXM, "cobSPLXM");
    add(4, 2, "*学年", cobXN, "cobXN");
    BodyLayout()->addWidget(group);
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    for (QComboBox* combo : {cobYDM, cobXX, cobSPLXM})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { UpdateActions(); });
    for (QLineEdit* edit : {cedtXM, cedtLRR})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Any one condition makes a search.
    EnableWhen(actOk, [this] {
        return !cobYDM->currentText().isEmpty() || !cobXX->currentText().isEmpty() || !cedtXM->text().isEmpty()
               || !cedtLRR->text().isEmpty() || cobSPLXM->findText(cobSPLXM->currentText()) > 0;
    });
    FollowRules();
}

void TYdSpSearchForm::FormShow() { FillCombo(cobYDM, KindData, "YDSM", "YDM"); }

QString TYdSpSearchForm::BuildWhere() const
{
    QString where = QStringLiteral("1=1 ");
    if (const QString kind = cobYDM->currentText(); !kind.isEmpty()) {
        const int found = cobYDM->findText(kind, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0)
            throw AppError(QStringLiteral("请从下拉框中选择学籍变更类型!"));
        where += QStringLiteral("AND YDM='%1' ").arg(Quoted(cobYDM->itemData(found).toString()));
    }
    if (const QString school = cobXX->currentText(); !school.isEmpty())
        where += QStringLiteral("AND XXMC LIKE '%%1%' ").arg(Quoted(school));
    if (!cedtXM->text().isEmpty())
        where += QStringLiteral("AND XM='%1' ").arg(Quoted(cedtXM->text()));
    if (!cedtLRR->text().isEmpty())
        where += QStringLiteral("AND SQR = '%1' ").arg(Quoted(cedtLRR->text()));
    if (!cobXN->currentText().isEmpty())
        where += QStringLiteral("AND XN = '%1' ").arg(Quoted(cobXN->currentText()));
    if (!cobXQ->currentText().isEmpty())
        where += QStringLiteral("AND XQ = '%1' ").arg(Quoted(cobXQ->currentText()));
    switch (cobSPLXM->findText(cobSPLXM->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive)) {
    case 1: where += QStringLiteral("AND (CharIndex('1',SPLXM)>0 and CharIndex('2',SPLXM)=0)"); break;
    case 2: where += QStringLiteral("AND (SPLXM='33330000' or SPLXM='33333333') "); break;
    case 3: where += QStringLiteral("AND (CharIndex('2',SPLXM)>0) "); break;
    default: break;
    }
    return where;
}

void TYdSpSearchForm::actOkExecute()
{
    Condition = BuildWhere();
    accept();
}

int ShowYdSpSearchForm(const QString& Caption, const QString& ImeName, const QString& SchoolYear, const QString& Term,
                       TClientDataSet* SchoolList, QString& Condition)
{
    TYdSpSearchForm form;
    form.SetFormIme(ImeName);
    form.setWindowTitle(Caption);
    FillSchoolYearCombo(SchoolYear, form.cobXN);
    form.cobXQ->setCurrentIndex(Term == QStringLiteral("上") ? 0 : 1);
    FillCombo(form.cobXX, SchoolList, "XXMC", "XXDM");
    if (MBDataModule)
        if (TDataSource* kinds = MBDataModule->CodeTableSource(QStringLiteral("dsYD")))
            form.KindData = kinds->DataSet();
    form.FormShow();
    const int result = UiSeams::ExecModal(form);
    if (result == QDialog::Accepted)
        Condition = form.Condition;
    return result;
}
