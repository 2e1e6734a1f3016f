/*
 * Asks for one subject and returns its name, code and category. SelectXk fetches the subject list,
 * LoadSubjects puts it into the box, and after OK the shown name and the key stored with it are
 * split into the choice.
 */
#include "exam/SelectXKDlgFrm.h"

#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/ExamExempt.h"
#include "protocol/Values.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace df = protocol::open_hk_mkdf;

TSelectXKDlgForm::TSelectXKDlgForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("科目选择"));
    // CustomizeWindowHint drops the default title bar buttons, leaving only the title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("请选择学科："), Body()));
    cobXK = new QComboBox(Body());
    cobXK->setObjectName(QStringLiteral("cobXK"));
    cobXK->setMinimumWidth(160);
    row->addWidget(cobXK);
    BodyLayout()->addLayout(row);
    // "确定" only while a subject is shown.
    const auto update = [this] { actOk->setEnabled(!cobXK->currentText().isEmpty()); };
    connect(cobXK, &QComboBox::currentTextChanged, this, update);
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { accept(); }); });
    update();
}

void TSelectXKDlgForm::LoadSubjects(const QByteArray& APacket)
{
    cdsXK.SetData(APacket);
    // The box shows XKSM and keeps XKM as the item's data, which SelectXk reads back as the key.
    FillComboFromDataSet(cobXK, cdsXK, QStringLiteral("XKSM"), QString(), QStringLiteral("XKM"));
    actOk->setEnabled(!cobXK->currentText().isEmpty());
}

TXkChoice SplitSubjectKey(const QString& AName, const QString& AKey)
{
    // Key 0201 gives code 020 and category 1; for key 020 mid starts past the end and gives an
    // empty category.
    return {AName, AKey.left(3), AKey.mid(3, 1)};
}

int SelectXk(TXkChoice& AChoice)
{
    TSelectXKDlgForm form;
    form.LoadSubjects(teqa::openWhole(df::Proc, protocol::Values<df::Proc>{
                                                    {"operation", int(df::Subjects)}, {"count", -1}}));
    const int result = UiSeams::ExecModal(form);
    // On any other result AChoice keeps what the caller had in it.
    if (result == QDialog::Accepted)
        AChoice = SplitSubjectKey(form.cobXK->currentText(), form.cobXK->currentData().toString());
    return result;
}
