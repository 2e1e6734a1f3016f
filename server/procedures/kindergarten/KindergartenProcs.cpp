// The kindergarten's procedures: its record, its classes with the carrying over of last year's
// classes, its children, and what the server refuses in their change sets.
#include "server/procedures/kindergarten/Kindergarten.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/Kindergarten.h"
#include "protocol/Postcode.h"
#include "protocol/TextRules.h"
#include "server/procedures/roll/IdCardNumber.h"
#include "server/procedures/roll/Roll.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace server::procs {

namespace {

using namespace ye;

bool Changes(const ChangeRow& row, const char* column)
{
    return ChangesColumn(row, QLatin1String(column));
}

// Answers calls that have nothing to tell but success, since a refusal is thrown: WHERE 1 = 0
// keeps the table's columns and yields no row. The table name goes into the SQL text itself, so
// pass only a constant such as kClasses.
ProcResult NoRows(Store& db, const QString& table)
{
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)));
}

// ---- The record

ProcResult Record(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT * FROM YE_XX WHERE XXDM = ?"), {xxdm}));
}

// The kindergarten keeps its one row: none added or deleted; its code, county, sort number and
// type are set elsewhere (the sort number by the bureau). The record as it would be stored keeps
// what its page requires: a founding date, a six-character postcode, funding items in their form,
// premises counts and areas as numbers, and the codes of its code tables.
void CheckRecordRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // The row must be a change of an existing record, because every check below falls back on its
    // stored values.
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("幼儿园信息不能增加或删除"));
    const QString xxdm = TextOf(row.OldValues.value(QStringLiteral("XXDM")));
    rights::RequireSchoolScope(db, s, xxdm);
    // The checks below address these columns by position: 0 to 3 are the locked ones, 4 the
    // founding date, 5 the postcode, 6 the funding items. A column inserted or moved here shifts
    // the loop bound and the indexes.
    static const QStringList columns{QStringLiteral("XXDM"), QStringLiteral("JYJSXM"), QStringLiteral("PXH"), QStringLiteral("XXLXM"),
                                     QStringLiteral("CBRQ"), QStringLiteral("YZBM"),   QStringLiteral("XMJF")};
    // Judged by the stored row (the resolver hands it as the old values), not by the client's.
    const auto stored = [&](int i) { return TextOf(row.OldValues.value(columns[i])).trimmed(); };
    // The value the column will have once the row is saved: the sent one if the row carries it,
    // otherwise the stored one.
    const auto after = [&](int i) {
        return row.NewValues.contains(columns[i]) ? TextOf(row.NewValues.value(columns[i])).trimmed() : stored(i);
    };
    for (int i = 0; i < 4; ++i) {
        // A page may send a locked column back unchanged. Only a value that differs after trimming
        // is refused.
        if (row.NewValues.contains(columns[i]) && after(i) != stored(i))
            throw AppError(QStringLiteral("不能修改字段%1").arg(columns[i]));
    }
    // Date and postcode are judged on the record as a whole, so a record stored without a founding
    // date can't be saved for another field's sake until the date is filled in.
    if (after(4).isEmpty())
        throw AppError(QStringLiteral("创办日期不能为空!"));
    if (const QString m = protocol::PostcodeFault(after(5)); !m.isEmpty())
        throw AppError(m);
    // Unlike the date and the postcode, the funding text is judged only when the row sends it, so
    // an older text in another form does not block other changes.
    if (row.NewValues.contains(columns[6]))
        if (const QString m = protocol::kindergarten::FundingTextFault(TextOf(row.NewValues.value(columns[6]))); !m.isEmpty())
            throw AppError(m);
    RequireEntryFields(row, protocol::kindergarten::kPremisesEntryFields);
    // The table and its key column both come from the entry's Table: a Table of "MZ" would mean
    // table MB_MZ and column MZM.
    for (const protocol::kindergarten::CodedRecordField& f : protocol::kindergarten::kCodedRecordFields)
        RequireTableCode(db, row, QLatin1String(f.Field), QString::fromUtf8(f.Label), QStringLiteral("MB_") + QLatin1String(f.Table),
                         QString::fromLatin1(f.Table) + QLatin1Char('M'));
}

// ---- Classes

// A school's ordinary user sets no class; the bureau and the central school set them as the
// kindergarten's administrator does, as the page lets them.
void RequireAdministrator(const ProcCall& call)
{
    if (!protocol::kindergarten::SetsClasses(call.Session.UserKind))
        throw AppError(QStringLiteral("提示：只有管理员才能设置班级信息。"));
}

