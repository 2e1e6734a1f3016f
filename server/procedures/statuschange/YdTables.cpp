// The status changes' tables: the registrations of the one-step kinds, the approval register and
// its decision log, the approval settings; the kinds; the approval state's rules.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"
#include "protocol/StatusChange.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace yd {

const QList<Kind>& Kinds()
{
    static const QList<Kind> kinds{
        {"休学", "休学", "01", "XS_YD_XX_TMP", "XXYYSM", "02", "", false},
        {"退学", "退学", "31", "XS_YD_TX_TMP", "TXYYSM", "03", "", false},
        {"死亡", "死亡", "41", "XS_YD_SW_TMP", "SWYYSM", "04", "", false},
        {"其它减少", "学籍减少", "51", "XS_YD_QTJS_TMP", "QTJSSM", "06", "", false},
        {"转往省外", "转往省外", "61", kTransfers, "ZXYY", "05", "81", true},
        {"留级", "留级", "21", kTransfers, "ZXYY", "", "61", false},
        {"跳级", "跳级", "24", kTransfers, "ZXYY", "", "62", false},
    };
    return kinds;
}

const QList<Kind>& SchoolMoveKinds()
{
    static const QList<Kind> kinds{
        {"复学", "复学", "02", "XS_YD_FX_TMP", "BZ", "01", "", false, "02", true},
        {"转往县区内", "转出", "12", kTransfers, "ZXYY", "", "71", true},
        {"县区内转入", "转入", "11", kTransfers, "ZXYY", "", "41", true},
        // Between counties: the sending server's row ("72"/"73") and the receiving one's ("42"/"43").
        {"转往省内", "转出", "22", kTransfers, "ZXYY", "05", "72", true, "01", false, true},
        {"省内转入", "转入", "04", kTransfers, "ZXYY", "01", "42", true, "01", false, true},
    };
    return kinds;
}

const Kind* KindOf(const QString& ydm)
{
    for (const QList<Kind>* list : {&Kinds(), &SchoolMoveKinds(), &IncreaseKinds()})
        for (const Kind& k : *list)
            if (ydm == QLatin1String(k.Ydm))
                return &k;
    return nullptr;
}

QStringList ApprovalSettingKinds(bool transfers)
{
    QStringList kinds;
    for (const QList<Kind>* list : {&Kinds(), &SchoolMoveKinds(), &IncreaseKinds()})
        for (const Kind& k : *list) {
            if (k.Transfer != transfers)
                continue;
            kinds.append(QLatin1String(transfers ? k.Zxlxm : k.Ydm));
            // A move between counties is "2" within the city and "3" beyond it, each side read by its own kind.
            if (transfers && k.ByMove)
                kinds.append(kinds.last().left(1) + QLatin1Char('3'));
        }
    kinds.removeDuplicates();
    kinds.sort();
    return kinds;
}

bool IsComplete(const QString& state)
{
    return state == QLatin1String(kOneSidedComplete) || state == QLatin1String(kTwoSidedComplete);
}

bool IsRefused(const QString& state)
{
    return state.contains(QLatin1Char('2'));
}

int NextPosition(const QString& state)
{
    return protocol::NextApprovalPosition(state);
}

QString InitialState(Store& db, const Kind& kind, const QString& xxdm, const QString& njm)
{
    const QList<QVariantList> rows =
        kind.Transfer ? db.Rows(QStringLiteral("SELECT SFZXXX, SFJYJ, SFDSJYJ FROM SYS_YD_SP_ZX WHERE XXDM = ? AND ZXLXM = ? AND NJM = ?"),
                                {xxdm, QLatin1String(kind.Zxlxm), njm})
                      : db.Rows(QStringLiteral("SELECT SFZXXX, SFJYJ, SFDSJYJ FROM SYS_YD_SP_FZX WHERE XXDM = ? AND YDM = ? AND NJM = ?"),
                                {xxdm, QLatin1String(kind.Ydm), njm});
    QString state = QStringLiteral("3");
    for (int i = 0; i < 3; ++i)
        state += !rows.isEmpty() && rows[0].value(i).toString() == Yes() ? QLatin1Char('1') : QLatin1Char('3');
    return state + QStringLiteral("0000");
}

