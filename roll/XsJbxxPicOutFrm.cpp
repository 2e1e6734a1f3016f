/*
 * Lets the user pick a school and one of its classes, loads that class's students with all of them
 * ticked, and writes the photos of the ticked ones as .jpg files into a folder. Data flows one
 * way: the school choice fills the class list, the class choice fills cdsStudent, and the export
 * walks cdsStudent row by row. The file name is taken from the current row, so the cursor position
 * is shared state between the loop and the naming code. WorkData is a scratch set that holds
 * schools, then classes, then one photo at a time.
 */
#include "roll/XsJbxxPicOutFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "roll/PhotoStore.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>

namespace {

} // namespace

TXsJbxxPicOutForm::TXsJbxxPicOutForm(QWidget* AParent) : TDialogForm(AParent)
{
    setObjectName(QStringLiteral("XsJbxxPicOutForm"));
    setWindowTitle(U("学生照片按班导出"));
    resize(620, 560);
    bbtnOk->hide();
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    bbtnCancel->hide();

    auto* grid = new QGridLayout;
    BodyLayout()->addLayout(grid, 1);
    auto* place = new QGroupBox(U("选择学校和班级"), Body());
    auto* placeGrid = new QGridLayout(place);
    placeGrid->addWidget(new QLabel(U("学校"), place), 0, 0);
    cobXX = new QComboBox(place);
    cobXX->setObjectName(QStringLiteral("cobXX"));
    cobXX->setMaxVisibleItems(30);
    placeGrid->addWidget(cobXX, 0, 1);
    placeGrid->addWidget(new QLabel(U("班级"), place), 1, 0);
    cobBJ = new QComboBox(place);
    cobBJ->setObjectName(QStringLiteral("cobBJ"));
    cobBJ->setMaxVisibleItems(30);
    placeGrid->addWidget(cobBJ, 1, 1);
    grid->addWidget(place, 0, 0);

    auto* naming = new QGroupBox(U("导出文件命名方式"), Body());
    auto* namingGrid = new QGridLayout(naming);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"按姓名", "按学籍主号", "按学籍辅号", "按班内编号"};
    const char* objects[] = {"rabXM", "rabSFZ", "rabXJFH", "rabBNBH"};
    // The loop index is also the TNaming value and the index into the key list of PhotoFileName,
    // so captions, object names, enum and keys must keep the same order: 0 XM, 1 SFZ, 2 XJFH, 3
    // BNBH.
    for (int i = 0; i < 4; ++i) {
        rabNaming[i] = new QRadioButton(U(names[i]), naming);
        rabNaming[i]->setObjectName(QLatin1String(objects[i]));
        group->addButton(rabNaming[i], i);
        namingGrid->addWidget(rabNaming[i], i / 2, i % 2);
    }
    rabNaming[nmXM]->setChecked(true);
    ckbBJ = new QCheckBox(U("在文件名后附加班级名称"), naming);
    ckbBJ->setObjectName(QStringLiteral("ckbBJ"));
    namingGrid->addWidget(ckbBJ, 2, 0, 1, 2);
    grid->addWidget(naming, 0, 1);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(U("本班学生人数："), Body()));
    lblCount = new QLabel(Body());
    lblCount->setObjectName(QStringLiteral("lblCount"));
    countRow->addWidget(lblCount, 1);
    grid->addLayout(countRow, 1, 0, 1, 2);

    cdsStudent.SetName(QStringLiteral("cdsStudent"));
    AddTickField(cdsStudent);
    dbgStudent = new TDBGridEhVorendEx(Body());
    dbgStudent->setObjectName(QStringLiteral("dbgStudent"));
    teqa::buildColumns(dbgStudent, {teqa::tickColumn(), {"XM", "姓名"}, {"BNBH", "班内编号"}, {"SFZ", "学籍主号"}, {"XJFH", "学籍辅号"},
                                    {"ZP_COUNT", "照片数"}});
    dbgStudent->SetDataSource(&dsStudent);
    dbgStudent->Loaded();
    grid->addWidget(dbgStudent, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    auto action = [this, buttons](QAction*& a, const char* name, const char* caption) {
        a = new QAction(U(caption), this);
        a->setObjectName(QLatin1String(name));
        addAction(a);
        buttons->addWidget(ActionButton(a, Body()));
    };
    action(actAll, "actAll", "全选");
    action(actNoAll, "actNoAll", "全不选");
    action(actExport, "actExport", "导出");
    action(actClose, "actClose", "关闭");
    grid->addLayout(buttons, 3, 0, 1, 2);
    auto* note = new QLabel(U("提示：如果学生编号为空，将自动按系统内部编号命名。如果有重复编号，只保留其中一个。"), Body());
    note->setWordWrap(true);
    grid->addWidget(note, 4, 0, 1, 2);

    // Turns a member handler into a slot that runs inside UiSeams::Guard, because the handlers
    // throw AppError and an exception must not travel through Qt's signal delivery.
    const auto guarded = [this](void (TXsJbxxPicOutForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(actExport, &QAction::triggered, this, guarded(&TXsJbxxPicOutForm::actExportExecute));
    connect(actClose, &QAction::triggered, this, &QDialog::reject);
    connect(actAll, &QAction::triggered, this, [this] { TickAll(cdsStudent, true); });
    connect(actNoAll, &QAction::triggered, this, [this] { TickAll(cdsStudent, false); });
    // activated fires for a choice made by the user, even of the entry already shown, and not when
    // code changes the list. The handlers therefore compare with the last text, and code that
    // fills a list calls the handler itself.
    connect(cobXX, &QComboBox::activated, this, guarded(&TXsJbxxPicOutForm::cobXXSelect));
    connect(cobBJ, &QComboBox::activated, this, guarded(&TXsJbxxPicOutForm::cobBJSelect));
    EnableWhen(actExport, [this] { return cdsStudent.Active() && !cdsStudent.IsEmpty(); });
    EnableWhen({actAll, actNoAll, actClose}, {});
    FollowRules();
}

TXsJbxxPicOutForm::~TXsJbxxPicOutForm() = default;

// Ends by running the school handler directly, outside the guard, so a school without classes
// makes this method throw to its caller.
void TXsJbxxPicOutForm::LoadSchools(const QString& ASchoolCode, const QString& ASchoolName)
{
    LoadPhotoSchools(cobXX, WorkData, ASchoolCode, ASchoolName);
    cobXXSelect();
}

void TXsJbxxPicOutForm::cobXXSelect()
{
    const QString text = cobXX->currentText();
    if (text.isEmpty() || text == m_lastSchool)
        return;
    m_lastSchool = text;
    // Forgets the last class as well: two schools can both have a class of the same name, and
    // without the reset cobBJSelect would take the second one for already loaded and leave the
    // student list closed.
    m_lastClass = QStringLiteral("-1");
    // The old students and classes go before the server is asked, so a failed or empty answer
    // cannot leave another school's students ready for export.
    cdsStudent.Close();
    cobBJ->clear();
    UpdateActions();
    WorkData.SetData(OpenPhotoProc(82, QString(), cobXX->currentData().toString()));
    if (WorkData.IsEmpty()) {
        cobXX->setFocus();
        throw AppError(U("无法获得要导出学生照片的班级信息，可能学生不存在或您没有权限！"));
    }
    FillComboFromDataSet(cobBJ, WorkData, QStringLiteral("BJMC"), ClassToSelect, QStringLiteral("BJBH"));
    // The requested class applies to the first filled list only; later school changes start
    // without it.
    ClassToSelect.clear();
    cobBJSelect();
}

// Does nothing while either list is empty or the class is unchanged, so choosing the same class
// again keeps the ticks the user has set.
void TXsJbxxPicOutForm::cobBJSelect()
{
    const QString text = cobBJ->currentText();
    if (cobXX->currentText().isEmpty() || text.isEmpty() || text == m_lastClass)
        return;
    m_lastClass = text;
    cdsStudent.SetData(OpenPhotoProc(83, QString(), cobXX->currentData().toString(), cobBJ->currentData().toString()));
    lblCount->setText(QString::number(cdsStudent.RecordCount()));
    TickAll(cdsStudent, true);
    UpdateActions();
}

// Uses the field of the checked naming choice and falls back to XH when that field is blank. The
// class name is added in brackets when asked for: BNBH "07" in class "3-1" gives "07(3-1)". The
// result is still raw record text and must pass through PhotoFilePath before it is used as a path.
QString TXsJbxxPicOutForm::PhotoFileName() const
{
    static const char* keys[] = {"XM", "SFZ", "XJFH", "BNBH"};
    int naming = nmXM;
    for (int i = 0; i < 4; ++i) {
        if (rabNaming[i]->isChecked())
            naming = i;
    }
    QString name = FieldText(cdsStudent, keys[naming]).trimmed();
    if (name.isEmpty())
        name = FieldText(cdsStudent, "XH").trimmed();
    if (ckbBJ->isChecked())
        name += QLatin1Char('(') + FieldText(cdsStudent, "BJMC").trimmed() + QLatin1Char(')');
    return name;
}

QString TXsJbxxPicOutForm::PhotoFilePath(const QString& AFolder, const QString& AName)
{
    // Names come from records: nothing in them may choose another folder or an invalid name.
    QString name;
    // Control characters and reserved ones become "_" first, then leading dots and spaces are
    // dropped: "..\x" turns into ".._x" and then "_x", giving "_x.jpg". A name with nothing left
    // becomes "_".
    for (const QChar c : AName)
        name += (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("_");
    const QDir folder(AFolder);
    const QString path = folder.absoluteFilePath(name + QStringLiteral(".jpg"));
    // Second check on the finished path: its directory must be the chosen folder itself, otherwise
    // nothing is written.
    if (QFileInfo(path).absoluteDir() != QDir(folder.absolutePath()))
        throw AppError(U("文件名%1不正确").arg(AName));
    return path;
}

void TXsJbxxPicOutForm::actExportExecute()
{
    RequireSelection(cdsStudent, U("请先选择学生!"));
    const QString folder = UiSeams::GetExistingDirectory(this, U("请选择照片导出的目录"));
    if (folder.isEmpty())
        return;
    const QString classText = cobBJ->currentText();
    if (UiSeams::MessageDlg(U("确实要导出%1选中学生照片吗?").arg(classText), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    DisableGrid(dbgStudent);
    cdsStudent.First();
    if (ProgressForm) {
        ProgressForm->ProgressStart(cdsStudent.RecordCount(), true);
        ProgressForm->show();
    }
    UpdateActions();
    // Runs on every way out, whether the loop ends, the user cancels or a write throws, so the
    // grid cannot stay disabled or the progress window stay open.
    const auto finish = qScopeGuard([this] {
        cdsStudent.First();
        EnableGrid(dbgStudent);
        if (ProgressForm)
            ProgressForm->ProgressHide();
        UpdateActions();
    });
    int count = 0;
    for (; !cdsStudent.Eof(); cdsStudent.Next()) {
        if (!Ticked(cdsStudent))
            continue;
        // A true answer ends the export at once. Files already written stay in the folder, and the
        // closing message is not shown.
        if (ProgressForm
            && ProgressForm->ProgressStep(cdsStudent.RecNo(), U("正在导出学生%1的照片...").arg(FieldText(cdsStudent, "XM").trimmed())))
            return;
        // ZP_COUNT came with the student list, so students without a photo cost no server call. An
        // empty answer or empty picture below is likewise skipped without an error.
        if (cdsStudent.FieldByName(QStringLiteral("ZP_COUNT"))->AsInteger() == 0)
            continue;
        WorkData.SetData(OpenPhotoProc(21, FieldText(cdsStudent, "XH").trimmed(), cobXX->currentData().toString(), cobBJ->currentData().toString()));
        if (WorkData.IsEmpty())
            continue;
        const QByteArray picture = WorkData.FieldByName(QStringLiteral("ZP"))->AsBytes();
        if (picture.isEmpty())
            continue;
        const QString path = PhotoFilePath(folder, PhotoFileName());
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write leaves no half picture. An existing file of that name is replaced, which is also
        // why the later of two students with equal names is the one kept.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
            throw AppError(U("文件%1写入失败：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        ++count;
    }
    // Hidden here already, because the scope guard runs only after the message box below has been
    // closed.
    if (ProgressForm)
        ProgressForm->ProgressHide();
    UiSeams::MessageDlg(U("已成功导出%1学生照片(共%2张)到：\r\n\r\n%3").arg(classText).arg(count).arg(QDir::toNativeSeparators(folder)),
                        CcUi::mtInformation, QMessageBox::Ok);
}

int ShowXsJbxxPicOutForm(const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassName)
{
    TXsJbxxPicOutForm form;
    // Has to be set before LoadSchools, which fills the class list and uses it up.
    form.ClassToSelect = AClassName;
    form.LoadSchools(ASchoolCode, ASchoolName);
    if (!ASchoolName.isEmpty())
        form.setWindowTitle(form.windowTitle() + QLatin1Char('(') + ASchoolName + QLatin1Char(')'));
    return UiSeams::ExecModal(form);
}
