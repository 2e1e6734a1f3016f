// Students who join the county's roll: other increases (其它增加) and transfers in from outside the
// province (省外转入). One call registers the change and keeps the student's whole record beside
// it (XS_YD_JBXX, with its photo in XS_YD_JBXX_ZP) until the approval completes; the completion
// puts the record on the roll in the registration's class with numbers of the roll's own. A
// student who once left the county by dropping out, an other decrease or a transfer out of the
// province comes back under his old XH. The school, the class, the county and the state are the
// server's; a resave under the same GUID_ID updates the waiting registration.
//
// "open_xs_yd": the values of protocol/StatusChange.h.
#include "server/procedures/statuschange/StatusChange.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "protocol/StudentRecordRules.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/roll/IdCardNumber.h"
#include "server/procedures/roll/Roll.h"
#include "server/rights/Rights.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QUuid>

namespace server::procs::yd {

namespace {

const char* const kOtherIncreases = "XS_YD_QTZJ_TMP";
const char* const kRecords = "XS_YD_JBXX";     // the record of each registration, by its GUID_ID
const char* const kPhotos = "XS_YD_JBXX_ZP";   // its photo, by the same GUID_ID
const char* const kFromOutside = "51";         // the move kind of a transfer in from outside the province

// Both accessors pick by position, so the order of the list in IncreaseKinds is fixed: the other
// increase stays first and the transfer from outside second. Swapping them would send each
// registration to the other kind's table and change code.
const Kind& OtherIncrease() { return IncreaseKinds()[0]; }
const Kind& FromOutside() { return IncreaseKinds()[1]; }

QString Right() { return rights::Nodes({kRegisterNode}); }

// Year and term are read from the settings at each call, not cached. Class lookups here therefore
// follow the county's switch to a new term at once, and a class without a row for that term is no
// longer found.
QString CurrentYear(Store& db) { return Setting(db, QLatin1String(core::kCfgSchoolYear)); }
QString CurrentTerm(Store& db) { return Setting(db, QLatin1String(core::kCfgTerm)); }

struct ClassRow {
    QString Njm, Bjmc, Bjlxm;
};

// The class of the school in the current term; AppError when it is none.
ClassRow RequireClass(Store& db, const QString& xxdm, const QString& bjbh, const QString& refusal)
{
    // XX_BJ is looked up by school, class number, year and term together, so a class of another
    // school or of an earlier term counts as missing.
    const auto rows = db.Rows(QStringLiteral("SELECT NJM, BJMC, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                              {xxdm, bjbh, CurrentYear(db), CurrentTerm(db)});
    // The refusal is the caller's sentence with a %1 for the class number. An empty number is
    // refused even if a row should match it.
    if (bjbh.isEmpty() || rows.isEmpty())
        throw AppError(refusal.arg(Shown(bjbh)));
    // The fields are filled by position, so the SELECT above has to keep the order NJM, BJMC,
    // BJLXM.
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
}

// Students whose last change took them off the county's roll by dropping out, an other decrease
// or a transfer out of the province: the archives a registration may bring back.
const QString& Restorable()
{
    // The condition uses the aliases s and y, so it works only behind RestorableFrom. The MAX(ID)
    // test ties y to the student's latest change. If a '31' is followed by a later change with
    // another YDM, the '31' row no longer matches and the student is not restorable, whatever his
    // XSZT says.
    static const QString c = QStringLiteral(
        "s.XSZT IN ('03', '05', '06') AND y.YDM IN ('31', '51', '61') "
        "AND y.ID = (SELECT MAX(z.ID) FROM XS_YD z WHERE z.XH = s.XH)");
    return c;
}
const QString& RestorableFrom()
{
    static const QString f = QStringLiteral("XS_JBXX s JOIN XS_YD y ON y.XH = s.XH");
    return f;
}

// The columns of the student record, as the roll declares them.
const TableDef& StudentTable(Store& db)
{
    return *db.GetSchema().Table(QLatin1String(roll::kStudents));
}

// The record columns as a data packet's answer (the student record's layout).
QList<AnswerColumn> RecordColumns(Store& db, const QString& alias)
{
    // The alias goes into the selected expression and not into the answer's name. The waiting
    // record (j) and the roll's archive (s) therefore reach the client in one layout. This holds
    // because AddIncreaseTables copies the student columns into XS_YD_JBXX.
    QList<AnswerColumn> columns;
    for (const ColumnDef& c : StudentTable(db).Columns)
        columns.append({alias + QLatin1Char('.') + c.Name, c.Name, c.Type, c.Size});
    return columns;
}

// ---- The registration calls (protocol/StatusChange.h): "open_xs_yd_qtzj_insert" and
// "open_xs_yd_zx_insert_sw_zr", the latter with the source county in YSXM. Both name the class
// (XBJBH), the former class text (YBJ), the reason and the student's record.
struct Layout {
    // One Layout drives the shared code of both calls: Decl gives the names and places of the
    // values, Outside selects the kind, the reason's length and the extra county fields.
    const protocol::Procedure& Decl;
    bool Outside; // a transfer in from outside the province
    const Kind& kind() const { return Outside ? FromOutside() : OtherIncrease(); }
};
// Both layouts live at namespace scope because the handlers made by Register keep a reference to
// them for as long as they are registered.
const Layout kOtherLayout{protocol::open_xs_yd_qtzj_insert::Proc, false};
const Layout kOutsideLayout{protocol::open_xs_yd_zx_insert_sw_zr::Proc, true};

// The record's columns the request carries; the county of the registering unit and the state
// are the server's to decide.
const QStringList& RecordOrder()
{
    // ReadRecord reads these names and IncreaseParams writes them, so each must be a column of the
    // student table and a value of both declarations. XM and SXM are handled apart, and XH, XXDM
    // and the class columns are absent because Register sets them itself.
    static const QStringList c = QStringLiteral(
        "MZM XBM ZZMMM HKLBM CYM CSRQ JTDZ JTDH JHRSJ JTYM BZ PY BNBH SFZS HKSXM HKBZ JHR SFZ XJFH TJM SFXQJY YBYXX SXZF "
        "GATQM TC FQ FQDW MQ MQDW XNBH XZSM HKSZDSM JTXZSM JTHKSZDSM RXFSSM BZ2 RXNF JHRGXSM")
                                     .split(QLatin1Char(' '));
    return c;
}

// The record of the request as the store keeps its values (null for an empty text).
QVariantMap ReadRecord(const ProcCall& call)
{
    Store& db = call.Db;
    const TableDef& table = StudentTable(db);
    QVariantMap record;
    for (const QString& name : RecordOrder()) {
        const QString text = call.Text(name).trimmed();
        // An empty text leaves the key out of the map. Later reads through record.value then get a
        // null, and StoreRecord writes no column for it.
        if (text.isEmpty())
            continue;
        const ColumnDef* c = table.Column(name);
        if (c->Type == ColumnType::Date) {
            // Just the part before the first space is read as the date, so "2010-09-01 00:00:00"
            // is taken as "2010-09-01".
            record.insert(name, RequestDate(db, text.section(QLatin1Char(' '), 0, 0)));
        } else if (c->Type == ColumnType::Float) {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok)
                throw AppError(QStringLiteral("入学总分必须是数字：%1").arg(Shown(text)));
            record.insert(name, v);
        } else {
            // ColumnTextFault answers with a message when the text does not suit the column and
            // with an empty string when it does. Checking here gives the user that message before
            // anything is written.
            if (const QString fault = ColumnTextFault(*c, text); !fault.isEmpty())
                throw AppError(fault);
            record.insert(name, text);
        }
    }
    // The name goes into the record even when it is empty, unlike the other columns. Register
    // refuses an empty name right after this call.
    const QString xm = call.TextWithin("XM", 30);
    if (const QString fault = ColumnTextFault(*table.Column(QStringLiteral("XM")), xm); !fault.isEmpty())
        throw AppError(fault);
    record.insert(QStringLiteral("XM"), xm);
    return record;
}


// The number check of the record (sex and birth date when the county asks for them), and a
// mainland number held by nobody else: no student of the county but the restored one, and no
// other registration still waiting.
void RequireNumber(Store& db, const QVariantMap& record, const QString& guid, const QString& restoredXh)
{
    // A record without a number passes here unchecked. Whether a number is required at all is left
    // to the other rules Register applies.
    const QString sfz = TextOf(record.value(QStringLiteral("SFZ")));
    if (sfz.isEmpty())
        return;
    // With the setting off, an empty sex and an invalid date are handed over in place of the
    // record's values. The date is turned back from its stored form first, since ReadRecord
    // already keeps it as the database does.
    const bool withSexBirth = Flag(db, protocol::SystemSetting::SameSexBirth);
    const IdCardVerdict verdict = CheckIdCardNumber(TextOf(record.value(QStringLiteral("GATQM"))), sfz, TextOf(record.value(QStringLiteral("XM"))),
                                                    withSexBirth ? TextOf(record.value(QStringLiteral("XBM"))) : QString(),
                                                    withSexBirth ? db.FromDb(ColumnType::Date, record.value(QStringLiteral("CSRQ"))).toDate() : QDate());
    if (!verdict.Passed())
        throw AppError(verdict.Message);
    // The searches for another holder below concern mainland numbers alone. Other numbers are done
    // once the check above has passed.
    if (!IsMainland(TextOf(record.value(QStringLiteral("GATQM")))))
        return;
    roll::RequireUniqueMainlandNumber(db, sfz, restoredXh);
    // The registration's own GUID_ID is left out of the count, otherwise a resave would be refused
    // because of its own stored row. Both cases of the number are searched, so one stored with a
    // final "x" is also found when "X" is sent.
    const int waiting = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 j JOIN XS_YD_SP_TMP r ON r.GUID_ID = j.GUID_ID "
                                                 "WHERE j.SFZ IN (?, ?) AND j.GUID_ID <> ? AND (j.GATQM IS NULL OR j.GATQM IN ('', '0')) "
                                                 "AND r.SPLXM NOT LIKE '%2%' AND r.SPLXM NOT IN ('%2', '%3')")
                                      .arg(QLatin1String(kRecords), QLatin1String(kOneSidedComplete), QLatin1String(kTwoSidedComplete)),
                                  {sfz.toUpper(), sfz.toLower(), guid})
                            .toInt();
    if (waiting > 0)
        throw AppError(SfzCountText(waiting, sfz));
}

// Writes the registration's record in place of the one it had.
void StoreRecord(Store& db, const SessionContext& s, QVariantMap record, const QString& guid)
{
    // The record is taken by value, so the columns added here (GUID_ID, recorder, date and flags)
    // do not reach the caller's map. The caller must already have put in XH and XXDM, which the
    // table requires.
    const TableDef& table = *db.GetSchema().Table(QLatin1String(kRecords));
    record.insert(QStringLiteral("GUID_ID"), guid);
    record.insert(QStringLiteral("LRR"), s.FullName);
    record.insert(QStringLiteral("LRRQ"), db.ToDb(ColumnType::Date, QDate::currentDate()));
    record.insert(QStringLiteral("BS"), QStringLiteral("1"));
    record.insert(QStringLiteral("ISSEND"), QStringLiteral("1"));
    // The old row is deleted and a full one inserted, not updated. A field the user emptied in a
    // resave is thus really gone, because empty fields are missing from the map and an update
    // built from it would leave the old value standing.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kRecords)), {guid});
    QStringList names, marks;
    QVariantList binds;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        // Keys the table does not have and null values are skipped, so names, marks and binds grow
        // together and stay matched by position.
        const ColumnDef* c = table.Column(it.key());
        if (!c || it.value().isNull())
            continue;
        names << c->Name;
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(kRecords), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            binds);
}

