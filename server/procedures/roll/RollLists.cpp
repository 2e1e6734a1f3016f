// The class and student lists of "open_xs_jbxx" that the photo tools (ops 81-101) and the batch
// sheet (ops 111, 112) read: always of this term, within the caller's schools and classes.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Roll.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs::roll {

namespace {

AnswerColumn Text(const QString& expr, int size)
{
    const QString name = expr.mid(expr.indexOf(QLatin1Char('.')) + 1);
    return {expr, name, ColumnType::Text, size};
}

AnswerColumn Count(const QString& expr, const QString& name)
{
    return {expr, name, ColumnType::Integer, 0};
}

// "FROM ... WHERE" conditions and binds, grown piece by piece.
struct Where {
    QString Text;
    QVariantList Binds;
    void Add(const QString& condition, const QVariantList& binds = {})
    {
        Text += (Text.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
        Binds += binds;
    }
    // Class-limited callers see their classes only.
    void LimitClasses(const ProcCall& call, const QString& column)
    {
        const auto classes = rights::ClassLimit(call.Db, call.Session, Right());
        if (!classes)
            return;
        QStringList marks{QStringLiteral("''")};
        QVariantList binds;
        for (const QString& c : *classes) {
            marks << QStringLiteral("?");
            binds << c;
        }
        Add(QStringLiteral("%1 IN (%2)").arg(column, marks.join(QStringLiteral(", "))), binds);
    }
};

QString School(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return xxdm;
}

QString ClassOf(const ProcCall& call)
{
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    return bjbh;
}

// This term's classes of the school the caller may work on.
Where TermClasses(const ProcCall& call)
{
    Where w;
    w.Add(QStringLiteral("b.XXDM = ? AND b.XN = ? AND b.XQ = ?"),
          {School(call), Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), Setting(call.Db, QLatin1String(core::kCfgTerm))});
    w.LimitClasses(call, QStringLiteral("b.BJBH"));
    return w;
}

const QString kInSchool = QStringLiteral("COUNT(*) FROM XS_JBXX s WHERE s.BJBH = b.BJBH AND s.XXDM = b.XXDM AND s.XSZT = '01'");

// Op 81: the schools the caller may choose.
ProcResult Schools(const ProcCall& call)
{
    Where w;
    QStringList marks{QStringLiteral("''")};
    for (const QString& s : rights::SchoolScope(call.Db, call.Session)) {
        marks << QStringLiteral("?");
        w.Binds << s;
    }
    w.Text = QStringLiteral(" WHERE x.XXDM IN (%1)").arg(marks.join(QStringLiteral(", ")));
    return ProcResult::FromPacket(SelectPacket(call.Db, {Text(QStringLiteral("x.XXDM"), protocol::kSchoolCodeWidth), Text(QStringLiteral("x.XXMC"), 60)},
                                               QStringLiteral("FROM %1 x").arg(QLatin1String(core::kSchoolTable)) + w.Text
                                                   + QStringLiteral(" ORDER BY x.XXDM"),
                                               w.Binds));
}

// Op 82: the school's classes.
ProcResult Classes(const ProcCall& call)
{
    const Where w = TermClasses(call);
    return ProcResult::FromPacket(SelectPacket(call.Db, {Text(QStringLiteral("b.BJBH"), 8), Text(QStringLiteral("b.BJMC"), 20)},
                                               QStringLiteral("FROM XX_BJ b") + w.Text + QStringLiteral(" ORDER BY b.NJM, b.BJBH"), w.Binds));
}

// Op 91: the school's classes with their students and photos.
ProcResult ClassesWithPhotos(const ProcCall& call)
{
    const Where w = TermClasses(call);
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {Text(QStringLiteral("b.BJBH"), 8), Text(QStringLiteral("b.BJMC"), 20), Text(QStringLiteral("b.BZRM"), 30),
         Count(QStringLiteral("(SELECT ") + kInSchool + QLatin1Char(')'), QStringLiteral("STU_COUNT")),
         Count(QStringLiteral("(SELECT ") + kInSchool + QStringLiteral(" AND EXISTS (SELECT 1 FROM XS_JBXX_ZP p WHERE p.XH = s.XH))"),
               QStringLiteral("ZP_COUNT"))},
        QStringLiteral("FROM XX_BJ b") + w.Text + QStringLiteral(" ORDER BY b.NJM, b.BJBH"), w.Binds));
}