bool IsNextApprover(Store& db, const SessionContext& s, int position, const QString& xxdm)
{
    const bool bureau = protocol::IsBureau(s.UserKind);
    // The levels of each side: 2/6 the central school, 3/7 the county bureau.
    const int onSide = (position - 1) % 4 + 1;
    bool level = false;
    if (protocol::IsCentralSchool(s.UserKind))
        level = onSide == 2;
    else if (bureau)
        level = onSide == 3 || (onSide == 2 && Flag(db, protocol::SystemSetting::BureauDecidesCentralSchools));
    return level && rights::InSchoolScope(db, s, xxdm);
}


// The columns every registration carries, after its own.
void AddRegistrationColumns(TableDef& t)
{
    t.Text(QStringLiteral("XM"), 30)
        .Date(QStringLiteral("YDRQ"))
        .Text(QStringLiteral("YXXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("YBJBH"), 8)
        .Text(QStringLiteral("YBJ"), 80)
        .Text(QStringLiteral("SPLXM"), 8, NotNull)
        .Text(QStringLiteral("SPBZ"), 400)
        .Text(QStringLiteral("BZ"), 400);
    AddTermRecordColumns(t);
    t.AllowChangeSets(false); // registered, decided and withdrawn by the procedures only
    t.Unique({QStringLiteral("GUID_ID")}).Index({QStringLiteral("YXXDM"), QStringLiteral("SPLXM")});
}

TableDef& RegistrationTable(Schema& schema, const char* name)
{
    return schema.AddTable(QLatin1String(name)).Identity(QStringLiteral("ID")).Text(QStringLiteral("XH"), 21, NotNull);
}

} // namespace yd

namespace {

using namespace yd;

TableDef& SettingsTable(Schema& schema, const char* name, const char* kindColumn)
{
    return schema.AddTable(QLatin1String(name))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QLatin1String(kindColumn), 2, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("SFZXXX"), 2)
        .Text(QStringLiteral("SFJYJ"), 2)
        .Text(QStringLiteral("SFDSJYJ"), 2)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("XXDM"), QLatin1String(kindColumn), QStringLiteral("NJM")});
}

} // namespace