// The answer is one row: the sentence to show and the approval state, from which the client can
// tell a completed registration from a waiting one.
QByteArray ResultPacket(Store& db, const QString& result, const QString& state)
{
    return Packet(db, {Field(QStringLiteral("SPRESULT"), ColumnType::Text, 200), Field(QStringLiteral("SPLXM"), ColumnType::Text, 8)},
                  {ColumnType::Text, ColumnType::Text}, {{result, state}});
}

// Builds the handler shared by both calls. It first reads and checks everything, then finds out
// whether GUID_ID is already registered (a resave) or new, and settles the XH. Only then does it
// write: the student's record, the photo's keys and last the registration itself. The layout is
// captured by reference and must outlive the handler.
ProcHandler Register(const Layout& l)
{
    return [&l](const ProcCall& call) {
        Store& db = call.Db;
        const SessionContext& s = call.Session;
        const Kind& kind = l.kind();
        const QString word = QString::fromUtf8(kind.Word);
        RequireKindSwitchedOn(call, kind);
        const QString xxdm = call.Text("school").trimmed();
        // The scope is checked before anything is looked up for the school, so a user without
        // rights to it learns nothing about its classes or registrations.
        rights::RequireSchoolScope(call, xxdm);
        // The client chooses this identifier. It ties together the register row, the kind's row,
        // the record and the photo, and 36 characters is the width of the photo table's GUID_ID.
        const QString guid = call.Text("GUID_ID").trimmed();
        if (guid.isEmpty() || guid.size() > 36)
            throw AppError(QStringLiteral("登记的标识不正确"));
        const QString bjbh = call.Text("XBJBH").trimmed();
        const ClassRow cls = RequireClass(db, xxdm, bjbh, QStringLiteral("班级%1不是该学校本学期的班级"));
        QVariantMap record = ReadRecord(call);
        const QString xm = TextOf(record.value(QStringLiteral("XM")));
        if (xm.isEmpty())
            throw AppError(QStringLiteral("学生姓名不能为空!"));
        // The page's marked fields of the registration itself.
        if (const auto* missing = protocol::registration::FirstMissing(protocol::registration::IncreaseRequired(!l.Outside),
                                                                       [&](const char* name) { return call.Text(name); }))
            throw AppError(protocol::registration::MissingMessage(*missing));
        QString sourceCounty;
        if (l.Outside) {
            sourceCounty = call.TextWithin("YSXM", 6);
            // Source counties are compared with the county's own province by their first two
            // digits, with "47" standing in when the setting is empty. In that case a YSXM of
            // "470100" is refused and one of "110101" goes on. An empty source county is not
            // judged here.
            const QString province = Setting(db, QLatin1String(core::kCfgProvince));
            if (!sourceCounty.isEmpty() && sourceCounty.left(2) == (province.isEmpty() ? QStringLiteral("47") : province.left(2)))
                throw AppError(QStringLiteral("泓屿省内的学生转学请使用网上转入"));
        }
        // The limits follow the declared columns: the reason of an other increase goes into
        // QTZJSM, which is 40 wide, and YBJ is cut off at the same 80 the class text XBJ has.
        const QString reason = call.TextWithin("reason", l.Outside ? 100 : 40);
        const QString ybj = call.TextWithin("YBJ", 80);
        const QString schoolName =
            db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}).toString();

        // A row found here makes the call a resave, no row makes it a new registration. The result
        // is used again further down to choose between updating and writing.
        const auto stored = db.Rows(QStringLiteral("SELECT YDM, YXXDM, SPLXM, XH FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
        QString xh;
        bool restored = false;
        if (!stored.isEmpty()) {
            // A resave of the waiting registration: same kind, school and class.
            if (stored[0][0].toString() != QLatin1String(kind.Ydm) || stored[0][1].toString() != xxdm)
                throw AppError(QStringLiteral("该学籍变更已经登记过了"));
            const QString state = stored[0][2].toString();
            if (IsComplete(state))
                throw AppError(QStringLiteral("该%1已审批完成，不能修改").arg(word));
            if (IsRefused(state))
                throw AppError(QStringLiteral("该%1已被上级部门退回，不能修改").arg(word));
            const QString storedClass =
                db.Scalar(QStringLiteral("SELECT XBJBH FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kind.Table)), {guid}).toString();
            // The class is fixed once registered. The student number was issued for this school,
            // grade and class, and the registration's rows already carry the class.
            if (storedClass != bjbh)
                throw AppError(QStringLiteral("登记后不能再修改要编入的班级"));
            // On a resave the XH is the stored one and an XH in the request is ignored. A newly
            // issued number is not on the roll until CompleteIncrease inserts it, so finding it in
            // XS_JBXX means the registration brings back an old student.
            xh = stored[0][3].toString();
            restored = !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XH = ?"), {xh}).isNull();
        } else {
            const QString sentXh = call.Text("XH").trimmed();
            // The query answers a row only for a restorable student. Together with the plain test
            // for the XH below it separates three cases: restorable, on the roll but not
            // restorable, and not on the roll.
            const auto archive = sentXh.isEmpty()
                                     ? QList<QVariantList>()
                                     : db.Rows(QStringLiteral("SELECT s.XM, s.NJM FROM %1 WHERE s.XH = ? AND %2").arg(RestorableFrom(), Restorable()),
                                               {sentXh});
            // An XH the roll does not know is not an error. It is dropped, and the student gets a
            // newly issued number like one who sent none.
            if (!sentXh.isEmpty() && !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XH = ?"), {sentXh}).isNull()) {
                if (archive.isEmpty())
                    throw AppError(QStringLiteral("学生%1不是本县区退学、其他减少或转往省外的学生，不能恢复档案").arg(Shown(sentXh)));
                // A restored student may return only to the grade his archive stands in: an
                // archive of grade "32" cannot be put into a class of grade "33".
                if (archive[0][1].toString() != cls.Njm)
                    throw AppError(QStringLiteral("学生%1以前就读过的年级与当前要编入的班级不符，只能恢复到同年级的班里！").arg(archive[0][0].toString()));
                if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_SP_TMP WHERE XH = ? AND YDM IN ('52', '62') AND SPLXM NOT LIKE '%2%' "
                                              "AND SPLXM NOT IN ('%1', '%2')")
                                   .arg(QLatin1String(kOneSidedComplete), QLatin1String(kTwoSidedComplete)),
                               {sentXh})
                         .isNull())
                    throw AppError(QStringLiteral("学生%1已有待审批的恢复档案申请，不能重复登记").arg(archive[0][0].toString()));
                xh = sentXh;
                restored = true;
            } else {
                // The issued number is kept in the roll's table of issued numbers while the
                // registration waits. CompleteIncrease removes it there once the student is on the
                // roll, and WithdrawIncrease when the registration is taken back.
                xh = roll::IssueStudentNumber(db, s, xxdm, cls.Njm, bjbh);
            }
            // The photo may be sent before the registration exists, as CheckPhotoRow lets it
            // through then. A photo of another school under this GUID_ID means the identifier is
            // already in use there, so it is refused.
            if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GUID_ID = ? AND XXDM <> ?").arg(QLatin1String(kPhotos)), {guid, xxdm}).isNull())
                throw AppError(QStringLiteral("登记的标识不正确"));
        }
        // The XH is handed over as an exception only for a returning student, whose own archive
        // holds the number already. For a new student any holder on the roll is a conflict.
        RequireNumber(db, record, guid, restored ? xh : QString());
        RequirePhoneNumbers([&](const QString& c) { return TextOf(record.value(c)); });

        // The native county: the trailing value when sent, else what the registration had.
        if (call.Has("SXM")) {
            const QString native = call.TextWithin("SXM", 6);
            // An SXM sent empty clears the county, while an SXM not sent at all keeps it.
            record.insert(QStringLiteral("SXM"), native.isEmpty() ? QVariant() : QVariant(native));
        } else {
            // This must be read before StoreRecord deletes the row that holds it. For a first
            // registration there is no row, the value is null and StoreRecord leaves the column
            // out.
            record.insert(QStringLiteral("SXM"), db.Scalar(QStringLiteral("SELECT SXM FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kRecords)), {guid}));
        }
        // The entry page's record rules; its entry mode is one of the code table's.
        roll::RequireNewRecordRules(db, s, record, cls.Njm, cls.Bjlxm);
        // The entry mode and the political status as the page offers them: of the class's stage.
        const QString rxfs = TextOf(record.value(QStringLiteral("RXFSSM"))).trimmed();
        // An empty entry mode is passed over here. One that was sent must be in MB_RXFS, and its
        // XD must serve the grade of the class, so a mode of another stage is refused even though
        // it exists.
        if (!rxfs.isEmpty()) {
            const auto mode = db.Rows(QStringLiteral("SELECT XD FROM MB_RXFS WHERE RXFSSM = ?"), {rxfs});
            if (mode.isEmpty() || !protocol::student::RxfsServesStage(TextOf(mode[0].value(0)), cls.Njm))
                throw AppError(QStringLiteral("请在代码表中选择入学方式"));
        }
        const QString zzmm = TextOf(record.value(QStringLiteral("ZZMMM"))).trimmed();
        // An empty list means the grade sets no limit on the political status, and then whatever
        // code was sent is accepted at this point.
        const QStringList statuses = protocol::student::StageZzmmCodes(cls.Njm);
        if (!zzmm.isEmpty() && !statuses.isEmpty() && !statuses.contains(zzmm))
            throw AppError(QStringLiteral("请在代码表中选择学生政治面貌"));
        // From here on the server's own values are set. They come from the class row, the session
        // and the resolved XH, so the stored record agrees with the registration whatever the
        // request carried.
        record.insert(QStringLiteral("XH"), xh);
        record.insert(QStringLiteral("XXDM"), xxdm);
        record.insert(QStringLiteral("NJM"), cls.Njm);
        record.insert(QStringLiteral("BJBH"), bjbh);
        record.insert(QStringLiteral("BJMC"), cls.Bjmc);
        // The status of a student at school is written already, but it has no effect on the roll
        // while the record waits in XS_YD_JBXX.
        record.insert(QStringLiteral("XSZT"), QStringLiteral("01"));
        record.insert(QStringLiteral("JYJSXM"), s.SXM);
        record.insert(QStringLiteral("SFZR"), l.Outside ? Yes() : QStringLiteral("否"));
        // The record and the photo's keys are stored before the registration is written, because
        // CompleteIncrease reads both tables by GUID_ID and refuses a registration without a
        // record.
        StoreRecord(db, s, record, guid);
        // A photo sent ahead of the registration gets its student number and grade here. Without a
        // photo the update touches no row, which is fine.
        db.ExecCount(QStringLiteral("UPDATE %1 SET XH = ?, NJM = ? WHERE GUID_ID = ?").arg(QLatin1String(kPhotos)), {xh, cls.Njm, guid});

        const QString xbj = schoolName + cls.Bjmc;
        const QVariant xjfh = record.value(QStringLiteral("XJFH"));
        QString state;
        if (!stored.isEmpty()) {
            state = stored[0][2].toString();
            // The second marker is the name of the kind's reason column, QTZJSM or ZXYY, so one
            // statement serves both tables. The approval state and the class stay as they were.
            db.ExecCount(QStringLiteral("UPDATE %1 SET XM = ?, YBJ = ?, %2 = ?, XJFH = ?, XGR = ?, XGRQ = ? WHERE GUID_ID = ?")
                             .arg(QLatin1String(kind.Table), QLatin1String(kind.Reason)),
                         {xm, ybj, reason, xjfh, s.FullName, db.ToDb(ColumnType::Date, QDate::currentDate()), guid});
            // The register row repeats the name and the reason, so both are updated with the
            // kind's own row or the two would differ.
            db.ExecCount(QStringLiteral("UPDATE XS_YD_SP_TMP SET XM = ?, YDSM = ? WHERE GUID_ID = ?"), {xm, reason, guid});
        } else {
            NewRegistration r;
            r.Xh = xh;
            r.Xxdm = xxdm;
            r.Guid = guid;
            // The first state depends on the kind, the school and the grade. It can already be a
            // complete one, in which case the answer below says the student has been placed in the
            // class.
            r.State = InitialState(db, kind, xxdm, cls.Njm);
            state = r.State;
            r.Year = CurrentYear(db);
            r.Term = CurrentTerm(db);
            r.Ybj = ybj;
            r.Reason = reason;
            r.Ydrq = db.ToDb(ColumnType::Date, QDate::currentDate());
            r.Xm = xm;
            r.Njm = cls.Njm;
            r.Bjbh = bjbh;
            r.Bjmc = cls.Bjmc;
            r.Xxmc = schoolName;
            r.Xxxdm = xxdm;
            if (!l.Outside) {
                // Columns and Values are matched by position, so a column added to one list needs
                // its value at the same place in the other. The same goes for the longer pair of
                // the transfer.
                r.Columns = {"QTZJSM", "XXXDM", "XBJBH", "XBJ", "XJFH"};
                r.Values = {reason, xxdm, bjbh, xbj, xjfh};
            } else {
                r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"};
                // ZXLXM is what separates these rows from the others in the transfer table: the
                // lists of AddIncreaseProcedures select them by '51'. An empty source county is
                // stored as null.
                r.Values = {QLatin1String(kind.Ydm), QLatin1String(kFromOutside), sourceCounty.isEmpty() ? QVariant() : QVariant(sourceCounty),
                            s.SXM, xxdm, bjbh, xbj, reason, xjfh};
                r.Xsxm = s.SXM;
            }
            WriteRegistration(db, s, kind, r);
        }
        // A resave always ends in the second sentence, since a completed registration was refused
        // further up.
        const QString result = IsComplete(state) ? QStringLiteral("学生%1已成功编入%2!").arg(xm, xbj)
                                                 : QStringLiteral("已保存%1登记, 本次学籍变更需要经过上级部门审核才能正式完成!").arg(word);
        return ProcResult::FromPacket(ResultPacket(db, result, state));
    };
}

// Withdrawing an increase takes its record, its photo and the number kept for it along.
ProcHandler WithdrawIncrease(const Kind& kind)
{
    return [&kind](const ProcCall& call) {
        Store& db = call.Db;
        const QString guid = call.Text("GUID_ID").trimmed();
        // The XH is read before Withdraw runs, because the register row it comes from may be gone
        // afterwards.
        const QString xh = db.Scalar(QStringLiteral("SELECT XH FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
        // Withdraw comes before the deletions, so when it refuses by throwing, the record, the
        // photo and the number are not touched here.
        Withdraw(call, kind);
        db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kRecords)), {guid});
        db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kPhotos)), {guid});
        // The issued number is given up only if no student on the roll has it. For a returning
        // student the XH belongs to his archive, and nothing is released.
        if (db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XH = ?"), {xh}).isNull())
            db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE XH = ?").arg(QLatin1String(roll::kIssuedNumbers)), {xh});
        return ProcResult::Empty();
    };
}

