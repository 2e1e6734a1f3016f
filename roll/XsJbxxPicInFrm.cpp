/*
 * Imports a folder of student photos for the ticked classes of one school. bbtnOkClick reads the
 * files into groups, and ImportGroup takes each group through FindStudents, which matches file
 * names to students and checks rights, and StorePhotos, which saves the pictures. What passes
 * between these steps is TPhotoItem: a step sets its Failure or Imported, and later steps skip
 * items already decided. WorkData is scratch space replaced by each lookup, while cdsZP holds
 * first the stored photo rows and then the rows being sent. A school's classes and a folder must
 * be loaded before a run can start.
 */
#include "roll/XsJbxxPicInFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/UtilImage.h"
#include "platform/image/JpegStream.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Roll.h"
#include "roll/PhotoStore.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace {

namespace jbxx = protocol::open_xs_jbxx;

// Files go to the server a group at a time: one lookup, one read of the stored rows and one save
// a group instead of three calls a file. The bytes bound keeps a save a modest request.
constexpr int kGroupFiles = 32;
// Tested after a file is added, so a group may pass this bound by one file: at 4,100,000 bytes
// another 200,000 still join, and the group goes at 4,300,000.
constexpr qsizetype kGroupBytes = 4 * 1024 * 1024;

// The first answer opens the cache and later ones add their rows, so rights learned for one photo
// still serve the next ones.
void AppendAnswer(TClientDataSet& ACache, const QByteArray& APacket)
{
    if (ACache.Active())
        ACache.AppendData(APacket);
    else
        ACache.SetData(APacket);
}

} // namespace

// One file of a run on its way to the server.
struct TXsJbxxPicInForm::TPhotoItem {
    QFileInfo File;
    // The file name without its last extension; this is the value looked up as number or name.
    QString Stem;
    // The file's bytes as they are on disk. Stays empty when ReadFile refuses the file, so refused
    // files add nothing to a group's size.
    QByteArray Picture;
    // Empty until FindStudents has matched exactly one student; the same holds for the three
    // fields below.
    QString XH;
    QString NJM;
    QString XM; // listed with a failure once the student is known
    QString BJBH;
    TPhotoKeep Keep;
    QString Failure; // not empty: not imported, for this reason
    // Set by SaveRows after the server took the row. An item with neither this nor a Failure is
    // still waiting for the next step.
    bool Imported = false;
};

