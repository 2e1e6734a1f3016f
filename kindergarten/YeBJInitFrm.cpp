/*
 * Builds the dialog that carries a kindergarten's classes into the current term and sends them to
 * the server. The caller hands over the rows as a data packet, which becomes cdsInit; the grid
 * edits it in place and the checks and saving read from it. OK runs the checks over all rows
 * before the first class is sent, and the dialog is accepted only after the last one is saved.
 * Errors travel as exceptions, so a failure at any step skips the rest and leaves the dialog open.
 */
#include "kindergarten/YeBJInitFrm.h"
#include "core/StdUtils.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "protocol/Kindergarten.h"

#include <QAction>
#include <QColor>
#include <QLabel>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// The grid's columns of this year's grade, class name and graduating flag.
constexpr int kGradeColumn = 3;
// These positions count from 0 in the list given to buildColumns and must move with it: the class
// name is the fifth column there, the graduating flag the seventh.
constexpr int kNameColumn = 4;
constexpr int kGraduatingColumn = 6;
} // namespace

TYeBJInitForm::TYeBJInitForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("幼儿园班级设置"));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("欢迎进入新学期，为了正常使用系统，请在新学期之前设置好班级。只有你全部设置完成后，才能进行学生信息管理。"), Body()));
    auto* grid = new TDBGridEhVorendEx(Body());
    grid->setObjectName(QStringLiteral("dbgInit"));
    grid->SetUseMultiTitle(true);
    grid->SetDataSource(&dsInit);
    // The grades by their names: last year's for reading, this year's chosen from the list.
    if (MBDataModule)
        MBDataModule->LoadCodeTable(cdsMbYENJ, QStringLiteral("YENJ"));
    // Both grade fields look up the same table, one by last year's code and one by this year's, so
    // the grid shows texts while the rows keep codes.
    teqa::addLookup(cdsInit, "YENJMSLook", "YENJMS", &cdsMbYENJ, "YENJM", "YENJSM", 10);
    teqa::addLookup(cdsInit, "YENJMLook", "YENJM", &cdsMbYENJ, "YENJM", "YENJSM", 10);
    constexpr auto kLastYear = teqa::ColumnKind::ReadOnly;
    teqa::buildColumns(grid, {{"YENJMSLook", "上学年|年级", -1, kLastYear}, {"BJMCS", "上学年|班级名称", -1, kLastYear},
                              {"BZRMS", "上学年|班主任名", -1, kLastYear}, {"YENJMLook", "本学年|年级"}, {"BJMC", "本学年|班级名称"},
                              {"BZRM", "本学年|班主任名"}, {"SFBYB", "本学年|是否毕业班"}});
    // The grey columns are the three that are read-only above.
    for (int i = 0; i < 3; ++i)
        grid->Column(i)->Color = QColor(0xf0, 0xf0, 0xf0);
    // The graduating flag is ticked, never typed: it holds "是" or "否" and nothing else.
    grid->Column(kGraduatingColumn)->CheckKeys = {QStringLiteral("是"), QStringLiteral("否")};
    BodyLayout()->addWidget(grid, 1);
    dbgInit = grid;
    BodyLayout()->addWidget(new QLabel(QStringLiteral("提示：请正确设置毕业班信息，学生毕业后不能再编辑。"), Body()));
    // The checks and the saving report by throwing, and an exception must not pass through Qt's
    // signal call, so the action runs inside the guard.
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

// Walks the rows twice, first for empty cells and then for repeated names. A raised message breaks
// off the walk, which leaves the cursor on the row at fault.
void TYeBJInitForm::CheckSetupRows()
{
    // An empty cell: the cursor goes to it, in its row and its column.
    const auto require = [this](const char* field, int column, const QString& message) {
        // A cell holding only blanks counts as empty.
        if (!cdsInit.FieldByName(QLatin1String(field))->AsString().trimmed().isEmpty())
            return;
        // The column has to be selected before the check raises, since nothing after it runs.
        dbgInit->SetSelectedIndex(column);
        CheckAndRaise(true, message, dbgInit);
    };
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next()) {
        require("YENJM", kGradeColumn, QStringLiteral("本学年年级不能为空"));
        require("BJMC", kNameColumn, QStringLiteral("本学年班级名称不能为空"));
    }
    // The server refuses the same name again, a row at a time: no row goes while two share one.
    QStringList names;
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next()) {
        const QString name = cdsInit.FieldByName(QStringLiteral("BJMC"))->AsString();
        // Each name is compared with those of earlier rows and added only afterwards, so a row
        // never meets itself. With names A, B, A the walk stops on the third row.
        CheckAndRaise(!protocol::kindergarten::SameClassName(name, names).isEmpty(), protocol::kindergarten::SameClassNameMessage(name),
                      dbgInit);
        names << name;
    }
}