// "是" for "是" and the Boolean's text "True"; "否" for "否", "False" and nothing.
QString YesNoOf(const QString& value)
{
    const QString v = value.trimmed();
    if (v == Yes() || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return Yes();
    if (v.isEmpty() || v == No() || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return No();
    // An unknown text is refused rather than read as no, so a mistyped flag can't quietly change
    // whether the class counts as graduating.
    throw AppError(QStringLiteral("是否毕业班的值不正确：%1").arg(Shown(v)));
}

// An empty answer means the grade code is not in MB_YENJ. SetupRows and SaveClass use that as
// their test of whether a grade exists.
QString GradeName(Store& db, const QString& yenjm)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT YENJSM FROM MB_YENJ WHERE YENJM = ?"), {yenjm}));
}

// The trimmed parameters the class operations share. P5 holds "class", the class number, and P6
// holds "grade"; an operation that needs neither leaves them unused.
struct ClassCall {
    QString Xxdm;
    QString P5;
    QString P6;
    QString Xn;
    QString Xq;
};

ClassCall ClassParams(const ProcCall& call)
{
    ClassCall c{call.Text("school").trimmed(), call.Text("class").trimmed(), call.Text("grade").trimmed(), call.Text("year").trimmed(), call.Text("term").trimmed()};
    // The school is checked while the parameters are read, so an operation that starts with
    // ClassParams is within the caller's scope before its first query. SaveClass reads other
    // parameter names and makes this check itself.
    rights::RequireSchoolScope(call, c.Xxdm);
    return c;
}

// Op 1: the classes of the term with their children.
ProcResult Classes(const ProcCall& call)
{
    const ClassCall c = ClassParams(call);
    // XSS counts the children by school and class number alone, with YEZT '01'. The child rows are
    // not matched to a term, so the same class shows the same count in whichever term is listed.
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT b.XXDM, b.YENJM, b.BJBH, b.BJMC, (SELECT COUNT(*) FROM YE_JBXX k WHERE k.XXDM = b.XXDM "
                       "AND k.BJBH = b.BJBH AND k.YEZT = '01') AS XSS, b.BZRM, b.XN, b.XQ, b.SFBYB, b.SFBY, b.BZ, b.LRR, "
                       "b.LRRQ, b.XGR, b.XGRQ, b.BS, b.ISSEND, b.GUID_ID FROM YE_BJ b "
                       "WHERE b.XXDM = ? AND b.XN = ? AND b.XQ = ? ORDER BY b.YENJM, b.BJBH"),
        {c.Xxdm, c.Xn, c.Xq}));
}

// Op 11: last term's classes as this term's proposals: in a new school year each class moves up
// a grade (its name with it) and the top classes have left; in the second term they stay.
ProcResult SetupRows(const ProcCall& call)
{
    const ClassCall c = ClassParams(call);
    const auto [lastXn, lastXq] = PreviousTerm(c.Xn, c.Xq);
    // Any term other than "下" is taken as the start of a school year and moves the classes up.
    const bool newYear = c.Xq != QStringLiteral("下");
    QList<QVariantList> rows;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT YENJM, BJMC, BZRM, BJBH, SFBYB FROM YE_BJ "
                                                             "WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY YENJM, BJBH"),
                                              {c.Xxdm, lastXn, lastXq})) {
        const QString grade = TextOf(r[0]);
        const QString name = TextOf(r[1]);
        QString next = grade;
        QString nextName = name;
        // In the second term this stored flag is passed on as it is; in a new year it first
        // decides who has left and is then worked out afresh for the new grade.
        QString graduating = TextOf(r[4]) == Yes() ? Yes() : No();
        if (newYear) {
            if (graduating == Yes())
                continue;
            // Grade codes are two digits with a leading zero, so "01" becomes "02" and "09"
            // becomes "10". The padding also lets the text comparison YENJM > ? below follow the
            // numbers.
            next = QStringLiteral("%1").arg(grade.toInt() + 1, 2, 10, QLatin1Char('0'));
            const QString nextGradeName = GradeName(call.Db, next);
            // A grade with no successor in MB_YENJ has nowhere to move, so its class is not
            // proposed even if it was never flagged as graduating.
            if (nextGradeName.isEmpty())
                continue;
            const QString gradeName = GradeName(call.Db, grade);
            // Only the grade's part of the name is exchanged: with grade names "A" and "B", class
            // "A1" becomes "B1". A class name that does not contain its grade's name stays as it
            // was.
            if (!gradeName.isEmpty())
                nextName.replace(gradeName, nextGradeName);
            // The new grade is the top one when no higher code exists. With codes 01, 02 and 03, a
            // class going from 01 to 02 gets "否", and one going from 02 to 03 gets "是".
            const bool top = call.Db.Scalar(QStringLiteral("SELECT 1 FROM MB_YENJ WHERE YENJM > ?"), {next}).isNull();
            graduating = top ? Yes() : No();
        }
        // The values must stay in the order of the field list below: last term's grade, name and
        // teacher (the names ending in S), then the proposed ones. The class number is carried
        // over unchanged, as SaveClass and UndoSetup recognise a carried class by it.
        rows.append({grade, name, r[2], next, nextName, r[2], graduating, r[3], c.Xxdm});
    }
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    for (const auto& [field, size] : QList<QPair<const char*, int>>{{"YENJMS", 2}, {"BJMCS", 20}, {"BZRMS", 30}, {"YENJM", 2},
                                                                    {"BJMC", 20}, {"BZRM", 30}, {"SFBYB", 2}, {"BJBH", 8}, {"XXDM", protocol::kSchoolCodeWidth}}) {
        fields.append(Field(QLatin1String(field), ColumnType::Text, size));
        types.append(ColumnType::Text);
    }
    return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
}

