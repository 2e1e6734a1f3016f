/*
 * Imports the scores of one school grade from an Excel sheet. Prepare loads the courses and
 * classes the user ticks, CheckParams turns the choices into the fields of TargetDataSet, and
 * ImportRows then saves the sheet row by row. Field names join a course code and a grade kind or
 * sub-item code with an underscore, and the later steps split them again. Students and their
 * stored grades are read ahead in bulk, while changed rows wait in a queue that SavePending sends
 * in batches. Queued and Stored tie a sheet row to the moment its last grade reached the server.
 * The second form widens the import to several schools.
 */
#include "exchange/ImportCJFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/MBDM.h"
#include "protocol/GradeScores.h"
#include "protocol/Grades.h"
#include "protocol/UserKind.h"

#include "platform/dataset/AppError.h"
#include "protocol/StudentImport.h"
#include "protocol/Values.h"
#include "protocol/SchoolCode.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lookup = protocol::pub_open_stu_import;
using namespace ImportItems;

namespace {

namespace cj = protocol::open_xs_cj;
namespace save = protocol::open_xs_cj_save;

// The sub-item code of a row that holds a course's whole grade. KS, PS and ZP columns all map to
// it, so the three scores of one student and course share one stored row.
const QString kWhole = QStringLiteral("*");
// The field of the exam ticket number. It stands among the score columns without being one, so
// each loop over score columns has to pass it by, as it does BZ.
const QString kTicket = QStringLiteral("KSXH");

// A page of a ticked list with "全选" and "全不选" and its notes.
QListWidget* ListPage(QTabWidget* pages, QWidget*& page, const QString& caption, const QString& heading, const QString& note)
{
    // The new page goes back through the reference parameter, the list through the return value.
    // The note is the last label created on the page, which is how the constructor finds it again.
    page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(heading, page));
    auto* row = new QHBoxLayout;
    auto* list = new QListWidget(page);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    // Each button captures its own value of on, so the one loop makes a button that ticks
    // everything and one that clears it.
    for (const bool on : {true, false}) {
        auto* b = new QPushButton(on ? QStringLiteral("全选") : QStringLiteral("全不选"), page);
        QObject::connect(b, &QPushButton::clicked, list, [list, on] {
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* label = new QLabel(note, page);
    label->setWordWrap(true);
    layout->addWidget(label);
    pages->addTab(page, caption);
    return list;
}

// The caption is only for the eye: the key kept under UserRole is what Ticked returns and what the
// datasets are searched by. Items start ticked, so an untouched list means everything is imported.
void AddTicked(QListWidget* list, const QString& key, const QString& caption)
{
    auto* item = new QListWidgetItem(caption, list);
    item->setData(Qt::UserRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
}

// A field the dataset lacks is passed over silently, so the same series of calls serves datasets
// with different columns.
void SetField(TClientDataSet& ds, const char* name, const QString& value)
{
    if (TField* f = ds.FindField(QLatin1String(name)))
        f->SetAsString(value);
}

// Compares the whole caption, so the text passed in must be exactly the one the base form gave its
// label. Returns null when no label has it.
QLabel* LabelOf(QGroupBox* group, const QString& text)
{
    for (QLabel* l : group->findChildren<QLabel*>())
        if (l->text() == text)
            return l;
    return nullptr;
}

} // namespace

// Reshapes the base wizard's parameter step and adds the class and course pages. ExamTypeCode,
// GradeCode and TermExam are still unset while this runs, so whatever depends on them waits for
// Prepare.
TImportCJForm::TImportCJForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                             const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportBaseForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId)
{
    // Each faulty cell is named where the user finds it in his file, all at once.
    ListsFileCells = true;
    pgcParam->setTabText(0, QStringLiteral("1.常规"));
    lblCount = LabelOf(grbExcel, QStringLiteral("最大记录数"));
    // The base form's limit on records becomes an average class size here, because CheckParams
    // multiplies it by the number of ticked classes.
    lblCount->setText(QStringLiteral("班平均学生数"));
    cedtCount->setText(QStringLiteral("60"));
    ckbXX->hide();
    lstClass = ListPage(pgcParam, tabClass, QStringLiteral("2.选择导入班级"), QStringLiteral("选择要导入的班级："),
                        QStringLiteral("注：一次只能导入一个年级成绩。普通用户只能导入自己任教的课程成绩。"));
    lstCourse = ListPage(pgcParam, tabCourse, QStringLiteral("3.选择导入课程"), QStringLiteral("选择要导入的课程："),
                         QStringLiteral("提示：有分项的课程和无分项的课程不能放在一起导入，在班级课程中没设置的课程导入时将被忽略。"));
    lblCourseNote = tabCourse->findChildren<QLabel*>().last();
    auto* kinds = new QGroupBox(QStringLiteral("导入的成绩类型"), tabCourse);
    auto* kindRow = new QHBoxLayout(kinds);
    ckbKS = new QCheckBox(QStringLiteral("考试成绩"), kinds);
    ckbKS->setChecked(true);
    ckbZP = new QCheckBox(QStringLiteral("总评成绩"), kinds);
    ckbPS = new QCheckBox(QStringLiteral("平时成绩"), kinds);
    ckbFX = new QCheckBox(QStringLiteral("导入分项成绩"), kinds);
    for (QCheckBox* b : {ckbKS, ckbZP, ckbPS, ckbFX})
        kindRow->addWidget(b);
    tabCourse->layout()->addWidget(kinds);
    // Sub-item scores and whole grades exclude each other, so ticking ckbFX disables the other
    // three. Clearing it gives back only what the exam allows: ZP unless the exam type is 22, PS
    // only for a term exam. A disabled box keeps its tick, which is why later code asks for
    // isEnabled as well as isChecked.
    connect(ckbFX, &QCheckBox::toggled, this, [this](bool on) {
        ckbKS->setEnabled(!on);
        ckbZP->setEnabled(!on && ExamTypeCode != QLatin1String("22"));
        ckbPS->setEnabled(!on && TermExam);
    });
    lstClass->setObjectName(QStringLiteral("lstClass"));
    lstCourse->setObjectName(QStringLiteral("lstCourse"));
}

// Must run after the exam type, grade and TermExam are set and before the form is shown, since the
// boxes, the course list and the class list all depend on them.
void TImportCJForm::Prepare()
{
    ckbPS->setEnabled(TermExam);
    ckbZP->setEnabled(ExamTypeCode != QLatin1String("22"));
    ckbFX->setEnabled(TermExam);
    LoadCourseData();
    // The classes, also the wizard's list that a class key is resolved against.
    cdsClass->Close();
    // The definitions are cleared first so that a repeated call does not add the same three fields
    // again.
    cdsClass->FieldDefs().Clear();
    cdsClass->FieldDefs().Add(QStringLiteral("BJBH"), ftString, 8);
    cdsClass->FieldDefs().Add(QStringLiteral("BJMC"), ftString, 20);
    cdsClass->FieldDefs().Add(QStringLiteral("XXDM"), ftString, protocol::kSchoolCodeWidth);
    cdsClass->CreateDataSet();
    lstClass->clear();
    lstCourse->clear();
    // A course list without a class column, as one read for a whole grade may be, fills the course
    // page only. cdsClass then stays empty, and LoadClasses has to supply the classes.
    const bool classes = cdsCourseList.FindField(QStringLiteral("BJBH"));
    for (cdsCourseList.First(); !cdsCourseList.Eof(); cdsCourseList.Next()) {
        const QString bjbh = classes ? FieldText(cdsCourseList, "BJBH") : QString();
        // A class appears in the course list once for each of its courses. Two classes with the
        // same three courses make six rows, from which this test keeps two classes and the scan
        // below keeps three courses.
        if (classes && !cdsClass->Locate(QStringLiteral("BJBH"), bjbh)) {
            AddTicked(lstClass, bjbh, FieldText(cdsCourseList, "BJMC"));
            cdsClass->Append();
            SetField(*cdsClass, "BJBH", bjbh);
            SetField(*cdsClass, "BJMC", FieldText(cdsCourseList, "BJMC"));
            SetField(*cdsClass, "XXDM", SchoolCode);
            cdsClass->Post();
        }
        const QString xkm = FieldText(cdsCourseList, "XKM");
        bool listed = false;
        // The list widget itself is the record of the courses already seen, so the order of first
        // appearance becomes the order of the list and later of the sheet's columns.
        for (int i = 0; i < lstCourse->count() && !listed; ++i)
            listed = lstCourse->item(i)->data(Qt::UserRole).toString() == xkm;
        if (!listed)
            AddTicked(lstCourse, xkm, FieldText(cdsCourseList, "XKSM"));
    }
}

// Fetches the courses and the sub-items for the same school, year, term, exam and grade. Sub-items
// come for all class kinds together and are filtered by ClassKind once the classes are chosen.
void TImportCJForm::LoadCourseData()
{
    const auto open = [this](int op) {
        return teqa::openProc(cj::Proc, op,
                              protocol::Values<cj::Proc>{{"school", SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                         {"exam", ExamTypeCode}, {"grade", GradeCode}});
    };
    cdsCourseList.SetData(open(cj::ImportCourses));
    cdsSubItems.SetData(open(cj::ImportSubItems));
}

// Returns the keys in list order, and BuildImportColumns lays out its columns in that order.
QStringList TImportCJForm::Ticked(QListWidget* List) const
{
    QStringList keys;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            keys << List->item(i)->data(Qt::UserRole).toString();
    return keys;
}

QString TImportCJForm::KeyWords() const
{
    // Paired with KeyBoxes by position. A key box added or moved there needs the same change here,
    // or the confirmation text names the wrong key.
    const QStringList words{QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("学籍主号"), QStringLiteral("学籍辅号"),
                            QStringLiteral("义教卡号"), QStringLiteral("班内编号"), QStringLiteral("学校")};
    QStringList keys;
    for (int i = 0; i < KeyBoxes.size(); ++i)
        if (KeyBoxes[i]->isChecked())
            keys << words[i];
    return keys.join(QLatin1Char(','));
}

void TImportCJForm::ShowPage(QWidget* Page) { pgcParam->setCurrentWidget(Page); }

void TImportCJForm::CheckCount(int AMax, const QString& AMessage)
{
    bool ok = false;
    const int n = cedtCount->text().trimmed().toInt(&ok);
    // The page is switched before the check because a control on a page behind another cannot take
    // the focus that Check gives it. With a limit of 100, empty text, letters, 0 and 101 are all
    // refused.
    if (!ok || n < 1 || n > AMax)
        ShowPage(tabCommon);
    Check(!ok || n < 1 || n > AMax, AMessage, cedtCount);
}

// Besides checking, this sets MaxCount, ClassKind and the fields of TargetDataSet, which the
// import relies on. The first failed check leaves by an exception, so the order matters: the class
// kind must be known before sub-items are looked up, and both before the columns are built.
void TImportCJForm::CheckParams()
{
    CheckCount(100, QStringLiteral("班平均学生数不能为空或0且不能超过100"));
    // The class box is not counted, because a class alone matches many students and cannot single
    // out the one a row belongs to.
    const bool keyed = ckbXM->isChecked() || ckbSFZ->isChecked() || ckbXJFH->isChecked() || ckbXNBH->isChecked() || ckbBNBH->isChecked();
    if (!keyed)
        ShowPage(tabCommon);
    Check(!keyed, QStringLiteral("请先设置导入学生查找方式!"), grbSearchKey);
    const bool subItems = ckbFX->isChecked();
    // ZP and PS count only while enabled, since a box may be disabled with its tick still set. KS
    // needs no such test: it is disabled only under ckbFX, and then this result is not used.
    const bool kinds = ckbKS->isChecked() || (ckbZP->isEnabled() && ckbZP->isChecked()) || (ckbPS->isEnabled() && ckbPS->isChecked());
    if (!subItems && !kinds)
        ShowPage(tabCourse);
    Check(!subItems && !kinds, QStringLiteral("请选择要导入的成绩类型! 如果要导入分项成绩，请选中'导入分项成绩'"), nullptr);
    const QStringList classes = Ticked(lstClass), courses = Ticked(lstCourse);
    if (classes.isEmpty())
        ShowPage(tabClass);
    Check(classes.isEmpty(), QStringLiteral("请选择要导入的班级!"), lstClass);
    // An upper bound on the rows: 3 ticked classes at an average of 60 students give 180.
    MaxCount = int(classes.size()) * cedtCount->text().trimmed().toInt();
    if (courses.isEmpty())
        ShowPage(tabCourse);
    Check(courses.isEmpty(), QStringLiteral("请选择要导入的课程!"), lstCourse);
    // One class kind: the sub-items are set per kind.
    ClassKind.clear();
    // The first ticked class sets the kind and the others are compared with it. Any course row of
    // a class will do for reading its kind, so searching by class number alone is enough.
    for (const QString& bjbh : classes) {
        cdsCourseList.Locate(QStringLiteral("BJBH"), bjbh);
        const QString kind = FieldText(cdsCourseList, "BJLXM");
        if (ClassKind.isEmpty())
            ClassKind = kind;
        if (kind != ClassKind)
            ShowPage(tabClass);
        Check(kind != ClassKind,
              QStringLiteral("%1的班级类型与所选的其他班不同。请重新选择导入班级，在导入成绩时所选班级的类型应相同。!").arg(FieldText(cdsCourseList, "BJMC")),
              lstClass);
    }
    // Only a term exam can have sub-items. Each ticked course must then fit the chosen mode,
    // divided courses with ckbFX and undivided ones without it, so one sheet does not mix the two.
    if (TermExam) {
        for (const QString& xkm : courses) {
            // Both keys are needed: a course may be divided for one class kind and undivided for
            // another.
            const bool divided = cdsSubItems.Locate(QStringLiteral("XKM;BJLXM"), QVariantList{xkm, ClassKind});
            cdsCourseList.Locate(QStringLiteral("XKM"), xkm);
            const QString name = FieldText(cdsCourseList, "XKSM");
            if (divided != subItems)
                ShowPage(tabCourse);
            Check(subItems && !divided, QStringLiteral("您选择了导入分项成绩，但%1课程没有分项，请重新选择导入课程。").arg(name), lstCourse);
            Check(!subItems && divided, QStringLiteral("%1课程定义了分项，必须按照分项成绩导入，请重新选择导入课程。").arg(name), lstCourse);
        }
    }
    // When no column results, the target is left closed with no field definitions, and the field
    // count tested next tells the user so.
    if (!BuildImportColumns(subItems))
        ShowPage(tabCourse);
    Check(TargetDataSet->FieldCount() == 0,
          QStringLiteral("您选择了导入分项成绩，但要导入的全部课程没有成绩分项，请与学校管理员联系设置成绩分项或重新设置导入的成绩类型!"), nullptr);
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入班级：%4 个。\r\n"
                                        "导入课程：%5 门。\r\n检索方法：按\"%6\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text())
                             .arg(MaxCount)
                             .arg(classes.size())
                             .arg(courses.size())
                             .arg(KeyWords());
    // Declining leaves by an exception, like a failed check. The columns already built do no harm,
    // because the next attempt starts by clearing them.
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// Rebuilds TargetDataSet as the description of the sheet's score columns. For a course coded 02
// and named 英语, ticking KS and ZP gives 02_KS titled 英语考试分 and 02_ZP titled 英语总评分; KS alone gives
// 02_KS titled just 英语. A sub-item coded 1 and named 听力 gives 02_1 titled 听力(英语). Returns false,
// with no dataset created, when there is no score column.
bool TImportCJForm::BuildImportColumns(bool SubItems)
{
    TClientDataSet& target = *TargetDataSet;
    target.Close();
    target.FieldDefs().Clear();
    QList<QPair<QString, QString>> columns; // field, title
    const QList<QPair<QCheckBox*, QString>> kinds{{ckbKS, QStringLiteral("KS")}, {ckbPS, QStringLiteral("PS")}, {ckbZP, QStringLiteral("ZP")}};
    QList<QPair<QString, QString>> chosen; // kind, title suffix
    // isHidden reports only a hide() on the box itself, as the second form does with PS. isVisible
    // would also be false while another page is in front, and would drop kinds the user had
    // ticked.
    for (const auto& [box, kind] : kinds)
        if (!box->isHidden() && box->isEnabled() && box->isChecked())
            chosen << qMakePair(kind, box == ckbKS ? QStringLiteral("考试分") : box == ckbPS ? QStringLiteral("平时分") : QStringLiteral("总评分"));
    for (const QString& xkm : Ticked(lstCourse)) {
        cdsCourseList.Locate(QStringLiteral("XKM"), xkm);
        const QString name = FieldText(cdsCourseList, "XKSM");
        if (SubItems) {
            // Matches both the course and the class kind, so a course without sub-items for this
            // kind adds no column.
            for (cdsSubItems.First(); !cdsSubItems.Eof(); cdsSubItems.Next())
                if (FieldText(cdsSubItems, "XKM") == xkm && FieldText(cdsSubItems, "BJLXM") == ClassKind)
                    columns << qMakePair(xkm + u'_' + FieldText(cdsSubItems, "FXM"),
                                         FieldText(cdsSubItems, "FXSM") + u'(' + name + u')');
            continue;
        }
        for (const auto& [kind, suffix] : chosen)
            columns << qMakePair(xkm + u'_' + kind, chosen.size() > 1 ? name + suffix : name);
    }
    // Decided before the ticket number and the remark join the list, because those two alone do
    // not make an import.
    const bool made = !columns.isEmpty();
    // Ticket number and remark belong to whole grades, and the ticket number only to exam types 21
    // and 22. SaveRow finds both columns by the titles given here, so the wording must agree in
    // both places.
    if (!SubItems && made) {
        if (ExamTypeCode == QLatin1String("21") || ExamTypeCode == QLatin1String("22"))
            columns << qMakePair(kTicket, QStringLiteral("准考证号"));
        columns << qMakePair(QStringLiteral("BZ"), QStringLiteral("备注"));
    }
    if (!made)
        return false;
    // Score fields are text too, since a cell may name a grade type instead of holding a number.
    for (const auto& [field, title] : columns)
        target.FieldDefs().Add(field, ftString, field == QLatin1String("BZ") ? 40 : 20);
    target.CreateDataSet();
    for (const auto& [field, title] : columns) {
        target.FieldByName(field)->SetDisplayLabel(title);
        target.FieldByName(field)->SetTag(ikNone);
    }
    return true;
}

// Only the ticket number and the remark may be left out; score columns are required.
bool TImportCJForm::IsRequiredField(const QString& FieldName) { return FieldName != kTicket && FieldName != QLatin1String("BZ"); }

// Adds a check of the scores to the base form's checks. Faults are recorded cell by cell while the
// loops go on, in keeping with ListsFileCells.
void TImportCJForm::CheckData()
{
    TImportBaseForm::CheckData();
    // A cell naming a grade type is stored as that type (below); any other is a score.
    QStringList gradeTypes;
    // Without the data module, the code table or its name column the list stays empty, and a cell
    // naming a grade type is then judged as a score.
    if (TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("dsCJLX")) : nullptr;
        source && source->DataSet() && source->DataSet()->FindField(QStringLiteral("CJLXSM"))) {
        TClientDataSet& cjlx = *source->DataSet();
        const int name = cjlx.FieldByName(QStringLiteral("CJLXSM"))->Index();
        for (int row = 0; row < cjlx.RowCount(); ++row)
            gradeTypes << cjlx.TextAt(row, name);
    }
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        // A column may have no field item, so the null test has to come first.
        if (!item || item->IsKey || item->FieldName == kTicket || item->FieldName == QLatin1String("BZ"))
            continue;
        for (int r = 0; r < Excel().RowCount(); ++r) {
            const QString value = Excel().Cell(r, c).trimmed();
            if (Excel().IsSkipped(r) || gradeTypes.contains(value))
                continue;
            const QString refusal = protocol::ScoreRefusal(Excel().ColTitle(c), value);
            if (refusal.isEmpty())
                continue;
            // r and c count from the start of the data block, while faults are placed by sheet
            // position: with FirstRow 4, block row 2 is sheet row 6.
            const int row = r + Run->FirstRow, col = c + Run->FirstCol;
            Run->CellFault(row, col, Run->CellPlace(row, col) + QStringLiteral("的") + refusal);
        }
    }
}

// The count of rows per student must start afresh with each run, or a repeated import would report
// its students as duplicates of the run before.
void TImportCJForm::ResetResults()
{
    TImportBaseForm::ResetResults();
    RowsOfStudent.clear();
}

// Turns a row's key cells into a compact JSON object such as {"BJBH":"0101","XM":"张三"}.
// QJsonObject keeps its keys sorted, so rows with equal key cells give the same text. ReadAhead
// relies on that to drop repeats, and FindStudents to find the answers again.
void TImportCJForm::BuildSearchCondition(int Row, QString& Cond)
{
    // The keys and their values as such: the server binds every value.
    QJsonObject keys;
    for (int c = 0; c < Excel().ColCount(); ++c)
        if (Excel().ColIsKey(c))
            keys.insert(Excel().ColFieldName(c).toUpper(), Excel().Cell(Row, c));
    Cond = QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact));
}