// Stores one class under the session's year and term, keeping its class number but giving it a new
// GUID. A number that is not among the rows is skipped silently.
void TYeBJInitForm::SaveSetupClass(const QString& ABjbh)
{
    if (!cdsInit.Locate(QStringLiteral("BJBH"), ABjbh))
        return;
    const auto v = [this](const char* f) { return cdsInit.FieldByName(QLatin1String(f))->AsString(); };
    // Anything but "是", an untouched empty cell included, is sent as "否".
    const QString sfbyb = v("SFBYB") == QStringLiteral("是") ? QStringLiteral("是") : QStringLiteral("否");
    namespace edit = protocol::open_ye_bj_insertedit;
    teqa::openProc(edit::Proc, edit::Setup,
                   edit::Values{{"XXDM", v("XXDM")}, {"YENJM", v("YENJM")}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ}, {"BJBH", ABjbh},
                                {"BJMC", v("BJMC")}, {"BZRM", v("BZRM")}, {"SFBYB", sfbyb},
                                {"GUID_ID", NewGuidString()}});
}

// Class and grade are left empty, so the undo is addressed by school, year and term, not by a
// single class.
void TYeBJInitForm::UndoClassSetup(const QString& AXxdm)
{
    teqa::openProc(protocol::open_ye_bj::Proc, protocol::open_ye_bj::UndoSetup, {AXxdm, QString(), QString(), SysInfo.XN, SysInfo.XQ});
}

// The numbers, schools and names are copied out first because SaveSetupClass moves the dataset's
// cursor with Locate, which would disturb a loop over the rows themselves.
void TYeBJInitForm::SaveClassSetup()
{
    QStringList numbers;
    QStringList schools;
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next()) {
        numbers << cdsInit.FieldByName(QStringLiteral("BJBH"))->AsString();
        schools << cdsInit.FieldByName(QStringLiteral("XXDM"))->AsString();
    }
    QStringList names;
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next())
        names << cdsInit.FieldByName(QStringLiteral("BJMC"))->AsString();
    if (ProgressForm)
        ProgressForm->ProgressStart(int(numbers.size()), false);
    for (int i = 0; i < numbers.size(); ++i) {
        try {
            if (ProgressForm)
                ProgressForm->ProgressStep(i + 1, QStringLiteral("正在保存班级设置(%1)!").arg(names[i]));
            SaveSetupClass(numbers[i]);
        } catch (...) {
            // The progress window goes before the undo, and the exception is passed on so that
            // actOkExecute never reaches accept. If the third of five classes fails, the last two
            // are not tried.
            if (ProgressForm)
                ProgressForm->ProgressHide();
            UndoClassSetup(schools[i]);
            throw;
        }
    }
    if (ProgressForm)
        ProgressForm->ProgressHide();
}

void TYeBJInitForm::actOkExecute()
{
    CheckSetupRows();
    SaveClassSetup();
    accept();
}

int ShowKindergartenClassSetup(const QByteArray& ARows, const QString& AKindergartenName)
{
    TYeBJInitForm form;
    form.cdsInit.SetData(ARows);
    // Makes the loaded rows the unchanged starting state.
    form.cdsInit.MergeChangeLog();
    // The constructor's title is reused as the third part of the new one.
    form.setWindowTitle(QStringLiteral("%1学年%2学期%3(%4)").arg(SysInfo.XN, SysInfo.XQ, form.windowTitle(), AKindergartenName));
    return UiSeams::ExecModal(form);
}
