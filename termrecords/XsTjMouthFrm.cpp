/*
 * Asks for the state of the teeth in four edits, one per quadrant, and joins the answers into one
 * text. ShowXsTjMouth runs the dialog and passes the edits to MouthText, which needs no dialog
 * itself.
 */
#include "termrecords/XsTjMouthFrm.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>

TXsTjMouthForm::TXsTjMouthForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("牙齿状况录入"));
    auto* grid = new QGridLayout;
    const char* captions[] = {"右上", "左上", "右下", "左下"};
    const char* names[] = {"cedtRS", "cedtLS", "cedtRX", "cedtLX"};
    // Addresses of the members, so the loop can assign them; the three arrays must keep the same
    // order.
    TCcEdit** edits[] = {&cedtRS, &cedtLS, &cedtRX, &cedtLX};
    for (int i = 0; i < 4; ++i) {
        // Two quadrants per row, each a label and an edit: i = 3 gives row 1, columns 2 and 3.
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), Body()), i / 2, (i % 2) * 2);
        *edits[i] = new TCcEdit(Body());
        (*edits[i])->setObjectName(QLatin1String(names[i]));
        grid->addWidget(*edits[i], i / 2, (i % 2) * 2 + 1);
    }
    BodyLayout()->addLayout(grid);
    BodyLayout()->addWidget(new QLabel(QStringLiteral("备注：请按照牙齿各部位情况填写。"), Body()));
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
}

QString MouthText(const QString& RS, const QString& LS, const QString& RX, const QString& LX)
{
    QStringList parts;
    const std::pair<const char*, const QString*> quadrants[] = {{"右上", &RS}, {"左上", &LS}, {"右下", &RX}, {"左下", &LX}};
    // "a" in RS and "b" in LX give "右上a;左下b". A lone space counts as filled.
    for (const auto& [word, text] : quadrants)
        if (!text->isEmpty())
            parts << QString::fromUtf8(word) + *text;
    return parts.isEmpty() ? QStringLiteral("正常") : parts.join(QLatin1Char(';'));
}

int ShowXsTjMouth(const QString& ImeName, QString& AText)
{
    TXsTjMouthForm form;
    form.SetFormIme(ImeName);
    const int result = UiSeams::ExecModal(form);
    // A cancel leaves AText untouched.
    if (result == QDialog::Accepted)
        AText = MouthText(form.cedtRS->text(), form.cedtLS->text(), form.cedtRX->text(), form.cedtLX->text());
    return result;
}