void TImportCJForm::FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                                 TClientDataSet& Data)
{
    // The scope is part of the key because the same condition can match other students in another
    // school. Entries are left in place, as several rows may share one condition. A condition not
    // read ahead is asked for on its own below.
    if (const auto ahead = FoundAhead.constFind(ScopeSchool + u'\n' + Cond); ahead != FoundAhead.constEnd()) {
        Data.SetData(*ahead);
        return;
    }
    Data.SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GradeStudents}, {"id", UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", ScopeSchool},
                                   {"function", -1}, {"grade", GradeCode}, {"condition", Cond}}));
}

// Wraps the base form's row loop with the bulk read before it and the sending of the last batch
// after it.
void TImportCJForm::ImportRows()
{
    // Empties the caches and queues however the run ends. Packets left behind would show a later
    // run grades as they stood before this one.
    const auto done = qScopeGuard([this] {
        FoundAhead.clear();
        StoredAhead.clear();
        PendingStores.clear();
        PendingRows.clear();
    });
    // Both counters restart together, because PendingRows compares marks taken from Queued with
    // Stored.
    Queued = Stored = 0;
    ReadAhead();
    try {
        TImportBaseForm::ImportRows();
    } catch (...) {
        // A stop keeps what the rows before it stored, as when each grade went on its own.
        SavePending();
        throw;
    }
    SavePending();
}

