// The tables the client core's procedures read: the code tables beyond the core's, the school
// organisation (grades, classes) and the student record with the columns the record rules and
// the query views need, the pupil limits, school-level settings and the system-file list.
// Later areas extend these tables with their own columns.
#include "server/procedures/ProcSupport.h"
#include "server/procedures/core/Core.h"

#include "server/core/Schema.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace {

} // namespace

void AddCoreAreaTables(Schema& schema)
{
    AddCodeTable(schema, QStringLiteral("HKLB"), 1, 20);
    AddCodeTable(schema, QStringLiteral("TJ"), 2, 30);
    AddCodeTable(schema, QStringLiteral("GATQ"), 1, 20);
    AddCodeTable(schema, QStringLiteral("JHRGX"), 2, 10);
    AddCodeTable(schema, QStringLiteral("EVENT"), 8, 8); // the system log's events, each its own code
    // Editable code tables: CANM "0" marks a system row.
    AddCodeTable(schema, QStringLiteral("RXFS"), 2, 20)
        .Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1"))
        .Text(QStringLiteral("XD"), 3)
        .AllowChangeSets();
    AddCodeTable(schema, QStringLiteral("XZ"), 3, 20)
        .Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .AllowChangeSets();
    AddCodeTable(schema, QStringLiteral("HKSZD"), 6, 30)
        .Text(QStringLiteral("XZM"), 3)
        .Text(QStringLiteral("PCS"), 30)
        .Text(QStringLiteral("BZ"), 100)
        .Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("LRR"), 30)
        .Date(QStringLiteral("LRRQ"))
        .Index({QStringLiteral("XZM")})
        .AllowChangeSets();
    // The province's counties and the address of the record server of each.
    schema.AddTable(QStringLiteral("MB_KVSX"))
        .Text(QStringLiteral("SXM"), 6, NotNull)
        .Text(QStringLiteral("SXSM"), 60)
        .Text(QStringLiteral("PY"), 10)
        .Text(QStringLiteral("SXSM2"), 60)
        .Text(QStringLiteral("SXM2"), 6)
        .Text(QStringLiteral("IP"), 64)
        .Text(QStringLiteral("HKIP"), 64)
        .Text(QStringLiteral("APP_ID"), 2)
        // Each county's records keeper, whom a school moving a student to it calls.
        .Text(QStringLiteral("XJGLY_XM"), 30)
        .Text(QStringLiteral("XJGLY_LXFS"), 60)
        .Text(QStringLiteral("XJGLY_DZYJ"), 50)
        .Key({QStringLiteral("SXM")});

    // Grades of a school per school year and term.
    schema.AddTable(QStringLiteral("XX_NJ"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("XDM"), 1)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("NJZZ"), 8)
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("SFFHCB"), 2, 0, No())
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("NJM")});

    // Classes of a school per term. BJBH is unique within the school and term.
    schema.AddTable(QStringLiteral("XX_BJ"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 8, NotNull)
        .Text(QStringLiteral("BJMC"), 20)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("BJLXM"), 2)
        .Integer(QStringLiteral("XSS"), 0, 0)
        .Integer(QStringLiteral("XZ"))
        .Text(QStringLiteral("ZYM"), 6)
        .Text(QStringLiteral("ZYSM"), 40)
        .Text(QStringLiteral("BZRM"), 30)
        .Text(QStringLiteral("SFBYB"), 2, 0, No())
        .Text(QStringLiteral("SFBY"), 2, 0, No())
        .Text(QStringLiteral("SFFSB"), 2, 0, No())
        .Text(QStringLiteral("SFZYB"), 2, 0, No())
        .Text(QStringLiteral("FSBLXM"), 1)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("BJBH")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("NJM")});

    // The student record (one row per student).
    TableDef& student = schema.AddTable(QStringLiteral("XS_JBXX"))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("BJBH"), 8)
        .Text(QStringLiteral("BJMC"), 20)
        .Text(QStringLiteral("SFZ"), 18)
        .Text(QStringLiteral("XM"), 30, NotNull | SingleLine)
        .Text(QStringLiteral("CYM"), 30, SingleLine)
        .Text(QStringLiteral("PY"), 6)
        .Text(QStringLiteral("XBM"), 1)
        .Date(QStringLiteral("CSRQ"))
        .Text(QStringLiteral("HKLBM"), 1)
        .Text(QStringLiteral("HKSXM"), 6)
        .Text(QStringLiteral("XZSM"), 20)
        .Text(QStringLiteral("HKSZDSM"), 60)
        .Text(QStringLiteral("HKBZ"), 60)
        .Text(QStringLiteral("BNBH"), 10)
        .Text(QStringLiteral("XJFH"), 20)
        .Text(QStringLiteral("XNBH"), 20)
        .Text(QStringLiteral("ZZMMM"), 2)
        .Text(QStringLiteral("MZM"), 2)
        .Text(QStringLiteral("FQ"), 30)
        .Text(QStringLiteral("FQDW"), 60)
        .Text(QStringLiteral("MQ"), 30)
        .Text(QStringLiteral("MQDW"), 60)
        .Text(QStringLiteral("JHR"), 30)
        .Text(QStringLiteral("JHRSJ"), 60)
        .Text(QStringLiteral("JHRGXSM"), 10)
        .Text(QStringLiteral("JTDZ"), 60)
        .Text(QStringLiteral("JTYM"), 6)
        .Text(QStringLiteral("JTDH"), 30)
        .Text(QStringLiteral("JTXZSM"), 20)
        .Text(QStringLiteral("JTHKSZDSM"), 60)
        .Text(QStringLiteral("SXM"), 6)
        .Text(QStringLiteral("TJM"), 2)
        .Text(QStringLiteral("GATQM"), 1)
        .Text(QStringLiteral("YBYXX"), 60)
        .Text(QStringLiteral("RXFSSM"), 20)
        .Float(QStringLiteral("SXZF"))
        .Text(QStringLiteral("SFZS"), 2)
        .Text(QStringLiteral("SFXQJY"), 2)
        .Text(QStringLiteral("TC"), 100)
        .Text(QStringLiteral("BZ2"), 800)
        .Text(QStringLiteral("BZ"), 800)
        .Text(QStringLiteral("RXNF"), 4)
        .Text(QStringLiteral("JYJSXM"), 6)
        .Text(QStringLiteral("SFZR"), 2, 0, No())
        .Text(QStringLiteral("XSZT"), 2, 0, QStringLiteral("01"))
        .Text(QStringLiteral("SFSBJD"), 2)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Audit()
        .Key({QStringLiteral("XH")});
    // The query views page by XH within the caller's schools; the counts and checks look up by
    // school and grade, class, and identity-card number. A school's search by the start of a name
    // reads only those names: without it every student of the school is read to test the name.
    // The county's search by grade (and class) has an index of its own: SQLite could skip through
    // the school's index school by school, PostgreSQL cannot.
    student.Index({QStringLiteral("XXDM"), QStringLiteral("XH")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("BJBH")})
        .Index({QStringLiteral("SFZ")})
        .PrefixIndex({QStringLiteral("XXDM"), QStringLiteral("XM")})
        .Index({QStringLiteral("NJM"), QStringLiteral("BJBH")})
        .ExpressionIndex(QStringLiteral("XM_NOBLANK"), NameWithoutBlanks(QStringLiteral("XM")));

    // The largest number of pupils per school, grade and school year: -1 no limit, 0 no entries.
    schema.AddTable(QStringLiteral("XS_JBXX_CONFIG_ZS"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Integer(QStringLiteral("MaxStu"))
        .Integer(QStringLiteral("MAXZG"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("XN")});

    // School-level settings: one value per school and key.
    schema.AddTable(QStringLiteral("SYS_CONFIG_SCHOOL"))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("CONFIG_KEY"), 50, NotNull)
        .Text(QStringLiteral("CONFIG_VALUE"), 2000)
        .Key({QStringLiteral("XXDM"), QStringLiteral("CONFIG_KEY")});

    // The system files (report templates, documents) the clients keep, with their versions.
    schema.AddTable(QStringLiteral("SYS_FILE"))
        .Text(QStringLiteral("LFileName"), 50, NotNull)
        .Integer(QStringLiteral("Ver"), NotNull, 1)
        .Key({QStringLiteral("LFileName")});
}

} // namespace server::procs