TXsJbxxPicInForm::TXsJbxxPicInForm(QWidget* AParent) : TDialogForm(AParent)
{
    setObjectName(QStringLiteral("XsJbxxPicInForm"));
    setWindowTitle(U("学生照片批量导入"));
    resize(640, 560);
    // The dialog's own buttons give way to the import and cancel actions created below.
    bbtnOk->hide();
    bbtnCancel->hide();

    auto* grid = new QGridLayout;
    BodyLayout()->addLayout(grid, 1);
    grid->addWidget(new QLabel(U("选择学校"), Body()), 0, 0);
    cobXX = new QComboBox(Body());
    cobXX->setObjectName(QStringLiteral("cobXX"));
    cobXX->setMaxVisibleItems(15);
    grid->addWidget(cobXX, 0, 1, 1, 2);
    grid->addWidget(new QLabel(U("照片存放路径"), Body()), 1, 0);
    edtPath = new QLineEdit(Body());
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setReadOnly(true);
    grid->addWidget(edtPath, 1, 1);
    sbtnPath = new QToolButton(Body());
    sbtnPath->setObjectName(QStringLiteral("sbtnPath"));
    sbtnPath->setText(U("选择"));
    grid->addWidget(sbtnPath, 1, 2);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(U("当前文件数:"), Body()));
    lblCount = new QLabel(Body());
    lblCount->setObjectName(QStringLiteral("lblCount"));
    countRow->addWidget(lblCount, 1);
    grid->addLayout(countRow, 2, 0, 1, 3);
    grid->addWidget(new QLabel(U("选择要导入照片的班级："), Body()), 3, 0, 1, 3);

    cdsBJ.SetName(QStringLiteral("cdsBJ"));
    // The tick column belongs to the client, so it is declared before the class list is loaded
    // into the dataset.
    AddTickField(cdsBJ);
    dbgBJ = new TDBGridEhVorendEx(Body());
    dbgBJ->setObjectName(QStringLiteral("dbgBJ"));
    teqa::buildColumns(dbgBJ, {teqa::tickColumn(), {"BJMC", "班级名称"}, {"BZRM", "班主任"}, {"STU_COUNT", "学生数"}, {"ZP_COUNT", "已有照片数"}});
    dbgBJ->SetDataSource(&dsBJ);
    dbgBJ->Loaded();
    grid->addWidget(dbgBJ, 4, 0, 1, 3);
    grid->setRowStretch(4, 1);

    auto* naming = new QGroupBox(U("本地照片命名方式"), Body());
    auto* namingRow = new QHBoxLayout(naming);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"按身份证", "按学籍辅号", "按班内编号", "按姓名"};
    // The index is the TNaming value: Naming() casts it back, and FindStudents uses it to pick the
    // lookup slot, the operation and the duplicate message. A changed order here must be made in
    // all of them.
    for (int i = 0; i < 4; ++i) {
        rabNaming[i] = new QRadioButton(U(names[i]), naming);
        group->addButton(rabNaming[i], i);
        namingRow->addWidget(rabNaming[i]);
    }
    rabNaming[nmSFZ]->setChecked(true);
    grid->addWidget(naming, 5, 0, 1, 3);

    auto action = [this](QAction*& a, const char* name, const char* caption, const char* hint) {
        a = new QAction(U(caption), this);
        a->setObjectName(QLatin1String(name));
        if (hint)
            a->setToolTip(U(hint));
        addAction(a);
    };
    action(actSelectAll, "actSelectAll", "全选", nullptr);
    action(actSelectNo, "actSelectNo", "全不选", nullptr);
    action(actImportOk, "actOk", "导入", "导入选中班级的学生照片");
    action(actCancel, "actCancel", "取消", nullptr);
    auto* buttons = new QHBoxLayout;
    for (QAction* a : {actSelectAll, actSelectNo, actImportOk, actCancel})
        buttons->addWidget(ActionButton(a, Body()));
    grid->addLayout(buttons, 6, 0, 1, 3);
    auto* note = new QLabel(U("提示：只能导入允许编辑的照片，照片请放置在同一个文件夹下。照片最大尺寸为420*300，"
                              "文件名为学生的身份证号、学籍辅号、班内编号或姓名，扩展名为jpg或jpeg。"),
                            Body());
    note->setWordWrap(true);
    grid->addWidget(note, 7, 0, 1, 3);

    // An in-memory list, created once here and emptied at the start of each run.
    cdsError.SetName(QStringLiteral("cdsError"));
    cdsError.AddField(QStringLiteral("ERRORNO"), ftInteger)->SetDisplayLabel(U("序号"));
    cdsError.AddField(QStringLiteral("XM"), ftString, 30)->SetDisplayLabel(U("姓名"));
    cdsError.AddField(QStringLiteral("FILENAME"), ftString, 200)->SetDisplayLabel(U("文件名"));
    cdsError.AddField(QStringLiteral("YY"), ftString, 200)->SetDisplayLabel(U("未导入原因"));
    cdsError.CreateDataSet();

    // Wraps a member handler in UiSeams::Guard, which is also where the exception that bbtnOkClick
    // rethrows after its clean-up arrives.
    const auto guarded = [this](void (TXsJbxxPicInForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(actImportOk, &QAction::triggered, this, guarded(&TXsJbxxPicInForm::bbtnOkClick));
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(actSelectAll, &QAction::triggered, this, [this] { TickAll(cdsBJ, true); });
    connect(actSelectNo, &QAction::triggered, this, [this] { TickAll(cdsBJ, false); });
    connect(cobXX, &QComboBox::activated, this, guarded(&TXsJbxxPicInForm::cobXXSelect));
    connect(sbtnPath, &QToolButton::clicked, this, [this] {
        UiSeams::Guard([this] {
            const QString folder = UiSeams::GetExistingDirectory(this, U("请选择照片存放的路径"), edtPath->text());
            if (!folder.isEmpty())
                SetFolder(folder);
        });
    });
    // Only the folder decides whether import is enabled; ticked classes are checked on the click.
    EnableWhen(actImportOk, [this] { return !edtPath->text().isEmpty(); });
    EnableWhen({actSelectAll, actSelectNo, actCancel}, {});
    FollowRules();
}

TXsJbxxPicInForm::~TXsJbxxPicInForm() = default;

// The class list is loaded by a direct call because QComboBox::activated comes from a user's
// choice, not from filling the box in code.
void TXsJbxxPicInForm::LoadSchools(const QString& ASchoolCode, const QString& ASchoolName)
{
    LoadPhotoSchools(cobXX, WorkData, ASchoolCode, ASchoolName);
    cobXXSelect();
}

void TXsJbxxPicInForm::cobXXSelect()
{
    const QString text = cobXX->currentText();
    // activated also comes when the same entry is picked again; returning here keeps the ticks the
    // user has already set.
    if (text.isEmpty() || text == m_lastSchool)
        return;
    m_lastSchool = text;
    // The box shows the school's name; its code travels as item data and goes into every lookup of
    // the run.
    m_school = cobXX->currentData().toString();
    // Another school's classes replace the list: lookups and counts use only the school chosen last.
    cdsBJ.SetData(OpenPhotoProc(91, QString(), m_school));
    cdsBJ.First();
    TickAll(cdsBJ, false);
}

QFileInfoList TXsJbxxPicInForm::PhotoFiles() const
{
    if (Path.isEmpty())
        return {};
    // Every plain file is taken, whatever its extension, so that a wrong type ends up in the list
    // of failures with a reason. Subfolders are not entered, which keeps the copies in bak out of
    // the next run.
    return QDir(Path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void TXsJbxxPicInForm::SetFolder(const QString& AFolder)
{
    // Counting only reads the folder: the files' permissions stay as they are.
    Path = QDir::cleanPath(AFolder) + QLatin1Char('/');
    // Both paths end in a slash because file names are appended directly: D:/zp gives D:/zp/ and
    // D:/zp/bak/.
    BakPath = Path + QStringLiteral("bak/");
    edtPath->setText(QDir::toNativeSeparators(AFolder));
    lblCount->setText(QString::number(PhotoFiles().size()));
    UpdateActions();
}

TXsJbxxPicInForm::TNaming TXsJbxxPicInForm::Naming() const
{
    for (int i = 0; i < 4; ++i) {
        if (rabNaming[i]->isChecked())
            return TNaming(i);
    }
    return nmSFZ;
}

QStringList TXsJbxxPicInForm::ChosenClasses()
{
    QStringList chosen;
    if (!cdsBJ.Active())
        return chosen;
    // The walk moves the grid's current row, so the position is saved and put back.
    const TBookmark mark = SaveBookmark(cdsBJ);
    for (cdsBJ.First(); !cdsBJ.Eof(); cdsBJ.Next()) {
        if (Ticked(cdsBJ))
            chosen << FieldText(cdsBJ, "BJBH").trimmed();
    }
    RestoreBookmark(cdsBJ, mark);
    return chosen;
}

void TXsJbxxPicInForm::bbtnOkClick()
{
    CheckAndRaise(Path.isEmpty() || !QDir(Path).exists(), U("请先选择要导入的照片存放的目录!!"), sbtnPath);
    RequireSelection(cdsBJ, U("请先选择要导入的班级!"));
    // The choice is taken once for the whole run; FindStudents compares each student's class with
    // this list, not with the ticks.
    m_chosen = ChosenClasses();
    const QStringList& chosen = m_chosen;
    // A lookup by number within the class carries one class, the first of the chosen list, so more
    // than one cannot be served in a run.
    CheckAndRaise(Naming() == nmBNBH && chosen.size() > 1, U("您选择了按班内编号导入，一次只能选择一个班级导入!"), dbgBJ);
    const QString question = U("您即将导入位于\"%1\"目录下的jpg或jpeg照片，照片尺寸大于420*300或有重名重号的学生将不被导人。\r\n\r\n"
                               "未导入成功的照片将被备份到\"%2\"子目录中，是否继续？")
                                 .arg(QDir::toNativeSeparators(Path), QDir::toNativeSeparators(BakPath));
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Asked of the server once per dialog and kept. With the default 否, ReadFile accepts no
    // picture smaller than the full size.
    if (SizeSetting.isEmpty())
        SizeSetting = RemoteServerDataModule->GetSysConfig(QStringLiteral("SF_IMPORT_PHOTO_SIZE_BAD"), U("否"));

    cdsError.EmptyDataSet();
    m_errorNo = 0;
    ImportedCount = 0;
    const QFileInfoList files = PhotoFiles();
    if (ProgressForm) {
        // The loop's steps reach the number of files, two short of this maximum, since the last
        // group and the refresh of the counts come after it.
        ProgressForm->ProgressStart(int(files.size()) + 2, true);
        ProgressForm->show();
    }
    UpdateActions();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The counts and the list of what was not imported come also after a cancel or a failure.
    const auto finish = [this] {
        // Must undo the override cursor exactly once per run, and before the list of failures
        // opens.
        QApplication::restoreOverrideCursor();
        try {
            RefreshCounts();
        } catch (const std::exception&) {
            // the run's own failure is the one to show
        }
        if (ProgressForm)
            ProgressForm->ProgressHide();
        UpdateActions();
        cdsError.First();
        ShowRecords(&dsError, nullptr, U("无法导入的照片(未导入%1张,已导入%2张)").arg(cdsError.RecordCount()).arg(ImportedCount),
                    U("关闭"));
    };
    try {
        QList<TPhotoItem> group;
        qsizetype groupBytes = 0;
        // With small files the count decides: 70 files go as 32, 32 and 6.
        const auto send = [&] {
            ImportGroup(group);
            group.clear();
            groupBytes = 0;
        };
        int n = 0;
        for (const QFileInfo& file : files) {
            ++n;
            // A cancel still imports the files read before it, as file after file would have.
            if (ProgressForm && ProgressForm->ProgressStep(n, U("正在导入照片(%1)...").arg(file.fileName())))
                break;
            group.append(ReadFile(file));
            groupBytes += group.last().Picture.size();
            if (group.size() >= kGroupFiles || groupBytes >= kGroupBytes)
                send();
        }
        // Sends the rest, also after a cancel. An empty group is harmless, as ImportGroup then
        // makes no call.
        send();
    } catch (...) {
        // The results are shown first, then the error goes on to the caller. The group is not sent
        // again from here.
        finish();
        throw;
    }
    finish();
}

void TXsJbxxPicInForm::AddFailure(const QString& AXM, const QFileInfo& AFile, const QString& AReason)
{
    cdsError.Append();
    cdsError.FieldByName(QStringLiteral("ERRORNO"))->SetAsInteger(++m_errorNo);
    cdsError.FieldByName(QStringLiteral("XM"))->SetAsString(AXM);
    cdsError.FieldByName(QStringLiteral("FILENAME"))->SetAsString(AFile.fileName());
    cdsError.FieldByName(QStringLiteral("YY"))->SetAsString(AReason);
    cdsError.Post();
    // The backup is a help for the user: a copy that fails does not stop the run.
    QDir().mkpath(BakPath);
    const QString target = BakPath + AFile.fileName();
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(target);
    QFile::copy(AFile.filePath(), target);
}

TXsJbxxPicInForm::TPhotoItem TXsJbxxPicInForm::ReadFile(const QFileInfo& AFile)
{
    TPhotoItem item;
    item.File = AFile;
    const QString name = AFile.fileName();
    // The last dot counts: "a.b.JPG" gives the stem "a.b" and the extension ".jpg". A name without
    // a dot has no extension and is refused below.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    item.Stem = dot < 0 ? name : name.left(dot);
    const auto failed = [&item](const QString& reason) {
        item.Failure = reason;
        return item;
    };
    if (ext != QLatin1String(".jpg") && ext != QLatin1String(".jpeg"))
        return failed(U("导入的照片必须是JPG或JPGE文件"));
    // The server refuses what is padded beyond the photo limit or cut short; so does the import,
    // before anything is sent.
    if (AFile.size() > kMaxPhotoBytes)
        return failed(U("照片文件过大(超过%1KB)").arg(kMaxPhotoBytes / 1024));
    int width = 0;
    int height = 0;
    if (!GetJpegSize(AFile.filePath(), width, height))
        return failed(U("获取文件尺寸失败"));
    // Width is limited to 300 and height to 420, so a picture lying on its side, 420 wide and 300
    // high, is refused as too large.
    if (width > 300 || height > 420)
        return failed(U("照片尺寸过大"));
    // Past the check above, this leaves exactly 300 by 420 unless the setting is 是: a picture of
    // 295 by 413 passes only with that setting.
    if ((width < 300 || height < 420) && SizeSetting != U("是"))
        return failed(U("照片尺寸不正确"));
    if (item.Stem.trimmed().isEmpty())
        return failed(U("文件名不正确"));
    QFile file(AFile.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return failed(U("照片保存错误！"));
    // Whether the whole picture decodes is the server's check of every photo it is sent; a
    // second decode here would double the import's largest cost.
    item.Picture = file.readAll();
    return item;
}

// Takes one group through lookup and save. Failures and counts are reported once at the end, so
// every item is decided at most once before it is listed.
void TXsJbxxPicInForm::ImportGroup(QList<TPhotoItem>& AItems)
{
    // Listed in the files' order, also what was decided before a call failed part-way.
    const auto list = [this, &AItems] {
        for (const TPhotoItem& item : AItems) {
            if (item.Imported)
                ++ImportedCount;
            else if (!item.Failure.isEmpty())
                AddFailure(item.XM, item.File, item.Failure);
        }
    };
    // Hands out pointers into AItems, so the list must not grow or shrink until the group is done.
    const auto waiting = [&AItems] {
        QList<TPhotoItem*> items;
        for (TPhotoItem& item : AItems) {
            if (item.Failure.isEmpty() && !item.Imported)
                items.append(&item);
        }
        return items;
    };
    try {
        if (const QList<TPhotoItem*> read = waiting(); !read.isEmpty())
            FindStudents(read);
        // The waiting items are collected anew, because FindStudents has just set a Failure on
        // those it could not match or allow.
        if (const QList<TPhotoItem*> found = waiting(); !found.isEmpty())
            StorePhotos(found);
    } catch (...) {
        list();
        throw;
    }
    list();
}

// Collects all matches of each stem first and judges them afterwards, so that no match, one match
// and several matches can be told apart.
void TXsJbxxPicInForm::FindStudents(const QList<TPhotoItem*>& AItems)
{
    struct Student {
        QString XH, NJM, XM, BJBH;
    };
    const TNaming naming = Naming();
    const QStringList& chosen = m_chosen;
    const QString lookupClass = naming == nmBNBH ? chosen.value(0) : QString();
    const auto ask = [&](int op, const QString& stems) {
        // Four slots, one per naming, with only the current one filled. Each call replaces
        // WorkData, so its rows must be read before the next call.
        QStringList lookup(4);
        lookup[naming] = stems;
        WorkData.SetData(OpenPhotoProc(op, QString(), m_school, lookupClass, QString(), lookup));
    };
    const auto student = [this] {
        return Student{FieldText(WorkData, "XH").trimmed(), FieldText(WorkData, "NJM").trimmed(), FieldText(WorkData, "XM").trimmed(),
                       FieldText(WorkData, "BJBH").trimmed()};
    };
    // Both tables are indexed by TNaming: the first asks for a single stem, the second for a
    // joined list whose answer rows carry ITEM.
    static const int one[] = {jbxx::BySfzStem, jbxx::ByXjfhStem, jbxx::ByBnbhStem, jbxx::ByNameStem};
    static const int many[] = {jbxx::BySfzStems, jbxx::ByXjfhStems, jbxx::ByBnbhStems, jbxx::ByNameStems};
    QList<QList<Student>> found(AItems.size());
    QStringList stems;
    QList<int> asked; // the item of each stem sent together
    for (int i = 0; i < AItems.size(); ++i) {
        if (!AItems[i]->Stem.contains(QLatin1Char(jbxx::kItemSeparator))) {
            stems.append(AItems[i]->Stem);
            asked.append(i);
            continue;
        }
        // A file name may hold a line break, which would split the list: such a stem is asked alone.
        ask(one[naming], AItems[i]->Stem);
        for (WorkData.First(); !WorkData.Eof(); WorkData.Next())
            found[i].append(student());
    }
    if (!stems.isEmpty()) {
        ask(many[naming], stems.join(QLatin1Char(jbxx::kItemSeparator)));
        for (WorkData.First(); !WorkData.Eof(); WorkData.Next()) {
            // ITEM counts from 1 within the stems sent together, not within the group. If the
            // second of three files was asked alone, asked is {0, 2}, and ITEM 2 leads to
            // found[2].
            const int at = WorkData.FieldByName(QStringLiteral("ITEM"))->AsInteger() - 1;
            if (at >= 0 && at < asked.size())
                found[asked[at]].append(student());
        }
    }

    static const char* same[] = {"存在相同学籍主号的学生", "存在相同学籍辅号的学生", "存在相同班内编号的学生", "存在相同姓名的学生"};
    for (int i = 0; i < AItems.size(); ++i) {
        TPhotoItem& item = *AItems[i];
        QList<Student>& students = found[i];
        // Names repeat across a school, so namesakes outside the chosen classes are dropped before
        // duplicates are judged: two students of one name, one of them in a chosen class, still
        // give a clear match.
        if (naming == nmXM && !students.isEmpty()) {
            students.removeIf([&chosen](const Student& s) { return !chosen.contains(s.BJBH); });
            if (students.isEmpty()) {
                item.Failure = U("在选中班级中找不到相应的学生");
                continue;
            }
        }
        if (students.isEmpty())
            item.Failure = U("数据库中找不到相应的学生");
        else if (students.size() > 1)
            item.Failure = U(same[naming]);
        if (!item.Failure.isEmpty())
            continue;
        const Student& s = students.first();
        // Filled before the class and rights checks, so that a refusal by either is listed with
        // the student's name.
        item.XH = s.XH;
        item.NJM = s.NJM;
        item.XM = s.XM;
        item.BJBH = s.BJBH;
        if (!chosen.contains(s.BJBH))
            item.Failure = U("不是所选班级的学生");
        else if (!CanImportPhoto(s.XH, s.NJM, s.BJBH))
            item.Failure = U("无导入照片权限！");
    }
}

void TXsJbxxPicInForm::StorePhotos(const QList<TPhotoItem*>& AItems)
{
    // Several files can lead to one student; the stored row is asked for once.
    QStringList students;
    for (const TPhotoItem* item : AItems) {
        if (!students.contains(item->XH))
            students.append(item->XH);
    }
    // The stored rows lend what a new row keeps; the pictures themselves are not read.
    cdsZP.SetData(OpenPhotoProc(jbxx::PhotoRows, students.join(QLatin1Char(jbxx::kItemSeparator)), m_school));
    // Done for all items before the first save, because SaveRows empties cdsZP for its own rows.
    for (TPhotoItem* item : AItems)
        item->Keep = cdsZP.Locate(QStringLiteral("XH"), item->XH) ? PhotoKeep(&cdsZP) : PhotoKeep(nullptr);
    // One change set holds a student once: a second file of his (his number's other spelling)
    // goes in the next, after the first, as file after file would.
    QList<TPhotoItem*> set;
    for (TPhotoItem* item : AItems) {
        // Files for students A, B and A again are saved as {A, B} and then {A}, so the later
        // file's picture is the one that stays.
        if (std::any_of(set.cbegin(), set.cend(), [item](const TPhotoItem* other) { return other->XH == item->XH; })) {
            SaveRows(set);
            set.clear();
        }
        set.append(item);
    }
    SaveRows(set);
}

// Sends one set and narrows it down after each refusal. The list is taken by value because the
// loop removes items from it; no student may occur in it twice, as a refusal is traced back by XH.
void TXsJbxxPicInForm::SaveRows(QList<TPhotoItem*> AItems)
{
    const auto failure = [](const QString& refusal) {
        const QString damaged = U("照片已损坏或不完整");
        // Only the message about a damaged picture reaches the user, cut to its fixed beginning;
        // any other refusal becomes the general save error.
        return refusal.startsWith(damaged) ? damaged : U("照片保存错误！");
    };
    // The server stores a change set whole or not at all: the photo it refused is listed and the
    // others are sent again.
    while (!AItems.isEmpty()) {
        while (!cdsZP.IsEmpty())
            cdsZP.Delete();
        // Merging drops the deletions from the change log, so the set sent holds just the rows
        // appended next and does not delete stored photos.
        cdsZP.MergeChangeLog();
        for (const TPhotoItem* item : AItems)
            AppendPhotoRow(cdsZP, item->XH, item->NJM, item->Keep, item->Picture);
        QString refusedXh;
        QString refusal;
        const bool saved = SavePhotoRows(cdsZP, [&](TClientDataSet& rows, int code, const QString& message) {
            // The refused row has its code; the others were only not applied with it.
            if (code != 0 && refusedXh.isEmpty()) {
                refusedXh = FieldText(rows, "XH").trimmed();
                refusal = message;
            }
        });
        if (saved) {
            for (TPhotoItem* item : AItems)
                item->Imported = true;
            return;
        }
        const auto refused =
            std::find_if(AItems.begin(), AItems.end(), [&refusedXh](const TPhotoItem* item) { return item->XH == refusedXh; });
        if (refused == AItems.end()) {
            // A refusal not pinned to one row: each photo alone, so that none keeps another out.
            if (AItems.size() == 1) {
                // A single photo cannot be narrowed down further; this also ends the recursion
                // below.
                AItems.first()->Failure = failure(refusal);
                return;
            }
            for (TPhotoItem* item : AItems)
                SaveRows({item});
            return;
        }
        (*refused)->Failure = failure(refusal);
        // The server checks the rows in order: those before the refused one passed and go as they
        // are, the rest is sent again, so that each photo travels at most twice.
        const QList<TPhotoItem*> passed(AItems.begin(), refused);
        // With A, B, C, D and C refused, passed holds A and B and the loop goes on with D. The
        // copy has to be made before this erase, which invalidates the iterator.
        AItems.erase(AItems.begin(), refused + 1);
        if (!passed.isEmpty())
            SaveRows(passed);
    }
}

// The right for the whole grade is tried first, and the student's own right is asked for only when
// the grade does not grant it. Both answers are cached, so a class of one grade usually costs a
// single call.
bool TXsJbxxPicInForm::CanImportPhoto(const QString& AXH, const QString& ANJM, const QString& ABJBH)
{
    const QString keys = QStringLiteral("XXDM;NJM");
    // Grades are cached by school and grade together, since the user may switch schools while the
    // dialog stays open.
    const QVariantList pair{m_school, ANJM};
    if (!GradeRights.Active() || !GradeRights.Locate(keys, pair))
        AppendAnswer(GradeRights, OpenPhotoProc(31, AXH, m_school, ABJBH, ANJM));
    if (GradeRights.Locate(keys, pair) && FieldText(GradeRights, "CanAdd").trimmed() == QLatin1String("1"))
        return true;
    if (!StudentRights.Active() || !StudentRights.Locate(QStringLiteral("XH"), AXH))
        AppendAnswer(StudentRights, OpenPhotoProc(33, AXH, m_school, ABJBH, ANJM));
    // A row for the student decides by itself, whatever the grade's answer was.
    if (StudentRights.Locate(QStringLiteral("XH"), AXH))
        return FieldText(StudentRights, "CanEditZP").trimmed() == QLatin1String("1");
    return true;
}

void TXsJbxxPicInForm::RefreshCounts()
{
    if (!cdsBJ.Active() || m_school.isEmpty())
        return;
    // The fresh counts go into WorkData and are copied over row by row; loading them into cdsBJ
    // would lose the user's ticks.
    WorkData.SetData(OpenPhotoProc(91, QString(), m_school));
    const TBookmark mark = SaveBookmark(cdsBJ);
    for (cdsBJ.First(); !cdsBJ.Eof(); cdsBJ.Next()) {
        if (WorkData.Locate(QStringLiteral("BJBH"), FieldText(cdsBJ, "BJBH").trimmed())) {
            cdsBJ.Edit();
            cdsBJ.FieldByName(QStringLiteral("ZP_COUNT"))->SetAsInteger(WorkData.FieldByName(QStringLiteral("ZP_COUNT"))->AsInteger());
            cdsBJ.Post();
        }
    }
    // The counts are for display, so they are not left behind as pending changes.
    cdsBJ.MergeChangeLog();
    RestoreBookmark(cdsBJ, mark);
}

int ShowXsJbxxPicInForm(const QString& ASchoolCode, const QString& ASchoolName, TClientDataSet* AGradeRights,
                        TClientDataSet* AStudentRights)
{
    TXsJbxxPicInForm form;
    // Rights the caller has already loaded fill the caches before the dialog opens, which spares a
    // call for those grades and students.
    if (AGradeRights && AGradeRights->Active())
        form.GradeRights.SetData(AGradeRights->Data());
    if (AStudentRights && AStudentRights->Active())
        form.StudentRights.SetData(AStudentRights->Data());
    form.LoadSchools(ASchoolCode, ASchoolName);
    return UiSeams::ExecModal(form);
}