// Sends the queued rows in one call and falls back to one call a row when the server refuses it.
// The queue is emptied before sending, so an exception cannot cause the same rows to be sent
// again.
void TImportCJForm::SavePending()
{
    const QList<QVariantList> rows = std::exchange(PendingStores, {});
    // Every row goes through the import's operation, whose rules hold for the import alone.
    const auto store = [](const QList<QVariantList>& some) {
        // Each row becomes an array of strings in the order of save::Values, and the array of all
        // rows travels as the first parameter. The remaining parameters stay empty.
        QJsonArray all;
        for (const QVariantList& values : some) {
            QJsonArray one;
            for (const QVariant& v : values)
                one.append(v.toString());
            all.append(one);
        }
        QVariantList many(qsizetype(save::Proc.Values.size()));
        many[0] = QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
        teqa::execProc(save::Proc, save::StoreMany, many);
    };
    if (!rows.isEmpty()) {
        try {
            store(rows);
            Stored += rows.size();
            Imported = true;
        } catch (const AppError&) {
            // One refused grade refuses the call: stored one a call, those before it stay and
            // its own refusal ends the run.
            for (const QVariantList& values : rows) {
                // With Stored at 400 and 200 rows in hand, a refusal of the third leaves Stored at
                // 402. The exception then ends the loop, and the other 197 rows are not sent.
                store({values});
                ++Stored;
                Imported = true;
                // Counted inside the loop because a refusal of the next row leaves the function
                // without reaching its last line.
                CountStoredRows();
            }
        }
    }
    CountStoredRows();
}