// Op 111: the grade's classes of the class type (empty: any) for the batch sheet.
ProcResult GradeClassesForSheet(const ProcCall& call)
{
    Where w = TermClasses(call);
    w.Add(QStringLiteral("b.NJM = ?"), {call.Text("grade").trimmed()});
    if (!call.Text("classType").trimmed().isEmpty())
        w.Add(QStringLiteral("b.BJLXM = ?"), {call.Text("classType").trimmed()});
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {Text(QStringLiteral("b.BJBH"), 8), Text(QStringLiteral("b.BJMC"), 20), {QStringLiteral("t.BJLXSM"), QStringLiteral("BJLXSM"), ColumnType::Text, 20},
         Text(QStringLiteral("b.BZRM"), 30), Count(QStringLiteral("(SELECT ") + kInSchool + QLatin1Char(')'), QStringLiteral("STU_COUNT"))},
        QStringLiteral("FROM XX_BJ b LEFT JOIN MB_BJLX t ON t.BJLXM = b.BJLXM") + w.Text + QStringLiteral(" ORDER BY b.BJBH"), w.Binds));
}

// The students in school of the school (and the class when given).
Where StudentsOf(const ProcCall& call, bool classRequired)
{
    Where w;
    w.Add(QStringLiteral("s.XXDM = ? AND s.XSZT = '01'"), {School(call)});
    if (classRequired || !call.Text("class").trimmed().isEmpty())
        w.Add(QStringLiteral("s.BJBH = ?"), {ClassOf(call)});
    else
        w.LimitClasses(call, QStringLiteral("s.BJBH"));
    return w;
}

// Op 83: the class's students for the photo export.
ProcResult ClassForExport(const ProcCall& call)
{
    const Where w = StudentsOf(call, true);
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {Text(QStringLiteral("s.XH"), 21), Text(QStringLiteral("s.XM"), 30), Text(QStringLiteral("s.BNBH"), 10), Text(QStringLiteral("s.BJBH"), 8),
         Text(QStringLiteral("s.BJMC"), 60), Text(QStringLiteral("s.SFZ"), 18), Text(QStringLiteral("s.XJFH"), 20),
         Count(QStringLiteral("(SELECT COUNT(*) FROM XS_JBXX_ZP p WHERE p.XH = s.XH)"), QStringLiteral("ZP_COUNT"))},
        QStringLiteral("FROM XS_JBXX s") + w.Text + QStringLiteral(" ORDER BY s.BNBH, s.XH"), w.Binds));
}

// Ops 92-95: a photo file's stem -> the students it may belong to, by identity-card number,
// auxiliary number, in-class number or name. AScope: the caller's school and classes.
Where StemWhere(const Where& scope, const QString& column, const QString& stem)
{
    Where w = scope;
    if (column == QLatin1String("SFZ")) {
        // An identity-card number's only letter is its last, "X" or "x": the two spellings find it
        // through the number's index instead of a case-folding scan of the school, which a folder
        // of photos repeats per file (the subquery keeps the planner off the school's index).
        w.Add(QStringLiteral("s.XH IN (SELECT XH FROM XS_JBXX WHERE SFZ IN (?, ?))"), {stem.toUpper(), stem.toLower()});
    } else {
        w.Add(QStringLiteral("UPPER(s.%1) = ?").arg(column), {stem.toUpper()});
    }
    return w;
}

QList<AnswerColumn> StemColumns()
{
    return {Text(QStringLiteral("s.XH"), 21), Text(QStringLiteral("s.NJM"), 2), Text(QStringLiteral("s.XM"), 30),
            Text(QStringLiteral("s.BJBH"), 8)};
}

