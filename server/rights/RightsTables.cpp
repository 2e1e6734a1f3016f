// The rights tables, the function catalogue and the system log in the server's schema.
#include "server/rights/RightsInternal.h"

#include "server/core/Schema.h"
#include "protocol/SchoolCode.h"

namespace server::rights {

namespace {

// The columns every grant table shares; the audit columns are stamped by the server.
TableDef& GrantTable(Schema& schema, const char* name)
{
    // Starts a grant table with its row id, the holder and the flag saying whether the holder is a
    // user. The caller adds the columns for what is granted, then calls Flags to finish the table.
    return schema.AddTable(QLatin1String(name))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("GROUP_USER_ID"), 36, NotNull)
        .Text(QStringLiteral("SFUSER"), 2, NotNull, kYes);
}

void Flags(TableDef& t)
{
    // Declares GUID_ID as the key, so it belongs only on tables begun with GrantTable, which
    // supplies that column. BS and ISSEND may be null.
    t.Text(QStringLiteral("BS"), 1).Text(QStringLiteral("ISSEND"), 1).Audit().Key({QStringLiteral("GUID_ID")});
}

} // namespace

// Declares the tables that the seeding code fills, plus the function catalogue and the log. Each
// unique key repeats the columns that the seeding code checks before an insert, so a change to one
// must be made in the other as well.
void AddRightsTables(Schema& schema)
{
    // The key pairs APP_ID with CPN_ID, so a function number need only be unique within its
    // APP_ID.
    TableDef& func = schema.AddTable(QLatin1String(kFunctionTable))
                         .Text(QStringLiteral("APP_ID"), 2, NotNull)
                         .Integer(QStringLiteral("CPN_ID"), NotNull)
                         .Text(QStringLiteral("CPN_NM"), 60, NotNull)
                         .Integer(QStringLiteral("PARENT_FOLDER_ID"), NotNull, 0)
                         .Integer(QStringLiteral("CPN_ORDER"), NotNull, 0);
    // Adds NaviLevel1 to NaviLevel5, each 0 unless set.
    for (int i = 1; i <= 5; ++i)
        func.Integer(QStringLiteral("NaviLevel%1").arg(i), NotNull, 0);
    func.Text(QStringLiteral("EXPLAIN"), 200)
        .Text(QStringLiteral("BJGL"), 2, NotNull, kNo)
        .Key({QStringLiteral("APP_ID"), QStringLiteral("CPN_ID")});

    // "-1" as PARENT_ID marks a root group, the value GroupId and EnsureTree start from. The
    // unique key allows the same name under different parents or schools, but not twice among
    // siblings.
    schema.AddTable(QLatin1String(kGroupTable))
        .Text(QStringLiteral("GROUP_ID"), 36, NotNull)
        .Text(QStringLiteral("GROUP_NM"), 30, NotNull)
        .Text(QStringLiteral("PARENT_ID"), 36, NotNull, QStringLiteral("-1"))
        .Integer(QStringLiteral("GROUP_ORDER"), NotNull, 0)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BZ"), 50)
        .Text(QStringLiteral("CANDEL"), 1, NotNull, QStringLiteral("1"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GROUP_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("PARENT_ID"), QStringLiteral("GROUP_NM")})
        .AllowChangeSets();

    // The pair is the key, so a user is in a group at most once. The key leads with GROUP_ID,
    // which is why finding the groups of one user has an index of its own.
    schema.AddTable(QLatin1String(kGroupUserTable))
        .Text(QStringLiteral("GROUP_ID"), 36, NotNull)
        .Text(QStringLiteral("USER_ID"), 36, NotNull)
        .Audit()
        .Key({QStringLiteral("GROUP_ID"), QStringLiteral("USER_ID")})
        .Index({QStringLiteral("USER_ID")});

    TableDef& right = GrantTable(schema, kRightFuncTable)
                          .Integer(QStringLiteral("CPN_ID"), NotNull)
                          .Text(QStringLiteral("APP_ID"), 2, NotNull, QLatin1String(kAppId));
    Flags(right);
    // SFUSER is part of this key, unlike those of the school, class and grade tables below.
    right.Unique({QStringLiteral("GROUP_USER_ID"), QStringLiteral("SFUSER"), QStringLiteral("APP_ID"), QStringLiteral("CPN_ID")})
        .AllowChangeSets();

    // Built without GrantTable and Flags because it has neither a holder nor an ISSEND column; a
    // function is either listed for its APP_ID or not.
    schema.AddTable(QLatin1String(kAdminFuncTable))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Integer(QStringLiteral("CPN_ID"), NotNull)
        .Text(QStringLiteral("APP_ID"), 2, NotNull, QLatin1String(kAppId))
        .Text(QStringLiteral("BS"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("APP_ID"), QStringLiteral("CPN_ID")})
        .AllowChangeSets();

    TableDef& school = GrantTable(schema, kRightSchoolTable).Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull);
    Flags(school);
    // One row per holder and school; a second insert of the same pair fails even with a different
    // SFUSER.
    school.Unique({QStringLiteral("GROUP_USER_ID"), QStringLiteral("XXDM")}).AllowChangeSets();

    TableDef& cls = GrantTable(schema, kRightClassTable)
                        .Integer(QStringLiteral("CPN_ID"), NotNull)
                        .Text(QStringLiteral("BJBH"), 20, NotNull);
    Flags(cls);
    // CPN_ID is in the key, so access to a BJBH is recorded separately for each function.
    cls.Unique({QStringLiteral("GROUP_USER_ID"), QStringLiteral("CPN_ID"), QStringLiteral("BJBH")}).AllowChangeSets();

    // MKM falls back to "*" when an insert leaves it out. As it is never null, it can take part in
    // the unique key like the other columns.
    TableDef& grade = GrantTable(schema, kRightGradeTable)
                          .Text(QStringLiteral("BJBH"), 20, NotNull)
                          .Text(QStringLiteral("XKM"), 10, NotNull)
                          .Text(QStringLiteral("MKM"), 10, NotNull, QStringLiteral("*"));
    Flags(grade);
    grade.Unique({QStringLiteral("GROUP_USER_ID"), QStringLiteral("BJBH"), QStringLiteral("XKM"), QStringLiteral("MKM")})
        .AllowChangeSets();

    // Append-only: written by the server on sign-in, sign-out and administration events.
    schema.AddTable(QLatin1String(kSystemLogTable))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("USER_ID"), 36)
        .Text(QStringLiteral("USER_NM"), 30)
        .Text(QStringLiteral("USER_FULL_NM"), 30)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("XXMC"), 60)
        .Text(QStringLiteral("EVENTSM"), 8, NotNull)
        .DateTime(QStringLiteral("EVENT_TIME"), NotNull)
        .Text(QStringLiteral("COMPUTER"), 30)
        .Text(QStringLiteral("IP"), 64)
        .Index({QStringLiteral("EVENT_TIME")})
        .NotLogged();
}

} // namespace server::rights