// PendingRows pairs a class with the value of Queued after the sheet row's last grade, in rising
// order. With marks 3 and 6 and Stored at 4, the first row is counted as imported and the second
// waits, so a row counts only when all its grades are stored.
void TImportCJForm::CountStoredRows()
{
    while (!PendingRows.isEmpty() && PendingRows.first().second <= Stored)
        AddClassCount(*cdsSuc, PendingRows.takeFirst().first, 1);
}

// Asks for the students of all rows in a few calls and fills FoundAhead, then reads the stored
// grades of the students found. It is only a shortcut: whatever is missing afterwards is fetched
// singly by FindStudents and StoreCell.
void TImportCJForm::ReadAhead()
{
    FoundAhead.clear();
    StoredAhead.clear();
    constexpr int kChunk = 500; // rows a call; the server takes up to 1,000
    QString scope;
    GetScopeSchool(scope);
    QStringList conditions;
    for (int r = 0; r < Excel().RowCount(); ++r) {
        if (IsRowSkipped(r))
            continue;
        QString cond;
        BuildSearchCondition(r, cond);
        conditions << cond;
    }
    conditions.removeDuplicates();
    QStringList students;
    TClientDataSet answers, found;
    try {
        // 1,200 different conditions make calls of 500, 500 and 200.
        for (qsizetype first = 0; first < conditions.size(); first += kChunk) {
            const QStringList chunk = conditions.mid(first, kChunk);
            // Each condition is already a JSON object, so joining them with commas inside brackets
            // makes a valid array without parsing them again.
            answers.SetData(teqa::openWhole(
                lookup::Proc, lookup::Values{{"operation", lookup::GradeStudentsOfRows}, {"id", SysInfo.UserId}, {"kind", SysInfo.UserType},
                                             {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", scope}, {"function", -1},
                                             {"grade", GradeCode}, {"condition", QString(u'[' + chunk.join(u',') + u']')}}));
            for (answers.First(); !answers.Eof(); answers.Next()) {
                // ROW is the position within this chunk, counted from 0, not a row of the sheet.
                // It is tested before it is used as an index.
                const int row = answers.FieldByName(QStringLiteral("ROW"))->AsInteger();
                if (row < 0 || row >= chunk.size())
                    continue;
                const QByteArray packet = answers.FieldByName(QStringLiteral("ANSWER"))->AsBytes();
                FoundAhead.insert(scope + u'\n' + chunk[row], packet);
                found.SetData(packet);
                // Grades are read ahead only where exactly one student matches; with none or
                // several there is no single student to store them for.
                if (found.RecordCount() == 1)
                    students << FieldText(found, "XH");
            }
        }
    } catch (const AppError&) {
        // A server that does not answer for many rows at once: each row asks for itself.
    }
    // Different conditions can lead to the same student. After a failed call the list still holds
    // the students of the chunks answered before it.
    students.removeDuplicates();
    ReadStoredAhead(students);
}

// Fills StoredAhead with one dataset packet per student, course and sub-item, under the same
// three-part key that StoreCell looks up.
void TImportCJForm::ReadStoredAhead(const QStringList& Students)
{
    constexpr int kChunk = 500;
    // As a set, the KS and ZP columns of one course collapse into a single pair with the sub-item
    // *, so their shared rows are read once.
    QSet<QPair<QString, QString>> cells; // course and sub-item of the sheet's grade columns
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        if (!item || item->IsKey || item->FieldName == kTicket || item->FieldName == QLatin1String("BZ"))
            continue;
        // 02_KS splits into 02 and KS. The second part runs to the end of the name, so an
        // underscore inside a sub-item code survives.
        const QString kind = item->FieldName.section(u'_', 1);
        const bool whole = kind == QLatin1String("KS") || kind == QLatin1String("PS") || kind == QLatin1String("ZP");
        cells.insert({item->FieldName.section(u'_', 0, 0), whole ? kWhole : kind});
    }
    TClientDataSet answers;
    try {
        for (const auto& [xkm, fxm] : cells) {
            for (qsizetype first = 0; first < Students.size(); first += kChunk) {
                QJsonArray numbers;
                for (const QString& xh : Students.mid(first, kChunk))
                    numbers.append(xh);
                answers.SetData(teqa::openProc(cj::Proc, cj::StoredRowsOfStudents,
                                               protocol::Values<cj::Proc>{
                                                   {"school", SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                   {"node", QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact))},
                                                   {"exam", ExamTypeCode}, {"course", xkm}, {"item", fxm},
                                                   {"grade", GradeCode}}));
                for (answers.First(); !answers.Eof(); answers.Next())
                    StoredAhead.insert(FieldText(answers, "XH") + u'\n' + xkm + u'\n' + fxm,
                                       answers.FieldByName(QStringLiteral("ANSWER"))->AsBytes());
            }
        }
    } catch (const AppError&) {
        // Each cell reads its student's rows itself.
    }
}