// ---- "open_xs_yd" ops of the entry page and the lists

// The school of a registration (from its register row, else from its photo), within scope.
void RequireRegistrationScope(const ProcCall& call, const QString& guid)
{
    // The register row decides when there is one, because the photo can be older than the
    // registration. If neither table knows the identifier there is no school to check, and a photo
    // query by that identifier finds no row either.
    QString xxdm = call.Db.Scalar(QStringLiteral("SELECT YXXDM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
    if (xxdm.isEmpty())
        xxdm = call.Db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kPhotos)), {guid}).toString();
    if (!xxdm.isEmpty())
        rights::RequireSchoolScope(call, xxdm);
}

// What "extra" holds depends on the op: the GUID_ID of a registration, the XH of an archive, or
// the number or name to search for.
QString Value(const ProcCall& call) { return call.Text(QStringLiteral("extra")).trimmed(); }
QString School(const ProcCall& call) { return call.Text(QStringLiteral("school")).trimmed(); }

// Ops 101, 102: the registration's record (none yet: no row) at the school of the call.
ProcResult RegistrationRecord(const ProcCall& call)
{
    // The school is checked for scope and also stands in the query. A GUID_ID registered at
    // another school therefore gives an empty answer, not that school's record.
    const QString xxdm = School(call);
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(SelectPacket(call.Db, RecordColumns(call.Db, QStringLiteral("j")),
                                               QStringLiteral("FROM %1 j WHERE j.GUID_ID = ? AND j.XXDM = ?").arg(QLatin1String(kRecords)),
                                               {Value(call), xxdm}));
}