void AddStatusChangeTables(Schema& schema)
{
    TableDef& suspension = RegistrationTable(schema, "XS_YD_XX_TMP")
                               .Text(QStringLiteral("XXYYSM"), 20)
                               .Text(QStringLiteral("XXSCSM"), 10)
                               .Text(QStringLiteral("BXBZ"), 50)
                               .Text(QStringLiteral("BXJYYY"), 60)
                               .Text(QStringLiteral("BXBS"), 100)
                               .Text(QStringLiteral("SFFX"), 2);
    AddRegistrationColumns(suspension);
    AddRegistrationColumns(RegistrationTable(schema, "XS_YD_TX_TMP").Text(QStringLiteral("TXYYSM"), 20));
    AddRegistrationColumns(RegistrationTable(schema, "XS_YD_SW_TMP")
                            .Text(QStringLiteral("SWYYSM"), 20)
                            .Text(QStringLiteral("SFFZCSW"), 2)
                            .Text(QStringLiteral("SFXXFZ"), 2));
    AddRegistrationColumns(RegistrationTable(schema, "XS_YD_QTJS_TMP").Text(QStringLiteral("QTJSSM"), 20));
    // Moves of a student between classes, schools and counties: "Y" the sending side, "X" the
    // receiving side.
    TableDef& moves = RegistrationTable(schema, kTransfers)
                          .Text(QStringLiteral("YDM"), 2)
                          .Text(QStringLiteral("ZXLXM"), 2)
                          .Text(QStringLiteral("YSXM"), 6)
                          .Text(QStringLiteral("XSXM"), 6)
                          .Text(QStringLiteral("XXXDM"), protocol::kSchoolCodeWidth)
                          .Text(QStringLiteral("XBJBH"), 8)
                          .Text(QStringLiteral("XBJ"), 80)
                          .Text(QStringLiteral("ZXYY"), 100)
                          .Text(QStringLiteral("XJFH"), 20)  // the auxiliary number before the move
                          .Text(QStringLiteral("XJFH2"), 20) // the one it got with the move
                          // Between counties the receiving server holds no record of the student
                          // until his archive arrives, nor the sending one after it left: his
                          // numbers and household county as the sending county keeps them.
                          .Text(QStringLiteral("SFZ"), 18)
                          .Text(QStringLiteral("BNBH"), 10)
                          .Text(QStringLiteral("HKSXM"), 6)
                          .Text(QStringLiteral("SFQY"), 2)   // between counties: this server's side of the move is done
                          .Date(QStringLiteral("SQRQ"));     // the request's date, once the receiving school's agreement dated the move
    AddRegistrationColumns(moves);

    // The approval register: what the approval lists show, with the state that the decisions
    // advance. ID numbers the records for the approval page.
    schema.AddTable(QLatin1String(kRegister))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("YDM"), 2, NotNull)
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("XM"), 30)
        .Text(QStringLiteral("XXMC"), 130)
        .Text(QStringLiteral("BJMC"), 80)
        .Text(QStringLiteral("YDSM"), 400)
        .Text(QStringLiteral("SPLXM"), 8, NotNull)
        .DateTime(QStringLiteral("SQRQ"))
        .Text(QStringLiteral("SQR"), 30)
        .Text(QStringLiteral("BZ"), 400)
        .Text(QStringLiteral("YXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("XXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("YSXM"), 6)
        .Text(QStringLiteral("XSXM"), 6)
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("XDLX"), 1) // the list of the bureau's stage: 1 小学, 2 初中, 3 普高, 4 职高
        .Text(QStringLiteral("SHR"), 30)
        .DateTime(QStringLiteral("SHRQ"))
        .Text(QStringLiteral("SPBZ"), 400)
        .Unique({QStringLiteral("GUID_ID")})
        .Index({QStringLiteral("YXXDM"), QStringLiteral("SPLXM")})
        .Index({QStringLiteral("XH")});
    // Every decision once: a second decision on the same position of a record cannot be written.
    schema.AddTable(QLatin1String(kDecisionLog))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Integer(QStringLiteral("WZ"), NotNull)
        .Text(QStringLiteral("JG"), 1, NotNull)
        .Text(QStringLiteral("SPBZ"), 400)
        .Text(QStringLiteral("SHR"), 30)
        .Text(QStringLiteral("SHRID"), 36)
        .DateTime(QStringLiteral("SHRQ"))
        .Unique({QStringLiteral("GUID_ID"), QStringLiteral("WZ")});

    AddClassMoveTables(schema);

    SettingsTable(schema, kSettings, "YDM");
    SettingsTable(schema, kTransferSettings, "ZXLXM");

    // The reasons' help lists and the move kinds.
    for (const char* code : {"XXYY", "TXYY", "SWYY", "QTJS"})
        AddCodeTable(schema, QLatin1String(code), 2, 20);
    AddCodeTable(schema, QStringLiteral("XXSC"), 2, 10);
    AddCodeTable(schema, QStringLiteral("ZXLX"), 2, 20);
    AddIncreaseTables(schema);
}

void AddStatusChangeProcedures(ProcedureRegistry& registry)
{
    AddListProcedures(registry);
    AddRegistrationProcedures(registry);
    AddApprovalProcedures(registry);
    AddIncreaseProcedures(registry);
    AddClassMoveProcedures(registry);
    for (const char* table : {"XS_YD_XX_TMP", "XS_YD_TX_TMP", "XS_YD_SW_TMP", "XS_YD_QTJS_TMP", kTransfers, kRegister})
        rights::RegisterStudentRecordTable(QLatin1String(table), QStringLiteral("XH"));
}

} // namespace server::procs