bool TImportCJForm::ClassTicked(const QString& Bjbh) const { return Ticked(lstClass).contains(Bjbh); }

// Success leaves cdsCourseList on the course found, and StoreCell reads the course's name and
// order from that position.
bool TImportCJForm::FindCourse(const QString& Xkm, const QString& Bjbh)
{
    return cdsCourseList.Locate(QStringLiteral("XKM;BJBH"), QVariantList{Xkm, Bjbh});
}

// Merges one score cell into the student's stored row, or into a new one, and queues the result;
// the server gets it through SavePending. FindCourse must have succeeded just before, since the
// course data is read from the current row of cdsCourseList.
void TImportCJForm::StoreCell(TClientDataSet& Target, TClientDataSet& Student, const QString& Xkm, const QString& Kind,
                              const QString& Title, QString Value, const QString& Ksxh, const QString& Bz)
{
    const bool whole = Kind == QLatin1String("KS") || Kind == QLatin1String("PS") || Kind == QLatin1String("ZP");
    const QString fxm = whole ? kWhole : Kind;
    const QString xh = FieldText(Student, "XH");
    const QString course = FieldText(cdsCourseList, "XKSM"), order = FieldText(cdsCourseList, "XKPXH");
    // A cell naming a grade type stores that type with the score "0".
    QString cjlxm = QStringLiteral("0");
    if (MBDataModule) {
        QString code;
        MBDataModule->CodeToText(QStringLiteral("CJLX"), QStringLiteral("CJLXSM"), code, QStringLiteral("CJLXM"), Value);
        // An empty code means the text names no grade type, so the cell remains a score under type
        // 0.
        if (!code.isEmpty())
            cjlxm = code;
    }
    if (cjlxm != QLatin1String("0"))
        Value = QStringLiteral("0");
    // A packet read ahead is good for one use. Once a student's KS score is queued, the ZP score
    // of the same course must see that change, so the second cell takes the other branch, which
    // sends the queue and reads the row again.
    if (const auto ahead = StoredAhead.find(xh + u'\n' + Xkm + u'\n' + fxm); ahead != StoredAhead.end()) {
        Target.SetData(*ahead);
        StoredAhead.erase(ahead);
    } else {
        SavePending(); // the rows read must hold what this run queued
        Target.SetData(teqa::openProc(cj::Proc, cj::StoredRows,
                                      protocol::Values<cj::Proc>{
                                          {"school", SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"node", xh},
                                          {"exam", ExamTypeCode}, {"course", Xkm}, {"item", fxm}, {"grade", GradeCode}}));
    }
    // The first stored row stays; any further one goes (after the grades queued before it).
    Target.First();
    if (Target.RecordCount() > 1)
        SavePending();
    while (Target.RecordCount() > 1) {
        Target.Last();
        teqa::execProc(save::Proc, save::Delete,
                       save::Values{{"ID", FieldText(Target, "ID")}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ},
                                    {"KSLXM", ExamTypeCode}, {"NJM", GradeCode}});
        Target.Delete();
    }
    // A new row takes its defaults from the student, while an existing one is only stamped as
    // modified. Fields not set below keep their stored values.
    if (Target.IsEmpty()) {
        Target.Append();
        FillRowDefaults(Target, Student);
    } else {
        Target.First();
        Target.Edit();
        StampModified(Target);
    }
    SetField(Target, "XKM", Xkm);
    SetField(Target, "XKSM", course);
    SetField(Target, "FXM", fxm);
    // For a sub-item the name comes from the column title up to the bracket: 听力(英语) gives 听力.
    SetField(Target, "FXSM", whole ? course : StripLeadingStar(Title.section(u'(', 0, 0)));
    SetField(Target, "CJLXM", cjlxm);
    SetField(Target, "XKPXH", order);
    SetField(Target, "KSLXM", ExamTypeCode);
    if (whole) {
        SetField(Target, "KSXH", Ksxh);
        SetField(Target, "BZ", Bz);
        // KS goes to FS, PS to QTPJ and ZP to ZHPJ of the same row, so importing one kind leaves
        // the other two scores as they were.
        SetField(Target, Kind == QLatin1String("KS") ? "FS" : Kind == QLatin1String("PS") ? "QTPJ" : "ZHPJ", Value);
    } else {
        SetField(Target, "ZHPJ", Value);
    }
    Target.Post();
    // The row's columns go under their own names; a row not stored yet has no ID.
    const QString id = FieldText(Target, "ID");
    // The values are collected by asking the dataset for each name that save::Values has, so their
    // order is the one SavePending sends. The ID -1 marks a row to be added.
    PendingStores << save::Values([&Target](const char* name) { return QVariant(FieldText(Target, name)); })
                         .Set("ID", id.isEmpty() ? QStringLiteral("-1") : id)
                         .List();
    // Counts queued grades, not sheet rows; one sheet row adds as many as it has scores to store.
    ++Queued;
}