QList<AnswerColumn> PhotoColumns()
{
    using T = ColumnType;
    // The photo op and the delete op share this list, so the client gets the same columns from
    // both.
    return {{"p.XH", "XH", T::Text, 21},       {"p.ZP", "ZP", T::Blob, 0},      {"p.BS", "BS", T::Text, 1},
            {"p.NJM", "NJM", T::Text, 2},      {"p.LRRQ", "LRRQ", T::Date, 0},  {"p.LRR", "LRR", T::Text, 30},
            {"p.XGRQ", "XGRQ", T::Date, 0},    {"p.XGR", "XGR", T::Text, 30},   {"p.GUID_ID", "GUID_ID", T::Text, 36},
            {"p.SFQTZJ", "SFQTZJ", T::Text, 2}, {"p.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}};
}

// Op 103: the registration's photo row.
ProcResult RegistrationPhoto(const ProcCall& call)
{
    RequireRegistrationScope(call, Value(call));
    return ProcResult::FromPacket(
        SelectPacket(call.Db, PhotoColumns(), QStringLiteral("FROM %1 p WHERE p.GUID_ID = ?").arg(QLatin1String(kPhotos)), {Value(call)}));
}

// Op 106: deletes the registration's photo while it waits.
ProcResult DeletePhoto(const ProcCall& call)
{
    const QString guid = Value(call);
    RequireRegistrationScope(call, guid);
    // The state is checked before deleting because CompleteIncrease has by then copied the picture
    // to the student, and the registration's photo is to stay as it was approved.
    const QString state = call.Db.Scalar(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
    if (IsComplete(state))
        throw AppError(QStringLiteral("该学籍变更已审批完成，照片不能修改"));
    call.Db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kPhotos)), {guid});
    // The condition 1 = 0 answers an empty packet that still carries the photo columns, so the
    // client can go on with the same layout and no row.
    return ProcResult::FromPacket(SelectPacket(call.Db, PhotoColumns(), QStringLiteral("FROM %1 p WHERE 1 = 0").arg(QLatin1String(kPhotos)), {}));
}

