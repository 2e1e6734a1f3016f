/*
 * Holds what the course setting pages share: a cache of the unified-setup settings, the two loops
 * that copy to ticked classes or schools, and the layout of the teacher list. Both loops ask
 * first, then walk the datasets themselves, so the copy callback takes its arguments from the
 * current rows and must not move them.
 */
#include "courses/KcData.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/SystemFlags.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "protocol/Courses.h"

#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QMessageBox>

void TUnifiedSetup::Load(const QString& njm, const QString& bjlxm)
{
    // A setting fetched as false is cached too, so it is not fetched again, and a later change is
    // not seen by this object. A grade and kind without a flag store nothing.
    if (const protocol::SystemFlag* flag = protocol::UnifiedSetupFlag(njm, bjlxm); flag && !m_values.contains(protocol::KeyOf(*flag)))
        m_values.insert(protocol::KeyOf(*flag), teqa::systemFlag(*flag));
}

bool TUnifiedSetup::Holds(const QString& njm, const QString& bjlxm) const
{
    const protocol::SystemFlag* flag = protocol::UnifiedSetupFlag(njm, bjlxm);
    // Answers false when there is no flag or Load has not run for it, so Load must come first.
    return flag && m_values.value(protocol::KeyOf(*flag));
}

void CopyToTickedClasses(TClientDataSet& classes, const QString& question, const std::function<QString(const QString&)>& step,
                         const std::function<void()>& copy)
{
    if (UiSeams::MessageDlg(question, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    TProgressRun run(classes.RecordCount(), false);
    for (classes.First(); !classes.Eof(); classes.Next()) {
        // Unticked classes advance the bar as well, because its total is the count of all rows.
        ProgressForm->ProgressStep(classes.RecNo(), step(FieldText(classes, "BJMC")));
        if (Ticked(classes))
            copy();
    }
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(QStringLiteral("复制成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void CopyToTickedSchools(TManBaseNormalForm& page, TDBGridEh* grid, TClientDataSet& rows, TClientDataSet& schools, const QString& question,
                         const std::function<QString(const QString&)>& step, const std::function<void()>& copy)
{
    if (UiSeams::MessageDlg(question, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    // The message hides the window; the grid comes back under it once it is answered.
    TProgressRun run(rows.RecordCount(), TProgressRun::TwoBars{schools.RecordCount()}, false, [&] {
        rows.First();
        page.SetGridEnabled(grid, true);
    });
    // Disabled only once `run` exists, since its closing handler is what enables the grid again if
    // a copy throws.
    page.SetGridEnabled(grid, false);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // The school list is walked again for each row: 3 rows and 4 schools make 12 steps, and
        // with 2 schools ticked, 6 copies.
        for (schools.First(); !schools.Eof(); schools.Next()) {
            run.Step(rows.RecNo(), schools.RecNo(), step(FieldText(schools, "XXMC")));
            if (Ticked(schools))
                copy();
        }
    }
    UiSeams::MessageDlg(QStringLiteral("复制成功!"), CcUi::mtInformation, QMessageBox::Yes);
}

void ShowTeacherList(TClientDataSet& teachers, const QString& nameLabel)
{
    // The position advances only for fields found: without ID, the full name takes 0 and the login
    // name 1.
    int at = 0;
    for (const auto& [name, label] : {std::pair{"ID", QStringLiteral("序号")}, {"USER_FULL_NM", nameLabel}, {"USER_NM", QStringLiteral("登录名")}}) {
        if (TField* f = teachers.FindField(QLatin1String(name))) {
            f->SetDisplayLabel(label);
            f->SetIndex(at++);
        }
    }
    for (const char* hidden : {"USER_ID", "XXDM"}) {
        if (TField* f = teachers.FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    }
}