ProcResult ByStem(const ProcCall& call, const QString& column)
{
    // The stem comes as the value named after the column it is looked for in.
    const Where w = StemWhere(StudentsOf(call, false), column, call.Text(column).trimmed());
    return ProcResult::FromPacket(SelectPacket(call.Db, StemColumns(), QStringLiteral("FROM XS_JBXX s") + w.Text + QStringLiteral(" ORDER BY s.XH"), w.Binds));
}

// The answer of ops 96-99: ITEM (the stem's place from 1) before the columns, each row led by it.
QByteArray ItemPacket(Store& db, const QList<AnswerColumn>& columns, const QList<QVariantList>& rows)
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    fields.prepend(Field(QStringLiteral("ITEM"), ColumnType::Integer));
    types.prepend(ColumnType::Integer);
    return Packet(db, fields, types, rows);
}

// Ops 96-99: ops 92-95 for each stem of the list, the rows of each under its place in the list.
ProcResult ByStems(const ProcCall& call, const QString& column)
{
    const QStringList stems = Items(call, column);
    const Where scope = StudentsOf(call, false);
    const QList<AnswerColumn> columns = StemColumns();
    QStringList select;
    for (const AnswerColumn& c : columns)
        select.append(c.Expr);
    QList<QVariantList> rows;
    for (int i = 0; i < stems.size(); ++i) {
        const Where w = StemWhere(scope, column, stems[i].trimmed());
        for (QVariantList& row : call.Db.Rows(QStringLiteral("SELECT %1 FROM XS_JBXX s").arg(select.join(QStringLiteral(", "))) + w.Text +
                                                  QStringLiteral(" ORDER BY s.XH"),
                                              w.Binds)) {
            row.prepend(i + 1);
            rows.append(std::move(row));
        }
    }
    return ProcResult::FromPacket(ItemPacket(call.Db, columns, rows));
}

// Op 101: the class's students for the photo wall.
ProcResult ClassForWall(const ProcCall& call)
{
    const Where w = StudentsOf(call, true);
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {Text(QStringLiteral("s.XH"), 21), Text(QStringLiteral("s.XM"), 30), Text(QStringLiteral("s.XBM"), 1),
                                                Text(QStringLiteral("s.BNBH"), 10)},
                                               QStringLiteral("FROM XS_JBXX s") + w.Text + QStringLiteral(" ORDER BY s.BNBH, s.XH"), w.Binds));
}

// Op 112: the class's records in school for the batch sheet.
ProcResult ClassForSheet(const ProcCall& call)
{
    const QString xxdm = School(call);
    return ProcResult::FromPacket(ClassStudents(call.Db, xxdm, ClassOf(call), true));
}

} // namespace

void AddListOps(ProcedureDef& jbxx)
{
    namespace j = protocol::open_xs_jbxx;
    jbxx.Open(j::Schools, Schools)
        .Open(j::Classes, Classes)
        .Open(j::ClassForExport, ClassForExport)
        .Open(j::ClassesWithPhotos, ClassesWithPhotos)
        .Open(j::BySfzStem, [](const ProcCall& call) { return ByStem(call, QStringLiteral("SFZ")); })
        .Open(j::ByXjfhStem, [](const ProcCall& call) { return ByStem(call, QStringLiteral("XJFH")); })
        .Open(j::ByBnbhStem, [](const ProcCall& call) { return ByStem(call, QStringLiteral("BNBH")); })
        .Open(j::ByNameStem, [](const ProcCall& call) { return ByStem(call, QStringLiteral("XM")); })
        .Open(j::BySfzStems, [](const ProcCall& call) { return ByStems(call, QStringLiteral("SFZ")); })
        .Open(j::ByXjfhStems, [](const ProcCall& call) { return ByStems(call, QStringLiteral("XJFH")); })
        .Open(j::ByBnbhStems, [](const ProcCall& call) { return ByStems(call, QStringLiteral("BNBH")); })
        .Open(j::ByNameStems, [](const ProcCall& call) { return ByStems(call, QStringLiteral("XM")); })
        .Open(j::ClassForWall, ClassForWall)
        .Open(j::SheetClasses, GradeClassesForSheet)
        .Open(j::SheetStudents, ClassForSheet);
}

} // namespace server::procs::roll