// Op 104: NJM and BJLXM of the class; op 105: the classes a student may enter.
ProcResult ClassKind(const ProcCall& call)
{
    const QString xxdm = School(call);
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    // A class that does not exist in the current term gives an empty packet here and not an error,
    // unlike RequireClass in the registration.
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"NJM", "NJM", T::Text, 2}, {"BJLXM", "BJLXM", T::Text, 2}},
                                               QStringLiteral("FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                               {xxdm, call.Text(QStringLiteral("class")).trimmed(), CurrentYear(call.Db), CurrentTerm(call.Db)}));
}

ProcResult EntryClasses(const ProcCall& call)
{
    const QString xxdm = School(call);
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{"BJBH", "BJBH", T::Text, 8}, {"BJMC", "BJMC", T::Text, 30}, {"NJM", "NJM", T::Text, 2}, {"BJLXM", "BJLXM", T::Text, 2}},
        QStringLiteral("FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY NJM, BJBH"), {xxdm, CurrentYear(call.Db), CurrentTerm(call.Db)}));
}

// Op 107: the fields the class's stage requires, as ",SFZ,XZSM,".
ProcResult RequiredForClass(const ProcCall& call)
{
    const QString xxdm = School(call);
    rights::RequireSchoolScope(call, xxdm);
    const auto cls = call.Db.Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                  {xxdm, call.Text(QStringLiteral("class")).trimmed(), CurrentYear(call.Db), CurrentTerm(call.Db)});
    // If the class is not found, the grade sent by the page is used, so the page can ask for a
    // stage's fields before a class is chosen. The class type is then empty.
    const QString njm = cls.isEmpty() ? call.Text(QStringLiteral("grade")).trimmed() : cls[0][0].toString();
    // The first character of the grade selects the stage: a grade of "31" asks for the fields of
    // stage "3". Vocational classes are told apart by grade and class type together.
    const QString fields = roll::RequiredFields(call.Db, njm.left(1), roll::IsVocationalClass(njm, cls.isEmpty() ? QString() : cls[0][1].toString()));
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("REQFIELDSM"), ColumnType::Text, 500)}, {ColumnType::Text}, {{fields}}));
}

// Op 108: the archive of a student the county may bring back.
ProcResult Archive(const ProcCall& call)
{
    rights::RequireSchoolScope(call, School(call));
    // Uses the same condition as Register, so a student shown here is one whose XH passes the
    // archive test there. A student who is not restorable gives an empty packet.
    return ProcResult::FromPacket(SelectPacket(call.Db, RecordColumns(call.Db, QStringLiteral("s")),
                                               QStringLiteral("FROM %1 WHERE s.XH = ? AND %2").arg(RestorableFrom(), Restorable()), {Value(call)}));
}

// Ops 111 (by identity-card number) and 112 (by name): the archives of the county found.
ProcResult FindArchives(const ProcCall& call)
{
    // The school is checked as the caller's own but is not part of the search: a student may have
    // left from any school of the county. The left join on MB_YD keeps an archive even if its
    // change code has no entry there.
    rights::RequireSchoolScope(call, School(call));
    const QString text = Value(call);
    // The op code chooses the condition and the binds together. By number there are two marks, for
    // the upper and lower case of the text, and by name one; the two choices below must stay in
    // step.
    const bool byNumber = call.OpCode == protocol::open_xs_yd::ArchivesByNumber;
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"s.XM", "XM", T::Text, 30},     {"s.XBM", "XBM", T::Text, 1},      {"s.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},   {"s.BJMC", "BJMC", T::Text, 20},
         {"s.SFZ", "SFZ", T::Text, 18},   {"y.LRRQ", "YDRQ", T::Date, 0},    {"y.YY", "YDYY", T::Text, 200},     {"d.YDSM", "YDSM", T::Text, 30},
         {"s.XJFH", "XJFH", T::Text, 20}, {"y.LRR", "LRR", T::Text, 30},     {"y.XN", "XN", T::Text, 9},         {"y.XQ", "XQ", T::Text, 2},
         {"s.JHR", "JHR", T::Text, 30},   {"s.JTDZ", "JTDZ", T::Text, 60},   {"s.HKSXM", "HKSXM", T::Text, 6},   {"s.XH", "XH", T::Text, 21},
         {"s.NJM", "NJM", T::Text, 2}},
        QStringLiteral("FROM %1 LEFT JOIN MB_YD d ON d.YDM = y.YDM WHERE %2 AND %3 ORDER BY s.XH").arg(RestorableFrom(), Restorable(), byNumber ? QStringLiteral("s.SFZ IN (?, ?)") : QStringLiteral("s.XM = ?")),
        byNumber ? QVariantList{text.toUpper(), text.toLower()} : QVariantList{text}));
}