// Op 4: the next number of a new class of the grade: the year, the grade, a sequence not yet
// used by the kindergarten in any term.
ProcResult NewClassNumber(const ProcCall& call)
{
    const ClassCall c = ClassParams(call);
    static const QRegularExpression grade(QStringLiteral("^[0-9]{2}$"));
    // The grade must be two digits and the year must begin with a number, so that the parts add up
    // to the eight digits SaveClass demands of a new class number.
    if (!grade.match(c.P6).hasMatch() || c.Xn.left(4).toInt() <= 0)
        throw AppError(QStringLiteral("年级%1不正确").arg(Shown(c.P6)));
    const QString prefix = c.Xn.left(4) + c.P6;
    // The two underscores match exactly two characters after the prefix, so all candidates have
    // the same length and the text maximum is also the highest sequence. The query names no term,
    // which keeps numbers of earlier years from being given again.
    const QString last = TextOf(call.Db.Scalar(QStringLiteral("SELECT MAX(BJBH) FROM YE_BJ WHERE XXDM = ? AND BJBH LIKE ?"),
                                               {c.Xxdm, prefix + QStringLiteral("__")}));
    // With no class yet the text is empty and reads as 0, so year 2023 and grade 02 give
    // "20230201"; after "20230207" comes "20230208". The number is only proposed here, not
    // reserved: SaveClass refuses it if the term already has it.
    const int next = last.right(2).toInt() + 1;
    if (next > 99)
        throw AppError(QStringLiteral("该年级的班级已满，不能再增加班级！"));
    const QString bjbh = prefix + QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
    return ProcResult::FromPacket(
        Packet(call.Db, {Field(QStringLiteral("BJBH"), ColumnType::Text, 8)}, {ColumnType::Text}, {{bjbh}}));
}

// Only children with YEZT '01' hold a class back. A child row in any other state does not prevent
// the removal.
void RequireNoChildren(Store& db, const QString& xxdm, const QString& bjbh)
{
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM YE_JBXX WHERE XXDM = ? AND BJBH = ? AND YEZT = '01'"), {xxdm, bjbh}).isNull())
        throw AppError(QStringLiteral("该班级还有幼儿，不能删除！"));
}

// Op 2: may the class go? Op 3: it goes.
ProcResult CheckClassRemoval(const ProcCall& call)
{
    RequireAdministrator(call);
    const ClassCall c = ClassParams(call);
    RequireNoChildren(call.Db, c.Xxdm, c.P5);
    return NoRows(call.Db, QLatin1String(kClasses));
}