// Called for a sheet row with its student. A repeated student or an unticked class turns away the
// whole row, while a course the class does not have turns away only its own column.
void TImportCJForm::SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row)
{
    const QString bjbh = FieldText(Student, "BJBH");
    // A student a second row of the sheet finds again is listed, not overwritten.
    if (const int rows = ++RowsOfStudent[FieldText(Student, "XH")]; rows > 1) {
        AddImportDuplicate(*cdsDup, Name, Row, rows, ImportFirstRow);
        return;
    }
    if (!ClassTicked(bjbh)) {
        AddImportError(*cdsNotFind, Name, Row, QStringLiteral("不在要导入的班级范围内!"), 0, ImportFirstRow, ImportFirstCol);
        return;
    }
    // A title the sheet lacks gives an empty text, as the ticket number does for exam types that
    // have no such column.
    const auto cellOf = [&](const QString& title) {
        const int col = Excel().IndexOfTitle(title);
        return col >= 0 ? Excel().Cell(Row, col) : QString();
    };
    const QString ksxh = cellOf(QStringLiteral("准考证号")), bz = cellOf(QStringLiteral("备注"));
    bool stored = false;
    for (int c = 0; c < Excel().ColCount(); ++c) {
        const TFieldItem* item = Excel().ColItem(c);
        if (!item || item->IsKey || item->FieldName == kTicket || item->FieldName == QLatin1String("BZ"))
            continue;
        const QString xkm = item->FieldName.section(u'_', 0, 0), kind = item->FieldName.section(u'_', 1);
        if (!FindCourse(xkm, bjbh)) {
            QString course;
            // The name for the message comes from the code table, because the failed search gives
            // no course row to read it from. If that finds nothing, the code itself is shown.
            if (MBDataModule)
                MBDataModule->CodeToText(QStringLiteral("XK"), QStringLiteral("XKM"), course, QStringLiteral("XKSM"), xkm);
            AddImportError(*cdsNotFind, Name, Row, QStringLiteral("班级课程(%1)不存在或无权导入!").arg(course.isEmpty() ? xkm : course), c,
                           ImportFirstRow, ImportFirstCol);
            continue;
        }
        StoreCell(Target, Student, xkm, kind, item->Title, Excel().Cell(Row, c), ksxh, bz);
        stored = true;
    }
    if (stored) {
        // The mark is taken after the row's last cell, so the row is counted as imported once that
        // cell is stored.
        PendingRows.append({ClassName, Queued});
        CountStoredRows();
    }
    constexpr int kStoresACall = 200;
    // Tested after a whole sheet row, so a batch can pass the limit: 199 waiting grades and a row
    // of 5 make one call of 204.
    if (PendingStores.size() >= kStoresACall)
        SavePending();
}

