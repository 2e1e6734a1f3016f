#include "server/procedures/core/QueryViews.h"

#include "server/procedures/Procedures.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"

#include <QHash>

namespace server {

namespace {

// Builds a view's columns from the declared tables, so that types and sizes follow the schema.
class ViewBuilder {
public:
    ViewBuilder(const Schema& schema, QueryView& view) : m_schema(schema), m_view(view) {}

    // A column of a declared table under its alias; label and code table as the catalogue shows them.
    ViewBuilder& Col(const QString& table, const QString& alias, const QString& name, const char* label,
                     const char* ds = "")
    {
        const TableDef* t = m_schema.Table(table);
        const ColumnDef* c = t ? t->Column(name) : nullptr;
        if (!c)
            throw AppError(QStringLiteral("查询视图引用了未声明的列：%1.%2").arg(table, name));
        QueryColumn q;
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

// The school, grade and class a graduate's row names: those he graduated from (his graduation
// row b beside his record s), not those he is in now; the names as they were at his graduation
// (X: the school he graduated from).
QString GraduatePlaceSql(const char* column, const QString& b, const QString& s)
{
    const QString place = procs::records::GraduatePlace(column, b, s);
    if (qstrcmp(column, "XXMC") == 0)
        return QStringLiteral("COALESCE(%1.BYXXMC, X.XXMC)").arg(b);
    if (qstrcmp(column, "BJMC") == 0)
        return QStringLiteral("COALESCE(%1.BYBJMC, %2)").arg(b, place);
    if (qstrcmp(column, "NJM") == 0)
        return QStringLiteral("COALESCE(%1.NJM, %2)").arg(b, place);
    return place;
}

// Students (function 610): the student record with its school's name and type; the graduates'
// view adds the school year of each graduation (a student may have graduated twice) and belongs
// to the school he graduated from.
QueryView StudentView(const Schema& schema, bool graduates = false)
{
    QueryView v;
    const QString a = QStringLiteral("A");
    v.Names = graduates ? QStringList{QStringLiteral("VQ_XS_JBXX_BY"), QStringLiteral("VQ_XS_JBXX_BY_USER")}
                        : QStringList{QStringLiteral("VQ_XS_JBXX"), QStringLiteral("VQ_XS_JBXX_USER")};
    v.Catalogue = graduates ? QStringLiteral("Q_XS_JBXX_ALL") : QStringLiteral("Q_XS_JBXX");
    v.SchoolSql = graduates ? GraduatePlaceSql("XXDM", QStringLiteral("B"), a) : QStringLiteral("A.XXDM");
    v.From = graduates ? QStringLiteral("XS_JBXX A JOIN XS_BYXX B ON B.XH = A.XH LEFT JOIN XX_XX X ON X.XXDM = ") + v.SchoolSql
                       : QStringLiteral("XS_JBXX A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM");
    v.DefaultKey = graduates ? QStringLiteral("XH2") : QStringLiteral("XH");
    v.Functions = {610};
    const QString s = QStringLiteral("XS_JBXX");
    const QString x = QStringLiteral("XX_XX");
    ViewBuilder b(schema, v);
    // A column of the student's place: where a graduate graduated.
    const auto place = [&](const char* name, const char* label, const char* ds = "") -> ViewBuilder& {
        const QString column = QLatin1String(name);
        const bool school = column == QLatin1String("XXMC");
        if (!graduates)
            return school ? b.Col(x, QStringLiteral("X"), column, label, ds) : b.Col(s, a, column, label, ds);
        const ColumnDef* c = schema.Table(school ? x : s)->Column(column);
        return b.Expr(column, GraduatePlaceSql(name, QStringLiteral("B"), a), c->Type, c->Size, label, ds);
    };
    b.Col(s, a, QStringLiteral("SFZ"), "学籍主号(身份证号)")
        .Col(s, a, QStringLiteral("XJFH"), "学籍辅号")
        .Col(s, a, QStringLiteral("XH"), "学号")
        .Col(s, a, QStringLiteral("XM"), "姓名")
        .Col(s, a, QStringLiteral("CYM"), "曾用名")
        .Col(s, a, QStringLiteral("XBM"), "性别", "dsXB")
        .Col(s, a, QStringLiteral("CSRQ"), "出生日期");
    place("NJM", "年级", "dsNJ")
        // A graduate's stage is the one he graduated from, not the one he is in now.
        .Expr(QStringLiteral("XDM"), graduates ? QStringLiteral("B.XDM") : QStringLiteral("substr(A.NJM, 1, 1)"), ColumnType::Text, 1,
              "学段", "dsXD");
    place("XXMC", "学校名称");
    place("BJMC", "班级名称")
        .Col(s, a, QStringLiteral("XNBH"), "义教卡号")
        .Col(s, a, QStringLiteral("BNBH"), "班内编号")
        .Col(x, QStringLiteral("X"), QStringLiteral("XXLXM"), "学校类型", "dsXXLX")
        .Col(x, QStringLiteral("X"), QStringLiteral("DQXZM"), "地区性质", "dsDQXZ")
        .Col(x, QStringLiteral("X"), QStringLiteral("BXXZM"), "办学性质", "dsBXXZ")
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
        .Col(s, a, QStringLiteral("XGRQ"), "修改日期");
    place("XXDM", "");
    place("BJBH", "")
        .CallerId(QStringLiteral("USER_ID"));
    if (graduates)
        b.Expr(QStringLiteral("BYXN"), QStringLiteral("B.XN"), ColumnType::Text, 9, "毕业学年")
            .Expr(QStringLiteral("XH2"), QStringLiteral("A.XH || '-' || B.ID"), ColumnType::Text, 32, "", "", false);
    else
        b.Expr(QStringLiteral("XH2"), QStringLiteral("A.XH"), ColumnType::Text, 21, "", "", false); // the paging key
    return v;
}


// ---- The other domains, as data: each view names its columns in the order of the client's
// dataset; a column is taken from the domain's own table, else from the student's record, else
// from his school; a column none of them holds is answered empty (null), so every dataset finds
// the names it declares.

// Captions of the catalogue, by column name.
const QHash<QString, const char*>& Labels()
{
    static const QHash<QString, const char*> labels{
        {"XXDM", "学校代码"}, {"XXMC", "学校名称"}, {"XXJC", "学校简称"}, {"XXLXM", "学校类型"}, {"DQXZM", "地区性质"},
        {"BXXZM", "办学性质"}, {"QTDM", "其它代码"}, {"JYJSXM", "教育局所属县"}, {"SZSXM", "所在县"}, {"XZSM", "镇/街"},
        {"XXSZDM", "学校所在地"}, {"XXDZ", "学校地址"}, {"XZXM", "校长"}, {"YZBM", "邮政编码"}, {"JZGBZ", "教职工编制"},
        {"BZZNXRS", "编制内人数"}, {"LXDH", "联系电话"}, {"FAX", "传真"}, {"DZYJ", "电子邮件"}, {"XXZY", "学校主页"},
        {"SFSSMZXX", "是否少数民族学校"}, {"YJNZM", "义教年制"}, {"XXRXNL", "小学入学年龄"}, {"CZRXNL", "初中入学年龄"},
        {"SFFSB", "是否附设班"}, {"SFXQB", "是否学前班"}, {"SFYEB", "是否幼儿班"}, {"SFCZB", "是否初中班"},
        {"SFGZB", "是否高中班"}, {"SFZCB", "是否职初班"}, {"SFZGB", "是否职高班"}, {"SFXXB", "是否小学班"},
        {"SFMRB", "是否盲人班"}, {"SFLYB", "是否聋哑班"}, {"SFRZB", "是否弱智班"}, {"ZSQY", "招生区域"},
        {"LRR", "录入人"}, {"LRRQ", "录入日期"}, {"XGR", "修改人"}, {"XGRQ", "修改日期"}, {"BZ", "备注"},
        {"ZYM", "专业"}, {"XZ", "学制"}, {"NJM", "年级"}, {"NJZZ", "年级组长"}, {"XDM", "学段"}, {"XN", "学年"},
        {"XQ", "学期"}, {"BJBH", "班级编号"}, {"BJMC", "班级名称"}, {"BZRM", "班主任"}, {"BJLXM", "班级类型"},
        {"SFBYB", "是否毕业班"}, {"SFBY", "是否已毕业"}, {"SFZYB", "是否专业班"}, {"USER_NM", "用户名"},
        {"FULL_NM", "姓名"}, {"USER_FULL_NM", "姓名"}, {"LOG_TIME", "时间"}, {"COMPUTER", "计算机"}, {"LOG_IP", "IP地址"},
        {"LOG_EVENT", "事件"}, {"USERLXM", "用户类型"}, {"JSBH", "教师编号"}, {"USER_RIGHT", "权限"}, {"EMAIL", "电子邮件"},
        {"USER_REMARK", "说明"}, {"XH", "学号"}, {"SFZ", "学籍主号(身份证号)"}, {"XJFH", "学籍辅号"}, {"XM", "姓名"},
        {"LRXXMC", "录入学校"}, {"JLNRSM", "奖励内容"}, {"JLJBM", "奖励级别"}, {"JLRQ", "奖励日期"}, {"BJDW", "颁奖单位"},
        {"LRNJM", "录入年级"}, {"JLLXM", "奖励类型"}, {"BNBH", "班内编号"}, {"XNBH", "义教卡号"}, {"XSZT", "学生状态"},
        {"JSMCSM", "竞赛名称"}, {"XSCFSM", "处分"}, {"CFYYSM", "处分原因"}, {"CFRQ", "处分日期"}, {"DQRQ", "到期日期"},
        {"CXRQ", "撤消日期"}, {"SFCX", "是否撤消"}, {"ShengGaoS", "身高(上)"}, {"TiZhongS", "体重(上)"},
        {"ShengGaoX", "身高(下)"}, {"TiZhongX", "体重(下)"}, {"FYSM", "发育"}, {"XiongWei", "胸围"}, {"FeiHuoLiang", "肺活量"},
        {"XueYa", "血压"}, {"MeiBo", "脉搏"}, {"TingLiLeft", "听力(左)"}, {"TingLiRight", "听力(右)"}, {"ShaYan", "沙眼"},
        {"SeJue", "色觉"}, {"XinZang", "心脏"}, {"Fei", "肺"}, {"GanPi", "肝脾"}, {"JWBS", "既往病史"}, {"Doctor", "医生"},
        {"XNDF", "学年得分"}, {"JFDJSM", "等级"}, {"ShengGao", "身高"}, {"TiZhong", "体重"}, {"M50", "50米跑"},
        {"M800", "800米跑"}, {"M1000", "1000米跑"}, {"LDTY", "立定跳远"}, {"FHL", "肺活量"}, {"JJFSM", "加分项目"},
        {"JJFFZ", "加分"}, {"TYJS", "体育教师"}, {"BZR", "班主任"}, {"XSZWSM", "职务"}, {"PKLBSM", "贫困类别"},
        {"PKYYSM", "贫困原因"}, {"ZKXSSM", "资助形式"}, {"JTNSR", "家庭年收入"}, {"BZJE", "补助金额"}, {"BZRQ", "补助日期"},
        {"DJ", "等级"}, {"QMPY", "评语"}, {"SJ", "事假"}, {"BJ", "病假"}, {"QK", "旷课"}, {"KK", "旷课节数"}, {"CD", "迟到"},
        {"ZT", "早退"}, {"XKSM", "学科"}, {"FXSM", "分项"}, {"FS", "分数"}, {"ZHPJ", "综合评价"}, {"QTPJ", "其它评价"},
        {"CJLXM", "成绩类型"}, {"KSLXM", "考试类型"}, {"PJNR", "评价内容"}, {"PJFLM", "评价分类"}, {"ZXLXM", "转学类型"},
        {"ZXYY", "转学原因"}, {"YBJ", "原班级"}, {"XBJ", "新班级"}, {"YSXM", "转出县"}, {"XSXM", "转入县"},
        {"YDRQ", "变动日期"}, {"TXYYSM", "退学原因"}, {"XXYYSM", "休学原因"}, {"BXBZ", "保学标志"}, {"SFFX", "是否复学"},
        {"XXRQ", "休学日期"}, {"SWYYSM", "死亡原因"}, {"SFXXFZ", "是否在校发生"}, {"SFFZCSW", "是否非正常死亡"},
        {"QTJSSM", "减少原因"}, {"QTZJSM", "增加原因"}, {"YDM", "变动类型"}, {"SPLXSM", "审批状态"}, {"YDSM", "变动说明"},
        {"SPBZ", "审批备注"}, {"SQR", "申请人"}, {"SQRQ", "申请日期"}, {"XBM", "性别"}, {"JHR", "监护人"},
        {"CSRQ", "出生日期"}, {"LQXXMC", "录取学校"}, {"LQNJM", "录取年级"}, {"LQBJMC", "录取班级"}, {"BYQXSM", "毕业去向"},
        {"XSZTM", "学生状态"}, {"HKSXM", "户籍省县"}, {"JTDZ", "家庭地址"}, {"BYRQ", "毕业日期"}, {"BYZSH", "毕业证书号"},
        {"NR", "变动内容"}, {"YY", "变动原因"},
    };
    return labels;
}

// Code tables of code columns, by column name.
const char* CodeTableOf(const QString& name)
{
    static const QHash<QString, const char*> codes{
        {"XXLXM", "dsXXLX"}, {"DQXZM", "dsDQXZ"}, {"BXXZM", "dsBXXZ"}, {"JYJSXM", "dsSX"}, {"SZSXM", "dsSX"},
        {"XXSZDM", "dsXXSZD"}, {"YJNZM", "dsYJNZ"}, {"ZYM", "dsZY"}, {"NJM", "dsNJ"}, {"LRNJM", "dsNJ"}, {"LQNJM", "dsNJ"},
        {"XDM", "dsXD"}, {"BJLXM", "dsBJLX"}, {"USERLXM", "dsUSERLX"}, {"JLJBM", "dsJLJB"}, {"JLLXM", "dsJLLX"},
        {"XSZT", "dsXSZT"}, {"XSZTM", "dsXSZT"}, {"CJLXM", "dsCJLX"}, {"KSLXM", "dsKSLX"}, {"PJFLM", "dsPJFL"},
        {"ZXLXM", "dsZXLX"}, {"YSXM", "dsSX"}, {"XSXM", "dsSX"}, {"HKSXM", "dsSX"}, {"YDM", "dsYD"}, {"XBM", "dsXB"},
        {"JFDJSM", "dsJFDJ"}, {"LOG_EVENT", "dsEVENT"},
    };
    const auto it = codes.constFind(name);
    return it == codes.constEnd() ? "" : *it;
}

// A column the view computes; its type when not a text.
struct ExprDef {
    const char* Name;
    const char* Sql;
    ColumnType Type = ColumnType::Text;
    int Width = 0; // a text's width; 0: 60
};

struct DomainDef {
    QStringList Names;
    const char* Catalogue;
    QList<int> Functions;
    const char* Table;      // the domain's declared table (alias A)
    const char* From;       // empty: "<Table> A" joined to the student and the school
    const char* Key;        // the paging key's expression (named "ID" unless KeyName)
    const char* School;     // the row's school
    const char* Columns;    // the dataset's columns in order, blank-separated
    QList<ExprDef> Exprs;   // columns the view computes
    bool PerStudent = true; // joined to the student's record
    bool CallerId = true;   // the "_USER" views answer the caller's own id
    const char* Joined = ""; // a table under alias R whose columns follow the student's (the registration of a change)
    bool Graduates = false;  // each row under the graduation of its stage (alias B): the "_BY" views
    bool SchoolScoped = true; // a caller other than the bureau sees only his schools' rows
};

QueryView DomainView(const Schema& schema, const DomainDef& d)
{
    QueryView v;
    v.Names = d.Names;
    v.Catalogue = QString::fromUtf8(d.Catalogue);
    v.Functions = d.Functions;
    v.SchoolScoped = d.SchoolScoped;
    const QString table = QString::fromUtf8(d.Table);
    // The graduation row a row is of, if any: such a row belongs to the school he graduated from
    // and names the school and class as they were. A graduate's term record is of the graduation
    // of its grade's stage alone, so that a pupil who left primary and later junior school has
    // each record under one graduation, at the school he then left.
    const QString graduation = d.Graduates                                           ? QStringLiteral("B")
                               : table == QLatin1String(procs::records::kGraduation) ? QStringLiteral("A")
                                                                                     : QString();
    const auto place = [&](const char* column) { return GraduatePlaceSql(column, graduation, QStringLiteral("S")); };
    v.SchoolSql = graduation.isEmpty() ? QString::fromUtf8(d.School) : place("XXDM");
    v.From = *d.From ? QString::fromUtf8(d.From)
             : d.PerStudent ? QStringLiteral("%1 A JOIN XS_JBXX S ON S.XH = A.XH%2 LEFT JOIN XX_XX X ON X.XXDM = %3")
                                  .arg(table, d.Graduates ? QStringLiteral(" JOIN XS_BYXX B ON B.XH = A.XH AND B.XDM = substr(A.NJM, 1, 1)") : QString(),
                                       v.SchoolSql)
                            : QStringLiteral("%1 A LEFT JOIN XX_XX X ON X.XXDM = A.XXDM").arg(table);
    ViewBuilder b(schema, v);
    const TableDef* own = schema.Table(table);
    const TableDef* student = schema.Table(QStringLiteral("XS_JBXX"));
    const TableDef* school = schema.Table(QStringLiteral("XX_XX"));
    const TableDef* joined = *d.Joined ? schema.Table(QString::fromUtf8(d.Joined)) : nullptr;
    QHash<QString, const ExprDef*> exprs;
    for (const ExprDef& e : d.Exprs)
        exprs.insert(QString::fromUtf8(e.Name), &e);
    for (const QString& name : QString::fromUtf8(d.Columns).split(u' ', Qt::SkipEmptyParts)) {
        const auto labelIt = Labels().constFind(name);
        const char* label = labelIt == Labels().constEnd() ? "" : *labelIt;
        const QByteArray fallback = name.toUtf8();
        if (!*label)
            label = fallback.constData();
        const char* ds = CodeTableOf(name);
        if (!graduation.isEmpty() && (name == QLatin1String("XXMC") || name == QLatin1String("BJMC"))) {
            const ColumnDef* c = name == QLatin1String("XXMC") ? school->Column(name) : student->Column(name);
            b.Expr(name, place(name == QLatin1String("XXMC") ? "XXMC" : "BJMC"),
                   c->Type, c->Size, label, ds);
        } else if (const ExprDef* e = exprs.value(name)) {
            b.Expr(name, QString::fromUtf8(e->Sql), e->Type, e->Type != ColumnType::Text ? 0 : e->Width > 0 ? e->Width : 60, label, ds);
        } else if (own && own->Column(name)) {
            b.Col(table, QStringLiteral("A"), name, label, ds);
        } else if (d.PerStudent && student->Column(name)) {
            b.Col(QStringLiteral("XS_JBXX"), QStringLiteral("S"), name, label, ds);
        } else if (joined && joined->Column(name)) {
            b.Col(joined->Name, QStringLiteral("R"), name, label, ds);
        } else if (school->Column(name)) {
            b.Col(QStringLiteral("XX_XX"), QStringLiteral("X"), name, label, ds);
        } else if (name == QLatin1String("XDM")) {
            b.Expr(name, QStringLiteral("substr(A.NJM, 1, 1)"), ColumnType::Text, 1, label, ds);
        } else {
            // Not kept by this server: answered empty so that the dataset's column exists.
            b.Expr(name, QStringLiteral("NULL"), ColumnType::Text, 20, label, ds);
        }
    }
    // Free texts that repeat a few values are picked from the list of values the server holds.
    static const QStringList lists{QStringLiteral("JLNRSM"), QStringLiteral("XSCFSM"), QStringLiteral("CFYYSM"),
                                   QStringLiteral("XSZWSM"), QStringLiteral("PKLBSM"), QStringLiteral("RXFSSM"),
                                   QStringLiteral("BYQXSM"), QStringLiteral("XKSM")};
    // The fitness levels (优秀 to 不及格) are the standard's own, not those of the courses' code table.
    const bool fitness = v.Catalogue == QLatin1String("Q_XS_STSZ");
    for (QueryColumn& c : v.Columns) {
        if (fitness && c.Name == QLatin1String("JFDJSM"))
            c.DsName.clear();
        if ((lists.contains(c.Name) || (fitness && c.Name == QLatin1String("JFDJSM"))) && c.Type == ColumnType::Text
            && c.DsName.isEmpty() && c.Sql != QLatin1String("NULL")) {
            c.List = true;
            c.DsName = v.Catalogue + u'.' + c.Name;
        }
    }
    const QString key = QString::fromUtf8(d.Key);
    v.DefaultKey = QStringLiteral("ID");
    if (!v.Column(QStringLiteral("ID")))
        b.Expr(QStringLiteral("ID"), key, own && key == QLatin1String("A.ID") ? ColumnType::Integer : ColumnType::Text, 36, "", "", false);
    // The school piece a school user's page adds names the row's school.
    if (!v.Column(QStringLiteral("XXDM")))
        b.Expr(QStringLiteral("XXDM"), v.SchoolSql, ColumnType::Text, 10, "", "", false);
    if (d.Graduates) {
        // The graduates' pieces: the school year and stage of the graduation; rows are paged by
        // the row and its graduation.
        b.Expr(QStringLiteral("BYXN"), QStringLiteral("B.XN"), ColumnType::Text, 9, "", "", false);
        if (!v.Column(QStringLiteral("XDM")))
            b.Expr(QStringLiteral("XDM"), QStringLiteral("B.XDM"), ColumnType::Text, 1, "", "", false);
        b.Expr(QStringLiteral("BYKEY"), key + QStringLiteral(" || '-' || B.ID"), ColumnType::Text, 40, "", "", false);
        v.DefaultKey = QStringLiteral("BYKEY");
    }
    if (d.CallerId)
        b.CallerId(QStringLiteral("USER_ID"));
    return v;
}

QStringList NamesOf(const char* base, bool user)
{
    const QString v = QLatin1Char('V') + QLatin1String(base);
    return user ? QStringList{v, v + QStringLiteral("_USER")} : QStringList{v};
}


QList<QueryView> DomainViews(const Schema& schema)
{
    QList<DomainDef> defs{
        // The county's schools and their majors are open to every user of the query.
        {NamesOf("Q_XX_XX", false), "Q_XX_XX", {601}, "XX_XX", "XX_XX A", "A.XXDM", "A.XXDM",
         "XXDM XXMC XXJC XXLXM DQXZM BXXZM QTDM JYJSXM SZSXM XZSM XXSZDM XXDZ XZXM YZBM JZGBZ BZZNXRS LXDH FAX DZYJ XXZY "
         "SFSSMZXX YJNZM XXRXNL CZRXNL SFFSB SFXQB SFYEB SFCZB SFGZB SFZCB SFZGB SFXXB SFMRB SFLYB SFRZB LRR LRRQ XGR ZSQY XGRQ BZ",
         {}, false, false, "", false, false},
        {NamesOf("Q_XX_ZY", false), "Q_XX_ZY", {604}, "XX_BJ",
         "(SELECT XXDM, ZYM, MAX(ZYSM) AS ZYSM, MAX(XZ) AS XZ, MAX(LRR) AS LRR, MAX(LRRQ) AS LRRQ, MAX(XGR) AS XGR, "
         "MAX(XGRQ) AS XGRQ, MAX(BZ) AS BZ FROM XX_BJ WHERE ZYM IS NOT NULL AND ZYM <> '' GROUP BY XXDM, ZYM) A "
         "LEFT JOIN XX_XX X ON X.XXDM = A.XXDM",
         "A.XXDM || '-' || A.ZYM", "A.XXDM", "XXMC XXLXM ZYM XZ DQXZM BXXZM XGR XGRQ LRR LRRQ BZ", {}, false, false, "", false, false},
        {NamesOf("Q_XX_NJ", false), "Q_XX_NJ", {602}, "XX_NJ", "", "A.GUID_ID", "A.XXDM",
         "XXMC XXLXM NJM NJZZ XDM XN XQ DQXZM BXXZM XGR XGRQ LRR LRRQ BZ", {}, false, false},
        {NamesOf("Q_XX_BJ", false), "Q_XX_BJ", {603}, "XX_BJ", "", "A.GUID_ID", "A.XXDM",
         "XXMC XXLXM BJBH BJMC NJM BZRM BJLXM ZYM XZ XN XQ DQXZM BXXZM XGR XGRQ SFBYB SFBY SFZYB SFFSB LRR LRRQ BZ", {}, false,
         false},
        {NamesOf("Q_SYS_USERLOGS", false), "Q_SYS_USERLOGS", {650}, "SYS_USER_LOG", "SYS_USER_LOG A", "A.ID", "A.XXDM",
         "ID USER_ID USER_NM FULL_NM LOG_TIME XXMC COMPUTER LOG_IP LOG_EVENT XXDM",
         {{"FULL_NM", "A.USER_FULL_NM"}, {"LOG_TIME", "A.EVENT_TIME"}, {"LOG_IP", "A.IP"}, {"LOG_EVENT", "A.EVENTSM"}}, false,
         false},
        {NamesOf("Q_SYS_USERINFO", false), "Q_SYS_USERINFO", {651}, "SYS_USER", "", "A.USER_ID", "A.XXDM",
         "USER_ID USER_NM USER_FULL_NM USERLXM XXMC JSBH USER_RIGHT EMAIL LRR USER_REMARK XXDM", {}, false, false},
        {NamesOf("Q_XS_JL", true), "Q_XS_JL", {613}, "XS_JL", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM BJMC JLNRSM JLJBM JLRQ BJDW NJM LRNJM JLLXM BNBH XNBH XN XQ BZ XSZT LRR LRRQ XGR XGRQ JSMCSM",
         {{"LRNJM", "A.NJM"}}},
        {NamesOf("Q_XS_CF", true), "Q_XS_CF", {614}, "XS_CF", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM BJMC XSCFSM CFYYSM CFRQ DQRQ CXRQ SFCX BZ NJM BNBH XNBH XN XQ XSZT LRR LRRQ XGR XGRQ", {}},
        {NamesOf("Q_XS_TZJK", true), "Q_XS_TZJK", {616}, "XS_TZJK", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC XXLXM XGR XGRQ BJMC BNBH XNBH XN XQ ShengGaoS TiZhongS ShengGaoX TiZhongX FYSM XiongWei FeiHuoLiang "
         "XueYa MeiBo LuoYanLeftS LuoYanRightS JiaoZhengLeftS JiaoZhengRightS JiaoZhengDSLeftS JiaoZhengDSRightS LuoYanLeftX "
         "LuoYanRightX JiaoZhengLeftX JiaoZhengRightX JiaoZhengDSLeftX JiaoZhengDSRightX TingLiLeft TingLiRight ShaYan SeJue BiBing "
         "KouQiang XinZang Fei GanPi WeiChang JiZhu SiZhi PingZu PiFu ChuanRanBing XiongTou NJM JWBS Doctor BZ XSZT LRRQ LRR", {}},
        {NamesOf("Q_XS_STSZ", true), "Q_XS_STSZ", {618}, "XS_STSZ", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC BNBH XNBH XN XQ XNDF JFDJSM ShengGao TiZhong SGTZ_FZ SGTZ_DJ M50 M50_FZ "
         "M50_DJ M800 M800_FZ M800_DJ YWQZ YWQZ_FZ YWQZ_DJ M1000 M1000_FZ M1000_DJ LWTQQ LWTQQ_FZ LWTQQ_DJ LDTY LDTY_FZ LDTY_DJ "
         "WL WL_FZ WL_DJ TJSY TJSY_FZ TJSY_DJ FHL FHL_FZ FHL_DJ M508 M508_FZ M508_DJ JJFFZ JJFSM TYJS BZR NJM XSZT BZ LRR LRRQ", {}},
        {NamesOf("Q_XS_RZQK", true), "Q_XS_RZQK", {619}, "XS_RZQK", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC XSZWSM XN XQ BNBH XNBH NJM XSZT BZ LRR LRRQ", {}},
        {NamesOf("Q_XS_KNBZ", true), "Q_XS_KNBZ", {620}, "XS_KNBZ", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC PKLBSM PKYYSM ZKXSSM JTNSR BZJE BZRQ NJM BNBH XNBH XN XQ XSZT BZ LRR LRRQ", {}},
        {NamesOf("Q_XS_PY", true), "Q_XS_PY", {621}, "XS_PY", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC DJ QMPY BZR BNBH XNBH XN XQ NJM XSZT LRR LRRQ", {{"DJ", "A.JFDJSM"}}},
        {NamesOf("Q_XS_KQ", true), "Q_XS_KQ", {622}, "XS_KQ", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC SJ BJ QK KK CD ZT BNBH XNBH NJM XN XQ BZ XSZT LRR LRRQ", {}},
        {NamesOf("Q_XS_CJ", true), "Q_XS_CJ", {623}, "XS_CJ", "", "A.ID", "S.XXDM",
         "SFZ XJFH XM XXMC LRXXMC XXLXM XGR XGRQ BJMC XKSM FXSM FS ZHPJ QTPJ BNBH XNBH NJM CJLXM KSLXM XN XQ BZ XSZT LRR LRRQ XH", {}},
        {NamesOf("Q_XS_SZ", true), "Q_XS_SZ", {624}, "XS_SZ", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XXMC LRXXMC XXLXM BJMC PJNR PJFLM JFDJSM BNBH XNBH NJM XN XQ XSZT LRR LRRQ XGR XGRQ BZ",
         // The class is answered as its code, as the catalogue and the conditions name it: the
         // class of the grade's item the result is of, else the one of the text the result keeps.
         {{"PJFLM", "COALESCE((SELECT I.PJFLM FROM XS_SZ_ITEM I WHERE I.NJM = A.NJM AND I.ID = A.PJSZID), "
                    "(SELECT P.PJFLM FROM MB_PJFL P WHERE P.PJFLSM = A.PJFLSM))"}}},
        {NamesOf("Q_XS_BYXX", true), "Q_XS_BYXX", {649}, "XS_BYXX", "", "A.ID", "S.XXDM",
         "XH SFZ XJFH XM XBM JHR CSRQ XXMC XDM NJM BJMC LQXXMC LQNJM LQBJMC BNBH XNBH BYQXSM XSZTM HKSXM JTDZ XN BYRQ BYZSH BZ "
         "LRRQ LRR",
         {}},
    };
    // The status changes: one view per kind of change over the completed changes (codes of code
    // table YD), each beside its registration (alias R, by the GUID both carry), which keeps what
    // the change record does not: the date, the classes, the counties, the kind of the move.
    struct Change {
        const char* Base;
        int Node;
        const char* Codes;
        const char* Registration;
        const char* School; // the row's school: a transfer in belongs to the school entered, one out to the school left
        const char* Columns;
        const char* MoveKind = ""; // the move kind as this side sees it (empty: the registration's)
    };
    // A move within the county is one completed change, 11 or 12 by the school that registered
    // it: it is a transfer in for the school entered and a transfer out for the school left.
    const QList<Change> changes{
        {"Q_XS_YD_ZR", 638, "'11', '12', '04', '62'", "XS_YD_ZX_TMP", "COALESCE(R.XXXDM, S.XXDM)",
         "XH SFZ XJFH XM ZXLXM XXLXM ZXYY YBJ XBJ YSXM XXMC NJM YDRQ XNBH XN XQ BZ LRR LRRQ",
         "CASE WHEN R.ZXLXM = '71' THEN '41' ELSE R.ZXLXM END"},
        {"Q_XS_YD_ZC", 639, "'11', '12', '22', '61'", "XS_YD_ZX_TMP", "COALESCE(R.YXXDM, S.XXDM)",
         "XH SFZ XJFH XM ZXLXM XXLXM ZXYY YBJ XBJ XSXM XXMC NJM YDRQ XNBH XN XQ BZ LRR LRRQ",
         "CASE WHEN R.ZXLXM = '41' THEN '71' ELSE R.ZXLXM END"},
        {"Q_XS_YD_TX", 642, "'31'", "XS_YD_TX_TMP", "S.XXDM", "XH SFZ XJFH XM YBJ TXYYSM YDRQ XNBH BNBH XN XQ XXMC NJM BZ LRR LRRQ"},
        {"Q_XS_YD_XX", 643, "'01'", "XS_YD_XX_TMP", "S.XXDM",
         "XH SFZ XJFH XM YBJ XXYYSM BXBZ SFFX YDRQ XXMC NJM XNBH BNBH XSZT XN XQ BZ LRRQ LRR"},
        {"Q_XS_YD_FX", 644, "'02'", "XS_YD_FX_TMP", "S.XXDM",
         "XH SFZ XJFH XM NJM XXMC BJMC XBJ YDRQ XXRQ XN XQ BNBH XNBH XSZT BZ LRRQ LRR"},
        {"Q_XS_YD_SW", 645, "'41'", "XS_YD_SW_TMP", "S.XXDM",
         "XH SFZ XJFH XM YBJ SWYYSM SFXXFZ SFFZCSW YDRQ BNBH XNBH NJM XXMC XN XQ BZ LRR LRRQ"},
        {"Q_XS_YD_LJTJ", 646, "'21', '24'", "XS_YD_ZX_TMP", "S.XXDM",
         "XH SFZ XJFH XM YDM YBJ XBJ YDRQ XXMC NJM XNBH BNBH XN XQ XSZT BZ LRR LRRQ"},
        {"Q_XS_YD_QTJS", 647, "'51'", "XS_YD_QTJS_TMP", "S.XXDM", "XH SFZ XJFH XM YBJ QTJSSM YDRQ XXMC NJM XNBH BNBH XN XQ BZ LRR LRRQ"},
        {"Q_XS_YD_QTZJ", 648, "'52'", "XS_YD_QTZJ_TMP", "S.XXDM",
         "XH SFZ XJFH XM YBJ XBJ QTZJSM XXMC NJM BNBH XNBH XSZT YDRQ XN XQ BZ LRRQ LRR"},
    };
    QList<QueryView> views;
    for (DomainDef d : defs) {
        views.append(DomainView(schema, d));
        // The term records of the graduates ("毕业年份").
        if (d.Functions.value(0) >= 613 && d.Functions.value(0) <= 624) {
            d.Names = {QLatin1Char('V') + QLatin1String(d.Catalogue) + QStringLiteral("_BY"),
                       QLatin1Char('V') + QLatin1String(d.Catalogue) + QStringLiteral("_BY_USER")};
            d.Graduates = true;
            views.append(DomainView(schema, d));
        }
    }
    // The reason of a change: the registration's, else the change record's own.
    const QList<QByteArray> reasons{"ZXYY", "TXYYSM", "XXYYSM", "SWYYSM", "QTJSSM", "QTZJSM"};
    QList<QByteArray> reasonSql;
    for (const QByteArray& r : reasons)
        reasonSql.append("COALESCE(R." + r + ", A.YY)");
    for (const Change& c : changes) {
        // The day the suspension that a resumption ends began.
        QList<ExprDef> exprs{{"XXRQ", "(SELECT P.YDRQ FROM XS_YD_XX_TMP P WHERE P.GUID_ID = R.GUID_XX)", ColumnType::Date}};
        for (int i = 0; i < reasons.size(); ++i)
            exprs.append(ExprDef{reasons[i].constData(), reasonSql[i].constData()});
        if (*c.MoveKind)
            exprs.append(ExprDef{"ZXLXM", c.MoveKind});
        // The join carries the kind of change, so a condition ORed by the client never widens it.
        const QByteArray from = QByteArray("XS_YD A JOIN XS_JBXX S ON S.XH = A.XH AND A.YDM IN (") + c.Codes + ") LEFT JOIN "
                                + c.Registration + " R ON R.GUID_ID = A.GUID_ID LEFT JOIN XX_XX X ON X.XXDM = " + c.School;
        DomainDef d{NamesOf(c.Base, true), c.Base, {c.Node}, "XS_YD", from.constData(), "A.ID", c.School, c.Columns, exprs,
                    true, true, c.Registration};
        views.append(DomainView(schema, d));
    }
    // Moves within a school (641): repeats and skips beside their registrations, and the class
    // changes and adjustments of the school's own lists, numbered apart.
    views.append(DomainView(
        schema,
        DomainDef{NamesOf("Q_XS_YD_XNBD", true), "Q_XS_YD_XNBD", {641}, "XS_YD",
                  "(SELECT 3 * Y.ID AS ID, Y.XH, R.ZXLXM, R.YBJ, R.XBJ, Y.NJM, Y.XN, Y.XQ, Y.LRR, Y.LRRQ FROM XS_YD Y "
                  "LEFT JOIN XS_YD_ZX_TMP R ON R.GUID_ID = Y.GUID_ID WHERE Y.YDM IN ('21', '24') "
                  "UNION ALL SELECT 3 * H.ID + 1, H.XH, NULL, H.YBJ, H.XBJ, H.NJM, H.XN, H.XQ, H.LRR, H.LRRQ FROM XS_YD_ZX_HB H "
                  "UNION ALL SELECT 3 * T.ID + 2, T.XH, NULL, T.YBJ, T.XBJ, T.NJM, T.XN, T.XQ, T.LRR, T.LRRQ FROM XS_YD_BJTZ T) A "
                  "JOIN XS_JBXX S ON S.XH = A.XH LEFT JOIN XX_XX X ON X.XXDM = S.XXDM",
                  "A.ID", "S.XXDM", "XH SFZ XJFH XM XXMC ZXLXM YBJ XBJ BNBH XNBH NJM XN XQ XSZT LRR LRRQ",
                  {{"ZXLXM", "A.ZXLXM"}, {"YBJ", "A.YBJ"}, {"XBJ", "A.XBJ"}},
                  true, true}));
    // The approval register (653): every request in approval, refused or approved, with its state's
    // text. A request is the school's that made it (a 县区内转入 the receiving school's, others the
    // sending school's when it is of this county); a move within the county also shows at the
    // other school, which has to agree to it. A student not yet on the roll (another increase, a
    // transfer in from another county) is numbered from the record his registration keeps, as the
    // approval page shows him.
    static const char* const requester = "CASE WHEN A.YDM = '11' THEN A.XXXDM "
                                         "ELSE COALESCE((SELECT Z.XXDM FROM XX_XX Z WHERE Z.XXDM = A.YXXDM), A.XXXDM) END";
    const QByteArray approvals = QByteArray("XS_YD_SP_TMP A LEFT JOIN XS_JBXX S ON S.XH = A.XH LEFT JOIN MB_SPLX P ON P.SPLXM = A.SPLXM "
                                            "LEFT JOIN XS_YD_JBXX J ON J.GUID_ID = A.GUID_ID LEFT JOIN XS_YD_ZX_TMP M ON M.GUID_ID = A.GUID_ID "
                                            "LEFT JOIN XX_XX X ON X.XXDM = ")
                                 + requester;
    QueryView approval = DomainView(schema, DomainDef{NamesOf("Q_XS_YD_SP_TMP", false), "Q_XS_YD_SP_TMP", {653}, "XS_YD_SP_TMP",
                                                      approvals.constData(), "A.ID", requester,
                                                      "ID XH XXMC XM SFZ NJM BJMC YDM SPLXSM YDSM SPBZ SQR SQRQ XN XQ BZ",
                                                      {{"SPLXSM", "P.SPLXSM"}, {"SFZ", "COALESCE(S.SFZ, J.SFZ, M.SFZ)", ColumnType::Text, 18}},
                                                      true, false});
    approval.OtherSchoolSql = QStringLiteral("CASE A.YDM WHEN '11' THEN A.YXXDM WHEN '12' THEN A.XXXDM END");
    views.append(approval);
    return views;
}
} // namespace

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
    static const QList<QueryView> views = [] {
        const SchemaPtr schema = ServerSchema();
        QList<QueryView> v;
        v.append(StudentView(*schema));
        v.append(StudentView(*schema, true));
        v.append(DomainViews(*schema));
        return v;
    }();
    return views;
}

const QueryView* FindQueryView(const QString& name)
{
    for (const QueryView& v : QueryViews()) {
        for (const QString& n : v.Names) {
            if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &v;
        }
    }
    return nullptr;
}

const QueryView* FindQueryCatalogue(const QString& name)
{
    for (const QueryView& v : QueryViews()) {
        if (v.Catalogue.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

} // namespace server