ProcResult RemoveClass(const ProcCall& call)
{
    RequireAdministrator(call);
    const ClassCall c = ClassParams(call);
    // Asked again although op 2 has asked it: that was a separate call, and a child may have been
    // added to the class since.
    RequireNoChildren(call.Db, c.Xxdm, c.P5);
    // Only this term's row goes. The same class number in other terms keeps its rows, which
    // SetupRows and UndoSetup read.
    call.Db.Exec(QStringLiteral("DELETE FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {c.Xxdm, c.P5, c.Xn, c.Xq});
    return NoRows(call.Db, QLatin1String(kClasses));
}

// The children of a class follow its grade and name.
void MoveChildren(Store& db, const QString& xxdm, const QString& bjbh, const QString& yenjm, const QString& bjmc)
{
    // Child rows hold their own copy of the class's grade and name, so each change of a class that
    // affects them has to pass through here. Rows in another state than '01' keep the copy they
    // have.
    db.Exec(QStringLiteral("UPDATE YE_JBXX SET YENJM = ?, BJMC = ? WHERE XXDM = ? AND BJBH = ? AND YEZT = '01'"),
            {yenjm, bjmc, xxdm, bjbh});
}

// Op 12: a setup that failed half-way is undone: the term's classes carried over from last term
// go again and their children are back in last term's grade.
ProcResult UndoSetup(const ProcCall& call)
{
    RequireAdministrator(call);
    const ClassCall c = ClassParams(call);
    const auto [lastXn, lastXq] = PreviousTerm(c.Xn, c.Xq);
    // The join finds only classes whose number also exists last term, so a class newly added this
    // term stays. Grade and name are taken from p, last term's row, and the first two parameters
    // belong to the join.
    for (const QVariantList& r : call.Db.Rows(
             QStringLiteral("SELECT p.BJBH, p.YENJM, p.BJMC FROM YE_BJ b JOIN YE_BJ p ON p.XXDM = b.XXDM AND p.BJBH = b.BJBH "
                            "AND p.XN = ? AND p.XQ = ? WHERE b.XXDM = ? AND b.XN = ? AND b.XQ = ?"),
             {lastXn, lastXq, c.Xxdm, c.Xn, c.Xq})) {
        MoveChildren(call.Db, c.Xxdm, TextOf(r[0]), TextOf(r[1]), TextOf(r[2]));
        call.Db.Exec(QStringLiteral("DELETE FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                     {c.Xxdm, r[0], c.Xn, c.Xq});
    }
    return NoRows(call.Db, QLatin1String(kClasses));
}

// Op 1 and 11 add classes, which a school's ordinary user does not; he changes a class's name,
// grade, flag and remark as the page lets him (op 2), its teacher staying who was picked.
ProcResult SaveClass(const ProcCall& call)
{
    // Checked before anything is read. For op 2 the question comes up again below, and only if the
    // teacher changes.
    if (call.OpCode != 2)
        RequireAdministrator(call);
    Store& db = call.Db;
    const QString xxdm = call.Text("XXDM").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString yenjm = call.Text("YENJM").trimmed();
    const QString xn = call.Text("XN").trimmed();
    const QString xq = call.Text("XQ").trimmed();
    const QString bjbh = call.Text("BJBH").trimmed();
    const QString bjmc = call.Text("BJMC").trimmed();
    const QString sfbyb = YesNoOf(call.Text("SFBYB"));
    if (bjmc.isEmpty())
        throw AppError(QStringLiteral("班级名称不能为空"));
    if (GradeName(db, yenjm).isEmpty())
        throw AppError(QStringLiteral("年级%1不正确").arg(Shown(yenjm)));
    // The stored row for this number and term is needed both ways: an edit must find it, an added
    // or carried class must not.
    const bool taken =
        !db.Scalar(QStringLiteral("SELECT 1 FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, xn, xq}).isNull();
    QStringList others;
    // The class's own number is left out, so an edit may keep its name. Names are compared within
    // one kindergarten and term only, so last term's class of the same name is no obstacle.
    for (const QVariantList& r :
         db.Rows(QStringLiteral("SELECT BJMC FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND BJBH <> ?"), {xxdm, xn, xq, bjbh}))
        others << TextOf(r.value(0));
    if (!protocol::kindergarten::SameClassName(bjmc, others).isEmpty())
        throw AppError(protocol::kindergarten::SameClassNameMessage(bjmc));
    if (call.OpCode == 2) {
        if (!taken)
            throw AppError(QStringLiteral("班级%1不存在").arg(Shown(bjbh)));
        const QString teacher = TextOf(db.Scalar(QStringLiteral("SELECT BZRM FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                                 {xxdm, bjbh, xn, xq}));
        // The teacher is compared with the stored one, trimmed on both sides, so a page that sends
        // all fields back can still save for an ordinary user.
        if (call.Text("BZRM").trimmed() != teacher.trimmed())
            RequireAdministrator(call);
        db.Exec(QStringLiteral("UPDATE YE_BJ SET YENJM = ?, BJMC = ?, BZRM = ?, SFBYB = ?, BZ = ?, XGR = ?, XGRQ = ?, BS = '2' "
                               "WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                {yenjm, bjmc, call.Text("BZRM").trimmed(), sfbyb, call.Text("BZ").trimmed(), call.Session.FullName, Today(db), xxdm, bjbh,
                 xn, xq});
        // The child rows are brought in step within the same call, otherwise they would go on
        // showing the old grade or name.
        MoveChildren(db, xxdm, bjbh, yenjm, bjmc);
        return NoRows(db, QLatin1String(kClasses));
    }
    // Reached only by op 1 and op 11. An edit needs no check of the form, since its number has
    // already been found in a stored row.
    static const QRegularExpression number(QStringLiteral("^[0-9]{8}$"));
    if (!number.match(bjbh).hasMatch())
        throw AppError(QStringLiteral("班级编号%1不正确").arg(Shown(bjbh)));
    if (taken)
        throw AppError(QStringLiteral("班级编号%1已被其它班级使用").arg(bjbh));
    if (call.OpCode == 11) {
        // A carried class is one of last term's.
        const auto [lastXn, lastXq] = PreviousTerm(xn, xq);
        // Without this, op 11 could move children into a grade under a number that has no earlier
        // class, and UndoSetup, which joins on last term's row, could not take it back.
        if (db.Scalar(QStringLiteral("SELECT 1 FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, lastXn, lastXq})
                .isNull())
            throw AppError(QStringLiteral("班级%1不是上学期的班级").arg(Shown(bjbh)));
        MoveChildren(db, xxdm, bjbh, yenjm, bjmc);
    }
    QString guid = call.Text("GUID_ID").trimmed();
    // QUuid also reads the form in braces, which has 38 characters, so the length is checked as
    // well. A missing, malformed or all-zero identifier is replaced by a new one.
    if (guid.size() != 36 || QUuid(guid).isNull())
        guid = NewGuid();
    db.Exec(QStringLiteral("INSERT INTO YE_BJ (GUID_ID, XXDM, YENJM, BJBH, BJMC, BZRM, XN, XQ, SFBYB, SFBY, BZ, BS, LRR, LRRQ) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, '1', ?, ?)"),
            {guid, xxdm, yenjm, bjbh, bjmc, call.Text("BZRM").trimmed(), xn, xq, sfbyb, call.Text("BZ").trimmed(), call.Session.FullName,
             Today(db)});
    return NoRows(db, QLatin1String(kClasses));
}

// ---- Children

struct Child {
    QString Xxdm;
    QString Bjbh;
};

// The one right for children: the procedure, the change-set table and the class scope checks all
// take it from here, so they can't drift apart.
QString Right()
{
    return rights::Nodes({kChildNode});
}

// School and class are taken from the child's stored row, not from the call, so the scope is
// judged by where the child really is.
Child RequireChild(const ProcCall& call, const QString& xh)
{
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM YE_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的幼儿不存在").arg(Shown(xh)));
    Child c{TextOf(rows[0][0]), TextOf(rows[0][1])};
    rights::RequireSchoolScope(call, c.Xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), c.Bjbh);
    return c;
}

// Shared by ChildRecord and DeleteChild, so that the page gets the same columns from both.
// DeleteChild puts it in a query on YE_JBXX without an alias, so the names must stay unqualified.
const QString kChildColumns = QStringLiteral(
    "BJBH, BJMC, SFZ, XM, XBM, CSRQ, HKSXM, XZSM, HKSZDSM, BNBH, XJFH, MZM, FQ, FQDW, MQ, MQDW, JHR, JHRSJ, JHRGXSM, JTDZ, "
    "JTYM, JTDH, GATQM, BZ2, BZ, GUID_ID, XGRQ, XGR, LRRQ, LRR, BS, JYJSXM, ISSEND, XH, YENJM, XXDM, YEZT, RYRQ, YEJKZKSM");

ProcResult ChildRecord(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    // A call without a number names no child, so there is nothing to check the scope against.
    if (!xh.isEmpty())
        RequireChild(call, xh);
    return ProcResult::FromPacket(
        call.Db.QueryPacket(QStringLiteral("SELECT %1 FROM YE_JBXX WHERE XH = ?").arg(kChildColumns), {xh}));
}

// Op 2: the class of the node's child (or of "class") with the texts of its codes.
ProcResult WholeClass(const ProcCall& call)
{
    QString xxdm = call.Text("school").trimmed();
    QString bjbh = call.Text("class").trimmed();
    // A child's number outweighs the "school" and "class" parameters, which are then replaced by
    // the stored values.
    if (const QString xh = call.Text("student").trimmed(); !xh.isEmpty()) {
        const Child c = RequireChild(call, xh);
        xxdm = c.Xxdm;
        bjbh = c.Bjbh;
    }
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    // The code tables are joined with LEFT JOIN so that a child with a missing or unknown code is
    // still listed, only without that code's text.
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT k.BNBH, k.XH, k.XM, k.SFZ, xb.XBSM, k.CSRQ, hk.SXSM AS HKSXSM, k.XZSM, k.HKSZDSM, k.XJFH, "
                       "k.YEJKZKSM, k.RYRQ, mz.MZSM, k.FQ, k.FQDW, k.MQ, k.MQDW, k.JHR, k.JHRSJ, k.JHRGXSM, k.JTDZ, k.JTYM, "
                       "k.JTDH, gatq.GATQSM, k.BZ, k.BZ2, k.LRR, k.LRRQ, k.XGR, k.XGRQ FROM YE_JBXX k "
                       "LEFT JOIN MB_XB xb ON xb.XBM = k.XBM LEFT JOIN MB_MZ mz ON mz.MZM = k.MZM "
                       "LEFT JOIN MB_SX hk ON hk.SXM = k.HKSXM LEFT JOIN MB_GATQ gatq ON gatq.GATQM = k.GATQM "
                       "WHERE k.XXDM = ? AND k.BJBH = ? AND k.YEZT = '01' ORDER BY k.BNBH, k.XH"),
        {xxdm, bjbh}));
}

// The class of the kindergarten in the current term.
QString RequireCurrentClass(Store& db, const QString& xxdm, const QString& bjbh, QString* grade = nullptr)
{
    // The term comes from the server's settings, not from the call, so a class of an earlier or
    // later term is refused even if its number is right.
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT YENJM, BJMC FROM YE_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                             {xxdm, bjbh, Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                              Setting(db, QLatin1String(core::kCfgTerm))});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("班级%1不是该幼儿园本学期的班级").arg(Shown(bjbh)));
    if (grade)
        *grade = TextOf(rows[0][0]);
    return TextOf(rows[0][1]);
}

// Returns the prefix followed by the next sequence in the given number of digits. Gaps below the
// highest number are not filled.
QString NextNumber(Store& db, const QString& column, const QString& prefix, int digits)
{
    int last = 0;
    // Both tables count: a number that was issued but not yet saved exists only in kIssued, and
    // without it two children entered at the same time would get the same one.
    for (const char* table : {kChildren, kIssued}) {
        const QString max = TextOf(db.Scalar(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %1 LIKE ?").arg(column, QLatin1String(table)),
                                             {prefix + QString(digits, QLatin1Char('_'))}));
        // No match gives an empty text, read as 0, so the first number ends in 1. With 0012 among
        // the children and 0015 among the issued numbers, the next is 0016.
        last = std::max(last, max.right(digits).toInt());
    }
    // After 9999 in four digits, 10000 would need five. It is refused, because the longer number
    // would no longer fit the pattern the search relies on.
    if (QString::number(last + 1).size() > digits)
        throw AppError(QStringLiteral("该幼儿园的编号已用完，请与教育局联系"));
    return prefix + QStringLiteral("%1").arg(last + 1, digits, 10, QLatin1Char('0'));
}

// Op 3: a new child's numbers for the class "class": the number the server keys him by, and the
// auxiliary number unless the county gives none to kindergarten children.
ProcResult NewChildNumber(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(db, call.Session, Right(), bjbh);
    // Called for its refusal alone; the returned name is not needed here.
    RequireCurrentClass(db, xxdm, bjbh);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4);
    // The number is the school code, the first four characters of the school year and four digits
    // counted within that kindergarten and year.
    const QString xh = NextNumber(db, QStringLiteral("XH"), xxdm + year, 4);
    QString xjfh;
    if (!Flag(db, protocol::SystemSetting::NoKindergartenAuxiliaryNumber)) {
        const QString county = Setting(db, QLatin1String(core::kCfgCounty));
        const QString pxh = TextOf(db.Scalar(QStringLiteral("SELECT PXH FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
        // The auxiliary number is built only from parts of the expected length. County 123456,
        // year 2023 and PXH 007 give the prefix E345623007, and the first child gets
        // E345623007001. Otherwise it stays empty and the child is still numbered.
        if (county.size() == 6 && pxh.size() == 3)
            xjfh = NextNumber(db, QStringLiteral("XJFH"), QLatin1Char('E') + county.mid(2, 4) + year.right(2) + pxh, 3);
    }
    // This row is what CheckChildRow later compares the new child with, so both numbers are kept
    // together. An empty auxiliary number is stored as null and matches an empty one in the saved
    // record.
    db.Exec(QStringLiteral("INSERT INTO YE_JBXX_NEWXH (XH, XJFH, XXDM, BJBH, USER_ID, LRRQ) VALUES (?, ?, ?, ?, ?, ?)"),
            {xh, xjfh.isEmpty() ? QVariant() : QVariant(xjfh), xxdm, bjbh, call.Session.UserId,
             db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), ColumnType::Text, 21), Field(QStringLiteral("XJFH"), ColumnType::Text, 20)},
                                         {ColumnType::Text, ColumnType::Text}, {{xh, xjfh}}));
}

// Op 11: the child goes, by whoever keeps his class's register (there is no right of its own).
// Answers the class's remaining children in the index tree's order, the one after him first (the
// one before him when he was the last), so that the page and the tree land on a child.
ProcResult DeleteChild(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    const Child c = RequireChild(call, xh);
    // One condition for both queries, before and after the deletion, so that the neighbour picked
    // in the first is found again in the second.
    const QString inClass = QStringLiteral("FROM YE_JBXX WHERE XXDM = ? AND BJBH = ? AND YEZT = '01'");
    QStringList order;
    // The order has to be read before the deletion; afterwards the child's place among the others
    // is lost.
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XH %1 ORDER BY %2").arg(inClass, ClassPupilOrder()), {c.Xxdm, c.Bjbh}))
        order.append(TextOf(r[0]));
    const qsizetype at = order.indexOf(xh);
    // With A, B, C in order, deleting B lands on C, while deleting C finds nothing at the next
    // place and lands on B. An only child leaves the landing empty, and the answer has no rows. A
    // child whose YEZT is not '01' is not in the list and has no landing.
    const QString landing = at < 0 ? QString() : order.value(at + 1, order.value(at - 1));
    call.Db.Exec(QStringLiteral("DELETE FROM YE_JBXX_NEWXH WHERE XH = ?"), {xh});
    call.Db.Exec(QStringLiteral("DELETE FROM YE_JBXX WHERE XH = ?"), {xh});
    // The CASE lifts the landing child to the front; the others follow in the tree's order.
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT %1 %2 ORDER BY CASE WHEN XH = ? THEN 0 ELSE 1 END, %3").arg(kChildColumns, inClass, ClassPupilOrder()),
        {c.Xxdm, c.Bjbh, landing}));
}

// A new child carries the numbers op 3 gave and the class's grade and name; a child's numbers,
// place and state are the server's afterwards; a child goes through op 11 only.
// The register page's household rules: a new child's record as sent, a changed one as it would be
// stored, asked where the row changes what they read.
void RequireChildRules(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // The columns the rules may ask for on a changed child. A rule that reads a further column
    // needs it added here, otherwise the lookup below hands it an empty text.
    static const QStringList read{QStringLiteral("XM"), QStringLiteral("JTYM"), QStringLiteral("HKSXM"), QStringLiteral("XZSM"),
                                  QStringLiteral("HKSZDSM"), QStringLiteral("GATQM"), QStringLiteral("BNBH"), QStringLiteral("XBM"),
                                  QStringLiteral("MZM")};
    if (row.Kind == ukInsert) {
        roll::RequireChildRecordRules(db, s, row, [&](const char* c) { return TextOf(row.NewValues.value(QLatin1String(c))); }, nullptr);
        return;
    }
    QStringList changed;
    for (const QString& c : read)
        if (row.NewValues.contains(c))
            changed.append(c);
    // A change of the name alone, or of columns outside the list, asks no rule. The comparison
    // works because "changed" is filled in the order of "read".
    if (changed.isEmpty() || changed == QStringList{QStringLiteral("XM")})
        return;
    const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ?").arg(read.join(QStringLiteral(", ")), QLatin1String(kChildren)),
                                               {row.OldValues.value(QStringLiteral("XH"))});
    if (stored.isEmpty())
        return; // the update finds no row and reports it
    roll::RequireChildRecordRules(
        db, s, row,
        [&](const char* c) {
            const QString column = QLatin1String(c);
            // A sent value wins over the stored one, even when it is empty, so clearing a field is
            // judged as cleared.
            if (changed.contains(column))
                return TextOf(row.NewValues.value(column));
            return read.contains(column) ? TextOf(stored[0][read.indexOf(column)]) : QString();
        },
        &changed);
}

void CheckChildRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // Looks only at what the row sends; a column it does not send comes back as an empty text.
    const auto v = [&](const char* c) { return TextOf(row.NewValues.value(QLatin1String(c))); };
    // DeleteChild also clears the issued number and answers with the neighbour to land on, which a
    // deleted row in a change set would not do.
    if (row.Kind == ukDelete)
        throw AppError(QStringLiteral("请使用[删除]删除幼儿"));
    if (row.Kind == ukInsert) {
        const QString xxdm = v("XXDM");
        QString grade;
        // The child's copies of grade and class name must equal the class's at the moment of
        // saving; from then on MoveChildren keeps them in step.
        const QString bjmc = RequireCurrentClass(db, xxdm, v("BJBH"), &grade);
        if (v("YENJM") != grade || v("BJMC") != bjmc)
            throw AppError(QStringLiteral("新幼儿的年级和班级名称必须与所在班级相同"));
        // The number must have been issued for this kindergarten. The class it was asked for is
        // not compared, so the child may be saved in another current class of the same school.
        const QList<QVariantList> issued =
            db.Rows(QStringLiteral("SELECT XJFH FROM YE_JBXX_NEWXH WHERE XH = ? AND XXDM = ?"), {v("XH"), xxdm});
        if (issued.isEmpty())
            throw AppError(QStringLiteral("学号%1不是服务器为该幼儿园新分配的学号，保存被拒绝").arg(Shown(v("XH"))));
        if (TextOf(issued[0][0]) != v("XJFH"))
            throw AppError(QStringLiteral("学籍辅号%1不是服务器为该幼儿分配的号码，保存被拒绝").arg(Shown(v("XJFH"))));
        // The number is used up: from now on NextNumber finds it among the children, and a second
        // new child with the same number is refused above.
        db.Exec(QStringLiteral("DELETE FROM YE_JBXX_NEWXH WHERE XH = ?"), {v("XH")});
    } else {
        // Class, grade and their names change for a child through the class operations or not at
        // all here, so that the copies stay equal to YE_BJ.
        for (const char* column : {"XH", "XXDM", "YENJM", "BJBH", "BJMC", "XJFH", "YEZT", "JYJSXM"}) {
            if (Changes(row, column))
                throw AppError(QStringLiteral("不能修改字段%1").arg(QLatin1String(column)));
        }
    }
    if (row.Kind == ukInsert || Changes(row, "CSRQ") || Changes(row, "RYRQ")) {
        // A date as sent: a date, or its text as a page writes it.
        const auto day = [&](const char* c) {
            const QVariant v = row.NewValues.value(QLatin1String(c));
            if (v.typeId() != QMetaType::QString)
                return v.toDate();
            QString text = v.toString().trimmed().left(10);
            text.replace(QLatin1Char('-'), QLatin1Char('/'));
            return QDate::fromString(text, QStringLiteral("yyyy/M/d"));
        };
        const QDate birth = day("CSRQ"), entry = day("RYRQ"), today = QDate::currentDate();
        // The birth date is required of a new child and whenever it is changed, so it can't be
        // cleared. A text that can't be read as a date gets the same message as an empty one.
        if ((row.Kind == ukInsert || Changes(row, "CSRQ")) && !birth.isValid())
            throw AppError(QStringLiteral("出生日期不能为空!"));
        const QString dates = protocol::ChildDatesFault(birth, entry, today);
        if (!dates.isEmpty())
            throw AppError(dates);
        for (const auto& [date, label] : {std::pair{birth, "出生日期"}, std::pair{entry, "首次入园日期"}})
            if (const QString fault = protocol::NamedDateFault(QString::fromUtf8(label), date, today); !fault.isEmpty())
                throw AppError(fault);
    }
    RequireChildRules(db, s, row);
    const bool withSexBirth = Flag(db, protocol::SystemSetting::SameSexBirth);
    // Sex and birth date are handed to the check only when the SameSexBirth setting is on;
    // otherwise an empty text and a null date go in their place.
    const IdCardVerdict verdict = CheckIdCardNumber(v("GATQM"), v("SFZ"), v("XM"), withSexBirth ? v("XBM") : QString(),
                                                    withSexBirth ? row.NewValues.value(QStringLiteral("CSRQ")).toDate() : QDate());
    if (!verdict.Passed())
        throw AppError(verdict.Message);
    if (IsMainland(v("GATQM")) && (row.Kind == ukInsert || Changes(row, "SFZ") || Changes(row, "GATQM")))
        roll::RequireUniqueMainlandNumber(db, v("SFZ"), v("XH"), roll::Register::Children);
}

} // namespace