// ---- The bureau's import

TImportCJ2Form::TImportCJ2Form(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                               const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId)
    : TImportCJForm(AOwner, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId)
{
    // Turns the class-based form into one for several schools: the limit is again a plain number
    // of records, the school becomes a search key and the class page goes.
    lblCount->setText(QStringLiteral("最大记录数"));
    cedtCount->clear();
    ckbXX->show();
    // removeTab takes the page out of view without deleting it, so lstClass stays valid for
    // Prepare, which still clears it.
    pgcParam->removeTab(pgcParam->indexOf(tabClass));
    pgcParam->setTabText(pgcParam->indexOf(tabCourse), QStringLiteral("2.选择导入课程"));
    // Hidden while unticked, so sub-items stay off, and the hidden PS box is left out by
    // BuildImportColumns.
    ckbFX->hide();
    ckbPS->hide();
    ckbZP->setText(QStringLiteral("总评(等第)成绩"));
    lblCourseNote->setText(QStringLiteral("提示：请选择导入的成绩类型，可同时导入考试成绩和总评(等第)成绩。"));
    grbFW = new QGroupBox(QStringLiteral("设置导入数据范围"), tabCommon);
    auto* layout = new QVBoxLayout(grbFW);
    auto* note = new QLabel(QStringLiteral("教育局或中心校用户如果要导入多个学校数据,请选择\"所有管辖学校\"。"), grbFW);
    note->setWordWrap(true);
    rabXX = new QRadioButton(QStringLiteral("只限制于当前学校"), grbFW);
    rabJYJ = new QRadioButton(QStringLiteral("所有管辖学校"), grbFW);
    rabXX->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{note, rabXX, rabJYJ})
        layout->addWidget(w);
    AddToCommon(grbFW);
}