// The registrations of a kind at the school of the call, waiting or completed, with the number
// and class number of their record.
RowsQuery Increases(const QString& table, const QString& schoolColumn, const QString& condition, bool completed)
{
    RowsQuery q;
    // The left join keeps a registration in the list even if it has no record, with SFZ and BNBH
    // empty.
    q.From = table + QStringLiteral(" r LEFT JOIN %1 j ON j.GUID_ID = r.GUID_ID").arg(QLatin1String(kRecords));
    q.Columns = ColumnsOf(table, QStringLiteral("j"), {QStringLiteral("SFZ"), QStringLiteral("BNBH")});
    q.School = {schoolColumn, QStringLiteral("school")};
    const QString done = QStringLiteral("r.SPLXM IN ('%1', '%2')").arg(QLatin1String(kOneSidedComplete), QLatin1String(kTwoSidedComplete));
    // The condition is glued in front of the state test, so it must be empty or end in " AND ".
    // For waiting transfers this gives "r.ZXLXM = '51' AND NOT r.SPLXM IN (...)". The waiting list
    // thus holds whatever is not in one of the two complete states.
    q.Condition = condition + (completed ? done : QStringLiteral("NOT ") + done);
    // Completed registrations are filtered by the year asked for. The waiting ones have no such
    // filter, so one left from an earlier year still shows.
    if (completed)
        q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
    q.OrderBy = QStringLiteral("r.ID");
    return q;
}

// "pub_open_stu_multisfz": the students of this server who hold the number, with the contacts of
// their school's record keeper and where they were first registered.
ProcResult NumberHolders(const ProcCall& call)
{
    // The number is looked for in all schools, with no school in the condition. The school table
    // is joined twice: x is the student's present school and z the one in his XH. For an XH
    // beginning "1234562015", z is school "123456" and ZCNF is "2015".
    const QString sfz = call.Text("number").trimmed();
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"s.SFZ", "SFZ", T::Text, 18},          {"s.XM", "XM", T::Text, 30},           {"s.XBM", "XBM", T::Text, 1},
         {"s.XSZT", "XSZT", T::Text, 2},         {"s.BJMC", "BJMC", T::Text, 20},       {"x.XXMC", "XXMC", T::Text, 60},
         {"s.JYJSXM", "JYJSXM", T::Text, 6},     {"s.RXNF", "RXNF", T::Text, 4},        {"z.JYJSXM", "ZCSXM", T::Text, 6},
         {"z.XXMC", "ZCXXMC", T::Text, 60},      {"SUBSTR(s.XH, 7, 4)", "ZCNF", T::Text, 4}, {"s.HKSXM", "HKSXM", T::Text, 6},
         {"s.XZSM", "XZSM", T::Text, 20},        {"s.XJFH", "XJFH", T::Text, 20},       {"s.XNBH", "XNBH", T::Text, 20},
         {"x.XJGLY_XM", "XJGLY_XM", T::Text, 30}, {"x.XJGLY_DZYJ", "XJGLY_DZYJ", T::Text, 50}, {"x.XJGLY_LXFS", "XJGLY_LXFS", T::Text, 60},
         {"s.JTDZ", "JTDZ", T::Text, 60},        {"s.JTDH", "JTDH", T::Text, 30},       {"s.FQ", "FQ", T::Text, 30},
         {"s.MQ", "MQ", T::Text, 30},            {"s.JHR", "JHR", T::Text, 30},         {"s.JHRSJ", "JHRSJ", T::Text, 60},
         {"s.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},         {"s.XH", "XH", T::Text, 21}},
        // A student number begins with the school that first registered him and the year he did.
        QStringLiteral("FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM LEFT JOIN %1 z ON z.XXDM = SUBSTR(s.XH, 1, 6) "
                       "WHERE s.SFZ IN (?, ?) ORDER BY s.XH")
            .arg(QLatin1String(core::kSchoolTable)),
        {sfz.toUpper(), sfz.toLower()}));
}

// A photo row of a change set: the school of its registration, which must still wait, and a
// picture the roll would take.
void CheckPhotoRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    // A deleted row is judged by its old values, an added or changed one by its new values.
    const RowValues& values = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const QString guid = values.value(QStringLiteral("GUID_ID")).toString().trimmed();
    // Changing GUID_ID would move the picture to another registration, past the checks made for
    // the one it came from.
    if (row.Kind == ukModify && row.OldValues.value(QStringLiteral("GUID_ID")).toString().trimmed() != guid)
        throw AppError(QStringLiteral("照片所属的登记不能修改"));
    const auto reg = db.Rows(QStringLiteral("SELECT YXXDM, SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    // No register row is accepted: the entry page may send the photo first, and Register later
    // checks that its school is the registering one.
    if (!reg.isEmpty()) {
        if (reg[0][0].toString() != values.value(QStringLiteral("XXDM")).toString().trimmed())
            throw AppError(QString::fromUtf8(rights::kOtherSchool));
        if (IsComplete(reg[0][1].toString()))
            throw AppError(QStringLiteral("该学籍变更已审批完成，照片不能修改"));
    }
}

} // namespace

// The list is a function static, so the references handed out by OtherIncrease and FromOutside and
// kept by the handlers stay valid. A new kind has to go at the end, because those two read by
// position.
const QList<Kind>& IncreaseKinds()
{
    static const QList<Kind> kinds{
        {"其它增加", "其它增加", protocol::change_kind::OtherIncrease, kOtherIncreases, "QTZJSM", "01", "", false, "", false, false,
         true},
        {"省外转入", "省外转入", protocol::change_kind::FromOutsideProvince, kTransfers, "ZXYY", "01", kFromOutside, true, "", false,
         false, true},
    };
    return kinds;
}

