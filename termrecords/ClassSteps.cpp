/*
 * Steps through a student list with one callback per row, and builds the labels at the top of the
 * copy dialogs.
 */
#include "termrecords/ClassSteps.h"

#include <QBoxLayout>
#include <QLabel>

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "platform/dataset/ClientDataSet.h"

void ForEachStudent(TClientDataSet& AStudents, const QString& AHint, const std::function<void(const QString& AXh)>& AStep)
{
    TProgressRun run(AStudents.RecordCount(), false);
    // The loop walks the caller's own cursor, so AStep must leave AStudents on its row; Next goes
    // on from wherever the cursor stands.
    for (AStudents.First(); !AStudents.Eof(); AStudents.Next()) {
        ProgressForm->ProgressStep(AStudents.RecNo(), AHint.arg(FieldText(AStudents, "XM")));
        AStep(FieldText(AStudents, "XH"));
    }
}

void AddCopyHeader(QBoxLayout& ALayout, const QString& AIntro, QLabel*& AName, QLabel*& AClass)
{
    auto* intro = new QLabel(AIntro);
    intro->setWordWrap(true);
    ALayout.addWidget(intro);
    auto* who = new QHBoxLayout;
    // Both labels come back without text, for the caller to fill.
    AName = Named(new QLabel, "lblXM");
    AClass = Named(new QLabel, "lblBJ");
    who->addWidget(AName);
    who->addWidget(AClass);
    who->addStretch(1);
    ALayout.addLayout(who);
}