// Reads one course list for the grade as a whole. cdsSubItems is not loaded, as this form imports
// whole grades only.
void TImportCJ2Form::LoadCourseData()
{
    cdsCourseList.SetData(teqa::openProc(cj::Proc, cj::GradeCourses,
                                         protocol::Values<cj::Proc>{
                                             {"school", SchoolCode}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                             {"exam", ExamTypeCode}, {"grade", GradeCode}}));
}

// Replaces the parent's checks instead of extending them, because there are no ticked classes here
// to multiply by, compare or match with sub-items.
void TImportCJ2Form::CheckParams()
{
    CheckCount(10000, QStringLiteral("最大记录数不能为空或0且不能超过10000"));
    MaxCount = cedtCount->text().trimmed().toInt();
    const bool keyed = ckbXM->isChecked() || ckbSFZ->isChecked() || ckbXJFH->isChecked() || ckbXNBH->isChecked() || ckbBNBH->isChecked();
    // Class names repeat from school to school, so across all schools a class key narrows the
    // search only together with the school key.
    const bool classWithoutSchool = rabJYJ->isChecked() && ckbBJ->isChecked() && !ckbXX->isChecked();
    if (!keyed || classWithoutSchool)
        ShowPage(tabCommon);
    Check(!keyed, QStringLiteral("请先设置导入学生查找方式!"), grbSearchKey);
    Check(classWithoutSchool,
          QStringLiteral("您要导入的数据范围是所有学校，如果您要\r\n使用班级作为查找条件，学校也应该作为\r\n查找条件，以便最大限度减少重名!"), grbSearchKey);
    const bool kinds = ckbKS->isChecked() || (ckbZP->isEnabled() && ckbZP->isChecked());
    if (!kinds)
        ShowPage(tabCourse);
    Check(!kinds, QStringLiteral("请选择要导入的成绩类型! "), nullptr);
    const QStringList courses = Ticked(lstCourse);
    if (courses.isEmpty())
        ShowPage(tabCourse);
    Check(courses.isEmpty(), QStringLiteral("请选择要导入的课程!"), lstCourse);
    // The result needs no test: at least one kind and one course have been confirmed above, so
    // there is at least one column.
    BuildImportColumns(false);
    const QString text = QStringLiteral("您要导入的Excel数据信息：\r\n\r\n数据存放：从(%1,%2)开始，最大记录数是%3。\r\n导入课程：%4 门。\r\n"
                                        "检索方法：按\"%5\"字段到学生档案库中匹配。\r\n\r\n您是否确定？")
                             .arg(cedtStartCol->text(), cedtStartRow->text())
                             .arg(MaxCount)
                             .arg(courses.size())
                             .arg(KeyWords());
    if (UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        throw SilentAbort();
}

// An empty code means no limit to one school. It takes both a user who is not a school and the
// choice of all schools; a school's own user stays within SchoolCode whatever the buttons say.
void TImportCJ2Form::GetScopeSchool(QString& Code)
{
    Code = !protocol::IsSchool(SysInfo.UserType) && rabJYJ->isChecked() ? QString() : SchoolCode;
}

void TImportCJ2Form::LoadClasses(const QString& School, const QString& UserType)
{
    // cdsClass holds the classes of one school at a time and is kept while rows of that school
    // follow each other. An empty list is asked for again.
    if (cdsClass->Active() && !cdsClass->IsEmpty() && FieldText(*cdsClass, "XXDM") == School)
        return;
    cdsClass->SetData(teqa::openWhole(lookup::Proc,
                    lookup::Values{{"operation", lookup::GradeClasses}, {"id", SysInfo.UserId}, {"kind", UserType},
                                   {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"school", School}, {"function", NavId},
                                   {"grade", GradeCode}}));
}

// The grade's course list is not divided by class, so the class is ignored. The search still
// leaves the list on the course, as StoreCell needs.
bool TImportCJ2Form::FindCourse(const QString& Xkm, const QString&) { return cdsCourseList.Locate(QStringLiteral("XKM"), Xkm); }

namespace {

// Runs either form as a modal dialog. The exam fields must be set before Prepare, which reads
// them. The result turns true once any grade has been stored, even if the run stopped later, so
// the caller knows its data has changed.
template <class TForm>
bool ShowGradeImport(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                     TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& ExamTypeCode,
                     const QString& GradeCode, bool TermExam)
{
    TForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, -1);
    form.setWindowTitle(form.windowTitle() + Caption + QLatin1Char('(') + SchoolName + QLatin1Char(')'));
    form.ExamTypeCode = ExamTypeCode;
    form.GradeCode = GradeCode;
    form.TermExam = TermExam;
    form.Prepare();
    UiSeams::ExecModal(form);
    return form.Imported;
}

} // namespace

// The import for one school, with ticked classes, sub-items and a limit set by class size.
bool ShowImportCJ(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                  TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& ExamTypeCode,
                  const QString& GradeCode, bool TermExam)
{
    return ShowGradeImport<TImportCJForm>(ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, SchoolName, ExamTypeCode,
                                          GradeCode, TermExam);
}

// The import that can span schools: no choice of classes, whole grades only and a limit set as a
// number of records.
bool ShowImportCJ2(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                   TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& ExamTypeCode,
                   const QString& GradeCode, bool TermExam)
{
    return ShowGradeImport<TImportCJ2Form>(ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, SchoolName, ExamTypeCode,
                                           GradeCode, TermExam);
}
