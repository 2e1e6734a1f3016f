/*
 * Declares the core tables and hands them out as one shared schema. AddCoreTables adds accounts,
 * settings, the bureau, schools, the code tables with their list, and the change log to whatever
 * schema is passed in, so a larger schema can be built on the same declarations. CoreSchema calls
 * it once on a schema of its own, validates the result and then returns that same object to each
 * caller.
 */
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Schema.h"
#include "protocol/SchoolCode.h"

namespace server {

namespace {

// These texts are written into the declared column defaults, so changing one changes what new rows
// hold.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

} // namespace

void AddCoreTables(Schema& schema)
{
    schema.AddTable(QLatin1String(core::kUserTable))
        .Text(QStringLiteral("USER_ID"), 36, NotNull)
        .Text(QStringLiteral("USER_NM"), 30, NotNull)
        .Text(QStringLiteral("USER_FULL_NM"), 30)
        .Text(QStringLiteral("USERLXM"), 1, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("SXM"), 6)
        .Text(QStringLiteral("SFUSE"), 2, NotNull, kYes)
        .Text(QStringLiteral("USER_PWD_HASH"), 200, ReadOnly)
        // "是": the account still holds the password it was created with and may do nothing
        // before changing it.
        .Text(QStringLiteral("SFCSMM"), 2, ReadOnly)
        .Key({QStringLiteral("USER_ID")})
        .Unique({QStringLiteral("USER_NM")});

    schema.AddTable(QLatin1String(core::kConfigTable))
        .Text(QStringLiteral("CONFIG_KEY"), 50, NotNull)
        .Text(QStringLiteral("CONFIG_VALUE"), 2000)
        .Key({QStringLiteral("CONFIG_KEY")});

    schema.AddTable(QLatin1String(core::kBureauTable))
        .Text(QStringLiteral("SXM"), 6, NotNull)
        .Text(QStringLiteral("JYJMC"), 60, NotNull)
        .Text(QStringLiteral("SJSXM"), 6)
        .Audit()
        .Key({QStringLiteral("SXM")});

    // The table is kept by reference because its definition goes on in the loop and the last
    // statement below; a copy would take the added columns without changing the schema.
    TableDef& school = schema.AddTable(QLatin1String(core::kSchoolTable))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XXMC"), 60, NotNull)
        .Text(QStringLiteral("XXJC"), 30)
        .Text(QStringLiteral("XXMC2"), 60)
        .Text(QStringLiteral("XXLXM"), 2)
        .Text(QStringLiteral("JYJSXM"), 6)
        .Text(QStringLiteral("SZSXM"), 6)
        .Text(QStringLiteral("YJNZM"), 2)
        .Text(QStringLiteral("QTDM"), 12);
    // Fourteen two-character flags, not null and "否" by default, so an insert needs to name only
    // the flags that are "是", as the demo schools do.
    for (const char* flag : {"SFFSB", "SFYEB", "SFXQB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB",
                             "SFMRB", "SFLYB", "SFRZB", "SFMK", "SFZHGZ", "SFZXXX"})
        school.Text(QLatin1String(flag), 2, NotNull, kNo);
    // The index serves lookups by the managing bureau's county; it is not unique, since many
    // schools share one county.
    school.Audit().Key({QStringLiteral("XXDM")}).Index({QStringLiteral("JYJSXM")});

    schema.AddTable(QLatin1String(core::kCodeTableList))
        .Text(QStringLiteral("CODE"), 10, NotNull)
        .Text(QStringLiteral("NAME"), 20)
        .Text(QStringLiteral("MBSQL"), 200, NotNull)
        .Text(QStringLiteral("CANMAN"), 1, NotNull, QStringLiteral("0"))
        .Integer(QStringLiteral("Ver"), NotNull, 1)
        .Key({QStringLiteral("CODE")});

    // The returned definition takes one more column here, the region kind, which the other code
    // tables declared below do not have.
    AddCodeTable(schema, QStringLiteral("SX"), 6, 60).Text(QStringLiteral("SXSM2"), 2);
    AddCodeTable(schema, QStringLiteral("XB"), 1, 10);
    AddCodeTable(schema, QStringLiteral("MZ"), 2, 30);
    AddCodeTable(schema, QStringLiteral("ZZMM"), 2, 30);
    AddCodeTable(schema, QStringLiteral("NJ"), 2, 20);
    // Yes/no: imported flags and criteria are checked against its texts.
    AddCodeTable(schema, QStringLiteral("PD"), 1, 2);

    // The change log: one row per written field of a change set.
    schema.AddTable(QLatin1String(kChangeLogTable))
        .Identity(QStringLiteral("RZID"))
        .Text(QStringLiteral("BM"), 50, NotNull)      // table
        .Text(QStringLiteral("JLZJ"), 200)            // key values of the row
        .Text(QStringLiteral("CZLX"), 1, NotNull)     // "I" insert, "U" update, "D" delete
        .Text(QStringLiteral("ZDM"), 50)              // field
        .Memo(QStringLiteral("JZ"))                   // old value
        .Memo(QStringLiteral("XZ"))                   // new value
        .Text(QStringLiteral("CZRID"), 36)            // user id
        .Text(QStringLiteral("CZR"), 30)              // login name
        .DateTime(QStringLiteral("CZSJ"), NotNull)    // time
        .Text(QStringLiteral("CZIP"), 64)             // client address
        .Index({QStringLiteral("BM"), QStringLiteral("JLZJ")})
        .NotLogged();
}

SchemaPtr CoreSchema()
{
    // A function-local static is initialised once even when several threads call first, and the
    // lambda lets Validate run before anyone can see the schema.
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        s->Validate();
        return SchemaPtr(s);
    }();
    return schema;
}

} // namespace server
