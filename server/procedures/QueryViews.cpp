/*
 * Answers look-ups of query views, each a FROM clause with the columns that may be read from it.
 * The list is built once, on first use, from the server's schema: StudentView describes its view
 * through ViewBuilder, which copies the type and size of a plain column from its declared table.
 * Both finders then walk that one static list and hand out pointers into it, with nullptr for a
 * name that matches nothing.
 */
#include "server/procedures/QueryViews.h"

#include "server/procedures/Procedures.h"

#include "platform/dataset/AppError.h"

namespace server {

namespace {

// Builds a view's columns from the declared tables, so that types and sizes follow the schema.
class ViewBuilder {
public:
    // Holds references only, so the schema and the view must outlive the builder. Every call
    // appends to the view's Columns, so the order of the chained calls is the order of the
    // columns.
    ViewBuilder(const Schema& schema, QueryView& view) : m_schema(schema), m_view(view) {}

    // A column of a declared table under its alias; label and code table as the catalogue shows them.
    ViewBuilder& Col(const QString& table, const QString& alias, const QString& name, const char* label,
                     const char* ds = "")
    {
        const TableDef* t = m_schema.Table(table);
        // An undeclared table ends in the same AppError as an undeclared column, so a renamed
        // column stops the list from being built instead of failing later inside a query.
        const ColumnDef* c = t ? t->Column(name) : nullptr;
        if (!c)
            throw AppError(QStringLiteral("查询视图引用了未声明的列：%1.%2").arg(table, name));
        QueryColumn q;
        // The name is taken as the schema spells it, and the alias goes in front of it: "A" and
        // "SFZ" give "A.SFZ". The alias is not checked here and must be one that the view's From
        // declares.
        q.Name = c->Name;
        q.Sql = alias + u'.' + c->Name;
        q.Type = c->Type;
        q.Size = c->Size;
        q.Label = QString::fromUtf8(label);
        q.DsName = QString::fromUtf8(ds);
        m_view.Columns.append(q);
        return *this;
    }
    // A column computed by the view.
    ViewBuilder& Expr(const QString& name, const QString& sql, ColumnType type, int size, const char* label,
                      const char* ds = "", bool inStar = true)
    {
        // Nothing is looked up in the schema here, so the caller must state a type and size that
        // suit the expression.
        QueryColumn q;
        q.Name = name;
        q.Sql = sql;
        q.Type = type;
        q.Size = size;
        q.Label = QString::fromUtf8(label);
        q.DsName = QString::fromUtf8(ds);
        q.InStar = inStar;
        m_view.Columns.append(q);
        return *this;
    }
    ViewBuilder& CallerId(const QString& name)
    {
        // Sql stays empty, because the value comes from no table of the view; the CallerId flag
        // tells such a column apart.
        QueryColumn q;
        q.Name = name;
        q.Type = ColumnType::Text;
        q.Size = 36;
        q.InStar = false;
        q.CallerId = true;
        m_view.Columns.append(q);
        return *this;
    }

private:
    const Schema& m_schema;
    QueryView& m_view;
};

// Students (function 610): the student record with its school's name and type.
QueryView StudentView(const Schema& schema)
{
    QueryView v;
    v.Names = QStringList{QStringLiteral("VQ_XS_JBXX"), QStringLiteral("VQ_XS_JBXX_USER")};
    v.Catalogue = QStringLiteral("Q_XS_JBXX");
    // The left join keeps a student whose school code matches no school; his school name and type
    // are then null.
    v.From = QStringLiteral("XS_JBXX A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM");
    v.DefaultKey = QStringLiteral("XH");
    // Taken from the student's row, not the joined school, so it has a value even where the join
    // finds nothing.
    v.SchoolSql = QStringLiteral("A.XXDM");
    v.Functions = {610};
    const QString s = QStringLiteral("XS_JBXX");
    const QString x = QStringLiteral("XX_XX");
    const QString a = QStringLiteral("A");
    ViewBuilder b(schema, v);
    // XDM is the first character of the grade code, so "31" gives "3". XH2 repeats A.XH under a
    // second name with its size written by hand: a change of XH's declared size does not reach it.
    b.Col(s, a, QStringLiteral("SFZ"), "学籍主号(身份证号)")
        .Col(s, a, QStringLiteral("XJFH"), "学籍辅号")
        .Col(s, a, QStringLiteral("XH"), "学号")
        .Col(s, a, QStringLiteral("XM"), "姓名")
        .Col(s, a, QStringLiteral("CYM"), "曾用名")
        .Col(s, a, QStringLiteral("XBM"), "性别", "dsXB")
        .Col(s, a, QStringLiteral("CSRQ"), "出生日期")
        .Col(s, a, QStringLiteral("NJM"), "年级", "dsNJ")
        .Expr(QStringLiteral("XDM"), QStringLiteral("substr(A.NJM, 1, 1)"), ColumnType::Text, 1, "学段", "dsXD")
        .Col(x, QStringLiteral("X"), QStringLiteral("XXMC"), "学校名称")
        .Col(s, a, QStringLiteral("BJMC"), "班级名称")
        .Col(s, a, QStringLiteral("XNBH"), "义教卡号")
        .Col(s, a, QStringLiteral("BNBH"), "班内编号")
        .Col(x, QStringLiteral("X"), QStringLiteral("XXLXM"), "学校类型", "dsXXLX")
        .Col(s, a, QStringLiteral("ZZMMM"), "政治面貌", "dsZZMM")
        .Col(s, a, QStringLiteral("MZM"), "民族", "dsMZ")
        .Col(s, a, QStringLiteral("RXFSSM"), "入学方式")
        .Col(s, a, QStringLiteral("HKLBM"), "户口类别", "dsHKLB")
        .Col(s, a, QStringLiteral("HKSXM"), "户籍省县", "dsSX")
        .Col(s, a, QStringLiteral("XZSM"), "户籍镇/街")
        .Col(s, a, QStringLiteral("HKSZDSM"), "户籍社区/村")
        .Col(s, a, QStringLiteral("HKBZ"), "户籍备注")
        .Col(s, a, QStringLiteral("SXM"), "籍贯", "dsSX")
        .Col(s, a, QStringLiteral("GATQM"), "港澳台侨", "dsGATQ")
        .Col(s, a, QStringLiteral("TJM"), "学生类别", "dsTJ")
        .Col(s, a, QStringLiteral("YBYXX"), "原毕业学校")
        .Col(s, a, QStringLiteral("SXZF"), "入学总分")
        .Col(s, a, QStringLiteral("FQ"), "父亲")
        .Col(s, a, QStringLiteral("FQDW"), "父亲单位职务")
        .Col(s, a, QStringLiteral("MQ"), "母亲")
        .Col(s, a, QStringLiteral("MQDW"), "母亲单位职务")
        .Col(s, a, QStringLiteral("JHR"), "监护人")
        .Col(s, a, QStringLiteral("JHRSJ"), "监护人手机")
        .Col(s, a, QStringLiteral("JTDZ"), "家庭地址")
        .Col(s, a, QStringLiteral("JTXZSM"), "家庭镇/街")
        .Col(s, a, QStringLiteral("JTHKSZDSM"), "家庭社区/村")
        .Col(s, a, QStringLiteral("JTDH"), "家庭电话")
        .Col(s, a, QStringLiteral("JTYM"), "家庭邮编")
        .Col(s, a, QStringLiteral("SFZS"), "是否住宿生", "dsPD")
        .Col(s, a, QStringLiteral("SFXQJY"), "是否受过学前教育", "dsPD")
        .Col(s, a, QStringLiteral("TC"), "特长")
        .Col(s, a, QStringLiteral("BZ"), "学籍变更备注")
        .Col(s, a, QStringLiteral("XSZT"), "学生状态", "dsXSZT")
        .Col(s, a, QStringLiteral("LRR"), "录入人")
        .Col(s, a, QStringLiteral("LRRQ"), "录入日期")
        .Col(s, a, QStringLiteral("XGR"), "修改人")
        .Col(s, a, QStringLiteral("XGRQ"), "修改日期")
        .Col(s, a, QStringLiteral("XXDM"), "")
        .Col(s, a, QStringLiteral("BJBH"), "")
        // The paging key of the student query.
        .Expr(QStringLiteral("XH2"), QStringLiteral("A.XH"), ColumnType::Text, 21, "", "", false)
        .CallerId(QStringLiteral("USER_ID"));
    return v;
}

} // namespace

// Ignores case but, unlike the finders below, does not trim the name. The pointer leads into this
// view's own Columns and holds only while that list is unchanged.
const QueryColumn* QueryView::Column(const QString& name) const
{
    for (const QueryColumn& c : Columns) {
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const QList<QueryView>& QueryViews()
{
    // If building throws, the static stays uninitialised and the next call tries again.
    static const QList<QueryView> views = [] {
        const SchemaPtr schema = ServerSchema();
        QList<QueryView> v;
        v.append(StudentView(*schema));
        return v;
    }();
    return views;
}

const QueryView* FindQueryView(const QString& name)
{
    // Iterating by reference matters: the address returned is that of the static list's element,
    // not of a copy.
    for (const QueryView& v : QueryViews()) {
        for (const QString& n : v.Names) {
            if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &v;
        }
    }
    return nullptr;
}

// Compares the catalogue name only: "Q_XS_JBXX" is found here but not by FindQueryView, and
// "VQ_XS_JBXX" the other way round.
const QueryView* FindQueryCatalogue(const QString& name)
{
    for (const QueryView& v : QueryViews()) {
        if (v.Catalogue.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

} // namespace server