// Puts an approved registration on the roll. It loads the stored record, then either brings back
// the archive that has this XH or inserts a new student, copies the photo, and notes the auxiliary
// number given in the kind's row. All checks come before the first write.
QString CompleteIncrease(Store& db, const SessionContext& s, const QString& guid, const Kind& kind)
{
    const auto reg = db.Rows(QStringLiteral("SELECT XH, XXXDM, XBJBH FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kind.Table)), {guid});
    if (reg.isEmpty())
        throw AppError(QStringLiteral("没有找到该学籍变更申请，可能已被删除"));
    const QString xh = reg[0][0].toString(), xxdm = reg[0][1].toString(), bjbh = reg[0][2].toString();
    // The class is looked up again in the term that is current now. A registration that waited
    // past a change of term is refused if its class has no row in the new one.
    const ClassRow cls = RequireClass(db, xxdm, bjbh, QStringLiteral("班级%1在本学期不存在，") + QString::fromUtf8(kind.Word) + QStringLiteral("不能完成"));

    const TableDef& students = StudentTable(db);
    QStringList names;
    for (const ColumnDef& c : students.Columns)
        names.append(c.Name);
    // The roll's column names are selected from the registration's record table, which has the
    // same columns. The values come back in the order of names, and the loop below pairs them by
    // index.
    const auto staged = db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE GUID_ID = ?").arg(names.join(QStringLiteral(", ")), QLatin1String(kRecords)), {guid});
    if (staged.isEmpty())
        throw AppError(QStringLiteral("没有找到该%1的学生资料").arg(QString::fromUtf8(kind.Word)));
    QVariantMap record;
    for (int i = 0; i < names.size(); ++i)
        record.insert(names[i], staged[0][i]);

    const auto old = db.Rows(QStringLiteral("SELECT XSZT, XXDM, BJBH, BJMC, NJM, XJFH, JYJSXM, GUID_ID, LRR, LRRQ FROM XS_JBXX WHERE XH = ?"), {xh});
    const bool restore = !old.isEmpty();
    const QString xm = TextOf(record.value(QStringLiteral("XM")));
    // A student at school already cannot be added again. This also stops a second completion of
    // the same registration, since the first one set his status to '01'.
    if (restore && old[0][0].toString() == QLatin1String("01"))
        throw AppError(QStringLiteral("学生%1已在校，该%2不能完成").arg(xm, QString::fromUtf8(kind.Word)));
    // The number was checked at registration, but another student may have been given it while
    // this one waited. The XH is passed so that a returning student's own archive does not count.
    if (IsMainland(TextOf(record.value(QStringLiteral("GATQM")))))
        roll::RequireUniqueMainlandNumber(db, TextOf(record.value(QStringLiteral("SFZ"))), xh);

    const QDate today = QDate::currentDate();
    record.insert(QStringLiteral("XSZT"), QStringLiteral("01"));
    record.insert(QStringLiteral("XGR"), s.FullName);
    record.insert(QStringLiteral("XGRQ"), db.ToDb(ColumnType::Date, today));
    record.insert(QStringLiteral("BS"), QStringLiteral("1"));
    // XH is taken out because it is the key: the update names it in its WHERE, and the insert adds
    // it separately.
    record.remove(QStringLiteral("XH"));
    QString xjfh;
    if (restore) {
        // The archive keeps its own row (its XH, GUID_ID, first recorder and county) and moves
        // from the class it kept into this one, with the class's auxiliary number.
        for (const char* kept : {"GUID_ID", "LRR", "LRRQ", "JYJSXM", "XXDM", "NJM", "BJBH", "BJMC", "XJFH"})
            record.remove(QLatin1String(kept));
        const QVariantList& o = old[0];
        // The old place is passed in the order school, class number, class name, grade and
        // auxiliary number, taken by position from the SELECT on XS_JBXX. If no new auxiliary
        // number comes back, the archive's old one counts as the current one.
        xjfh = MoveToClass(db, s, xh, {o[1].toString(), o[2].toString(), o[3].toString(), o[4].toString(), o[5].toString()},
                           {xxdm, bjbh, cls.Bjmc, cls.Njm}, true);
        if (xjfh.isEmpty())
            xjfh = o[5].toString();
    } else {
        // The roll's numbers for the class; a school without a numbering base keeps the record's.
        xjfh = roll::NewClassAuxiliaryNumber(db, xxdm, cls.Njm);
        if (xjfh.isEmpty())
            xjfh = TextOf(record.value(QStringLiteral("XJFH")));
        record.insert(QStringLiteral("XXDM"), xxdm);
        record.insert(QStringLiteral("NJM"), cls.Njm);
        record.insert(QStringLiteral("BJBH"), bjbh);
        record.insert(QStringLiteral("BJMC"), cls.Bjmc);
        record.insert(QStringLiteral("XJFH"), xjfh.isEmpty() ? QVariant() : QVariant(xjfh));
        // The student's row gets an identifier of its own. The registration's GUID_ID stays with
        // the register, the record and the photo.
        record.insert(QStringLiteral("GUID_ID"), NewGuid());
        record.insert(QStringLiteral("LRR"), s.FullName);
        record.insert(QStringLiteral("LRRQ"), db.ToDb(ColumnType::Date, today));
    }
    // A card number entered in the registration is kept. Only when there is none is it derived
    // from the grade and the auxiliary number, which is why this step comes after both branches
    // have settled xjfh.
    QString xnbh = TextOf(record.value(QStringLiteral("XNBH")));
    if (xnbh.isEmpty())
        xnbh = roll::CardNumberFor(cls.Njm, xjfh);
    record.insert(QStringLiteral("XNBH"), xnbh.isEmpty() ? QVariant() : QVariant(xnbh));

    QStringList assignments, columns, marks;
    QVariantList binds;
    // Null values are kept in these lists, unlike in StoreRecord. For a returning student a field
    // left blank in the registration therefore clears the one in his archive.
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        assignments << it.key() + QStringLiteral(" = ?");
        columns << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    if (restore) {
        // The XH is bound last because its mark in the WHERE follows all the assignments.
        binds << xh;
        db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET %1 WHERE XH = ?").arg(assignments.join(QStringLiteral(", "))), binds);
        WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), {{QStringLiteral("XSZT"), old[0][0], QStringLiteral("01")}});
    } else {
        columns << QStringLiteral("XH");
        marks << QStringLiteral("?");
        binds << xh;
        db.ExecCount(QStringLiteral("INSERT INTO XS_JBXX (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))), binds);
        // Once the student's row holds the number, it no longer needs to be kept among the issued
        // ones.
        db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE XH = ?").arg(QLatin1String(roll::kIssuedNumbers)), {xh});
        WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("I"),
                       {{QStringLiteral("XM"), QVariant(), xm}, {QStringLiteral("BJBH"), QVariant(), bjbh}, {QStringLiteral("XJFH"), QVariant(), xjfh}});
        // Only a newly inserted student is added to the class's head count here. For a returning
        // one the change of class was handed to MoveToClass.
        db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                     {xxdm, bjbh, CurrentYear(db), CurrentTerm(db)});
    }

    // The registration's photo becomes the student's.
    const auto photo = db.Rows(QStringLiteral("SELECT ZP FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kPhotos)), {guid});
    // Without a picture in the registration the student's photo is left alone, so a returning
    // student keeps the one he had.
    if (!photo.isEmpty() && !photo[0][0].isNull()) {
        // The old photo is deleted first, so that the student has one row and not two after the
        // insert.
        db.ExecCount(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
        db.ExecCount(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, BS, NJM, LRR, LRRQ, GUID_ID) VALUES (?, ?, '1', ?, ?, ?, ?)"),
                     {xh, photo[0][0], cls.Njm, s.FullName, db.ToDb(ColumnType::Date, today), NewGuid()});
    }
    // XJFH2 records the number the roll gave, beside XJFH with the one from the registration. It
    // stays null when neither the roll nor the record had one.
    db.ExecCount(QStringLiteral("UPDATE %1 SET XJFH2 = ? WHERE GUID_ID = ?").arg(QLatin1String(kind.Table)),
                 {xjfh.isEmpty() ? QVariant() : QVariant(xjfh), guid});
    return QStringLiteral("%1：编入%2").arg(QString::fromUtf8(kind.Word), cls.Bjmc);
}

QVariantList IncreaseParams(bool otherIncrease, const SessionContext& s, const QString& xxdm, const QString& bjbh, const QString& xm,
                            const QString& xh, const QString& ybj, const QString& reason, const QString& sourceCounty, const QString& native,
                            const QVariantMap& record, const QString& guid)
{
    // Builds the positional values that Register later reads by name, using the same declaration
    // on both sides. Places that are not set hold an empty text, which Register treats as not
    // filled in.
    const protocol::Procedure& decl = (otherIncrease ? kOtherLayout : kOutsideLayout).Decl;
    QVariantList p(decl.HeadSize() + int(decl.Values.size()), QString());
    const auto set = [&](const char* name, const QVariant& value) { p[decl.Position(name)] = value; };
    p[0] = 1;
    p[1] = s.UserKind;
    p[2] = s.UserId;
    p[3] = s.SXM;
    set("school", xxdm);
    set("XM", xm);
    set("XH", xh);
    set("XBJBH", bjbh);
    set("YBJ", ybj);
    set("reason", reason);
    // YSXM is set for the transfer alone, since it is the value that sets that call apart from the
    // other increase.
    if (!otherIncrease)
        set("YSXM", sourceCounty);
    for (const QString& name : RecordOrder())
        p[decl.Position(name.toLatin1().constData())] = record.value(name).toString();
    set("GUID_ID", guid);
    set("SXM", native);
    return p;
}

ProcResult RegisterIncrease(const ProcCall& call, bool otherIncrease)
{
    // A call made here rather than through the registry reads its values by the same names.
    static const ProcedureDef other = Procedure(kOtherLayout.Decl, QString());
    // The definitions are static because the call below keeps a pointer to one of them.
    static const ProcedureDef outside = Procedure(kOutsideLayout.Decl, QString());
    // A copy is changed, so the caller's own call keeps its definition. The handler is the same as
    // the registry's, and its checks of switch, school scope and record apply here too.
    ProcCall named = call;
    named.Def = otherIncrease ? &other : &outside;
    return Register(otherIncrease ? kOtherLayout : kOutsideLayout)(named);
}

void AddIncreaseTables(Schema& schema)
{
    AddCodeTable(schema, QStringLiteral("QTZJ"), 2, 20);
    AddRegistrationColumns(RegistrationTable(schema, kOtherIncreases)
                               .Text(QStringLiteral("QTZJSM"), 40)
                               .Text(QStringLiteral("XXXDM"), protocol::kSchoolCodeWidth)
                               .Text(QStringLiteral("XBJBH"), 8)
                               .Text(QStringLiteral("XBJ"), 80)
                               .Text(QStringLiteral("XJFH"), 20)    // the auxiliary number the student came with
                               .Text(QStringLiteral("XJFH2"), 20)); // the one the roll gave him

    // The record of a registration, in the student record's columns; GUID_ID is the registration's.
    TableDef& records = schema.AddTable(QLatin1String(kRecords));
    // The roll's student table must already be in the schema, as its columns are copied here.
    // Columns are taken by value, so easing NotNull leaves the roll alone. Only the three keys
    // stay required: StoreRecord leaves empty fields out, and a required column among them would
    // make its insert fail.
    for (ColumnDef c : schema.Table(QLatin1String(roll::kStudents))->Columns) {
        c.NotNull = c.Name == QLatin1String("GUID_ID") || c.Name == QLatin1String("XH") || c.Name == QLatin1String("XXDM");
        records.Columns.append(c);
    }
    // GUID_ID as the key allows one record per registration. The index on SFZ serves the search
    // for other waiting holders in RequireNumber.
    records.Key({QStringLiteral("GUID_ID")}).Index({QStringLiteral("SFZ")});

    // One photo per registration; a new one replaces the stored one in the change set's
    // transaction, so the old is never gone before the new has arrived.
    schema.AddTable(QLatin1String(kPhotos))
        .Text(QStringLiteral("XH"), 21)
        .Blob(QStringLiteral("ZP"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("NJM"), 2)
        .Audit()
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("SFQTZJ"), 2)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Key({QStringLiteral("GUID_ID")})
        .AllowChangeSets()
        .ReplaceOnInsert({QStringLiteral("LRR"), QStringLiteral("LRRQ")});
}

void AddIncreaseProcedures(ProcedureRegistry& registry)
{
    namespace ops = protocol::open_xs_yd;
    // This procedure is extended, not added, so its other ops are declared elsewhere. Other
    // increases are listed by YXXDM, transfers by XXXDM, the school that takes the student in, and
    // the '51' filter is needed because the transfer table is shared between move kinds.
    registry.Extend(ops::Proc)
        .Open(ops::OtherIncreasesPending, Rows(Increases(QLatin1String(kOtherIncreases), QStringLiteral("r.YXXDM"), QString(), false)))
        .Open(ops::OtherIncreasesDone, Rows(Increases(QLatin1String(kOtherIncreases), QStringLiteral("r.YXXDM"), QString(), true)))
        .Open(ops::FromOutsidePending,
              Rows(Increases(QLatin1String(kTransfers), QStringLiteral("r.XXXDM"), QStringLiteral("r.ZXLXM = '51' AND "), false)))
        .Open(ops::FromOutsideDone,
              Rows(Increases(QLatin1String(kTransfers), QStringLiteral("r.XXXDM"), QStringLiteral("r.ZXLXM = '51' AND "), true)))
        .Open({ops::RegistrationRecord, ops::RegistrationRecordAgain}, RegistrationRecord)
        .Open(ops::RegistrationPhoto, RegistrationPhoto)
        .Open(ops::ClassKind, ClassKind)
        .Open(ops::EntryClasses, EntryClasses)
        .OpenWrites(ops::DeletePhoto, DeletePhoto)
        .Open(ops::RequiredForClass, RequiredForClass)
        .Open(ops::Archive, Archive)
        .Open({ops::ArchivesByNumber, ops::ArchivesByName}, FindArchives);
    registry.Add(Procedure(kOtherLayout.Decl, Right()).OpenWrites(protocol::open_xs_yd_qtzj_insert::Register, Register(kOtherLayout)));
    registry.Add(Procedure(kOutsideLayout.Decl, Right()).OpenWrites(protocol::open_xs_yd_zx_insert_sw_zr::Register, Register(kOutsideLayout)));
    // The list pages send their page number as the op.
    registry.Add(Procedure(protocol::open_xs_yd_qtzj_delete::Proc, Right()).Exec(kEveryOp, WithdrawIncrease(OtherIncrease())));
    // The delete call for transfers is extended with the one op for moves from outside, while the
    // delete call for other increases belongs wholly to this kind and takes every op.
    registry.Extend(protocol::open_xs_yd_zx_delete::Proc).Exec(protocol::open_xs_yd_zx_delete::FromOutside, WithdrawIncrease(FromOutside()));
    registry.Add(Procedure(protocol::pub_open_stu_multisfz::Proc, Right()).Open(protocol::pub_open_stu_multisfz::Holders, NumberHolders));
    // Photos are written through change sets, not through a procedure of their own. The row check
    // guards the registration they belong to, and the content check registered next looks at the
    // picture itself.
    rights::RegisterChangeSetTable(QLatin1String(kPhotos), Right(), rights::ScopeColumns(), CheckPhotoRow);
    rights::RegisterRowContentCheck(QLatin1String(kPhotos), roll::CheckPhotoContent);
    for (const char* table : {kOtherIncreases})
        rights::RegisterStudentRecordTable(QLatin1String(table), QStringLiteral("XH"));
}

} // namespace server::procs::yd