// Reads are registered with Open and operations that change tables with OpenWrites. NewChildNumber
// belongs to the latter, since it records what it issues.
void AddKindergartenProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(protocol::open_ye_xx::Proc, rights::Nodes({kRecordNode})).Open(protocol::open_ye_xx::Record, Record));
    const QString classes = rights::Nodes({kClassNode});
    namespace bj = protocol::open_ye_bj;
    registry.Add(Procedure(bj::Proc, classes)
                     .Open(bj::List, Classes)
                     .Open(bj::SetupRows, SetupRows)
                     .Open(bj::NewClassNumber, NewClassNumber)
                     .Open(bj::CheckRemoval, CheckClassRemoval)
                     .OpenWrites(bj::Remove, RemoveClass)
                     .OpenWrites(bj::UndoSetup, UndoSetup));
    namespace edit = protocol::open_ye_bj_insertedit;
    // One handler serves all three operations and tells them apart by the call's OpCode.
    registry.Add(Procedure(edit::Proc, classes).OpenWrites({edit::Insert, edit::Edit, edit::Setup}, SaveClass));
    namespace jbxx = protocol::open_ye_jbxx;
    registry.Add(Procedure(jbxx::Proc, Right())
                     .Open(jbxx::Record, ChildRecord)
                     .Open(jbxx::WholeClass, WholeClass)
                     .OpenWrites(jbxx::NewNumbers, NewChildNumber)
                     .OpenWrites(jbxx::Remove, DeleteChild));

    // No scope columns are named for the record, as CheckRecordRow checks the school itself from
    // the stored row.
    rights::RegisterChangeSetTable(QLatin1String(kRecord), rights::Nodes({kRecordNode}), rights::ScopeColumns(), CheckRecordRow);
    // CheckChildRow makes no scope check of its own, so the school and class columns named here
    // are what ties a child's row to the caller's scope. Dropping them would leave only the right
    // to the node.
    rights::RegisterChangeSetTable(QLatin1String(kChildren), Right(),
                                   rights::ScopeColumns{QStringLiteral("XXDM"), QStringLiteral("BJBH")}, CheckChildRow);
}

} // namespace server::procs
