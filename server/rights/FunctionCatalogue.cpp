// The function catalogue of the client's tree: every node the navigator can open, under folders
// a user of the system expects, with the index-level kinds of the functions whose first page is a
// manage page (pages behind a selector set their own kinds).
#include "server/rights/Rights.h"

#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QHash>

namespace server::rights {

namespace {

// Holds the function tree as a constant table, turns it into FunctionNode values once per process
// and writes it into the database's function table. FunctionCatalogue builds the list,
// FindFunction looks a node up in it by id, and EnsureFunctionCatalogue, which InstallRights calls
// first, brings the stored rows into line with it. The order of kRows carries meaning: it becomes
// CPN_ORDER, by which the client's tree is sorted, and DropEmptyFolders walks it backwards. A
// folder must therefore stand before its children.
struct Row {
    // Grants, required rights and the function table all refer to a node by this number.
    // ParseRight rejects a right that names an id without a row here, so removing or renumbering a
    // row makes the procedures that require it uncallable.
    int Id;
    // 0 marks a top-level folder. No row has the id 0, so a walk up the ancestors ends there when
    // FindFunction(0) returns null: 1411 leads to 1410, then 7, then 0.
    int Parent;
    const char* Name;
    // Filled from the left; 0 means there is no further level.
    int L1, L2, L3, L4, L5;
    // True limits an ordinary school user to the classes granted to him for this function;
    // CheckClassGrant refuses class grants where it is false. One held function with false among
    // those a call accepts lifts the class limit for that call.
    bool ClassManaged;
    const char* Explain;
};

// Index-level kinds: 101 area, 201 school, 301 class, 401 student.
constexpr Row kRows[] = {
    {1, 0, "学校管理", 0, 0, 0, 0, 0, false, ""},
    {10, 1, "教育局信息管理", 101, 0, 0, 0, 0, false, "本县(市、区)教育局的基本信息"},
    {11, 1, "学校代码管理", 101, 0, 0, 0, 0, false, "学校代码的分配与维护"},
    {12, 1, "学校信息管理", 101, 201, 0, 0, 0, false, "学校的基本信息"},
    {13, 1, "年级班级设置", 0, 0, 0, 0, 0, false, "年级与班级的设置"},
    {2010, 1, "幼儿园信息管理", 101, 201, 0, 0, 0, false, "幼儿园的基本信息"},
    {2020, 1, "幼儿园班级管理", 101, 201, 0, 0, 0, false, "幼儿园的班级"},

    {2, 0, "学生管理", 0, 0, 0, 0, 0, false, ""},
    {20, 2, "学生基本信息登记", 101, 201, 301, 401, 0, true, "学生基本信息的登记、修改与照片"},
    {2030, 2, "幼儿基本信息登记", 101, 201, 301, 401, 0, true, "幼儿基本信息的登记与修改"},
    {21, 2, "学生奖励与处分登记", 0, 0, 0, 0, 0, true, "学生的奖励与处分"},
    {22, 2, "学生体检登记", 101, 201, 301, 401, 0, true, "学生的健康检查记录"},
    {23, 2, "学生体质健康登记", 101, 201, 301, 401, 0, true, "国家学生体质健康标准测试"},
    {24, 2, "学生任职情况登记", 101, 201, 301, 401, 0, true, "学生在班级或学校的任职"},
    {25, 2, "学生困难补助登记", 101, 201, 301, 401, 0, true, "家庭经济困难学生的资助"},
    {26, 2, "期末评语及考勤登记", 0, 0, 0, 0, 0, true, "每学期的评语与考勤"},
    {27, 2, "学生素质评价登记", 101, 201, 301, 0, 0, true, "学期素质评价结果"},

    {3, 0, "学籍变更", 0, 0, 0, 0, 0, false, ""},
    {32, 3, "班级调整", 101, 201, 310, 0, 0, false, "整班学生在同年级班级之间的调整"},
    {33, 3, "学籍变更登记", 0, 0, 0, 0, 0, false, "休学、退学、转学等学籍变更的登记"},
    {40, 3, "学籍变更审批", 101, 201, 0, 0, 0, false, "学籍变更的逐级审批"},

    {4, 0, "毕业与招生", 0, 0, 0, 0, 0, false, ""},
    {35, 4, "毕业信息登记", 0, 0, 0, 0, 0, false, "毕业、结业、证书与毕业去向"},
    {37, 4, "网上招生", 0, 0, 0, 0, 0, false, "新生录取、分班与入库"},
    {38, 4, "网上招生审批", 0, 0, 0, 0, 0, false, "教育局对招生的审核"},

    {5, 0, "课程与成绩", 0, 0, 0, 0, 0, false, ""},
    {1299, 5, "课程设置(高中)", 0, 0, 0, 0, 0, false, "高中课程、模块、教学班与选课"},
    {1301, 5, "课程设置(小学初中)", 0, 0, 0, 0, 0, false, "小学初中职高的课程与分项"},
    {1302, 5, "成绩录入", 0, 0, 0, 0, 0, false, "成绩录入、导入、补考与会考成绩查看"},
    {1304, 5, "高中新课程学分审核", 0, 0, 0, 0, 0, false, "模块学分的审核"},
    {6, 5, "综合实践活动", 0, 0, 0, 0, 0, false, ""},
    {201, 6, "研究性学习", 0, 0, 0, 0, 0, true, "研究性学习登记与学分认定"},
    {202, 6, "社区服务", 0, 0, 0, 0, 0, true, "社区服务登记与学分认定"},
    {203, 6, "社会实践", 0, 0, 0, 0, 0, true, "社会实践登记与学分认定"},
    {204, 6, "综合实践活动学分审核", 0, 0, 0, 0, 0, false, "综合实践活动学分的审核"},

    {7, 0, "综合素质评价", 0, 0, 0, 0, 0, false, ""},
    {1410, 7, "审美与艺术", 0, 0, 0, 0, 0, false, ""},
    {1411, 1410, "音乐测评", 0, 0, 0, 0, 0, true, "音乐鉴赏与选修模块测评"},
    {1412, 1410, "美术测评", 0, 0, 0, 0, 0, true, "美术鉴赏与选修模块测评"},
    {1413, 1410, "审美与艺术总等第合成", 0, 0, 0, 0, 0, true, ""},
    {1420, 7, "运动与健康", 0, 0, 0, 0, 0, false, ""},
    {1421, 1420, "课外体育活动评价", 0, 0, 0, 0, 0, true, ""},
    {1422, 1420, "体能测试", 0, 0, 0, 0, 0, true, ""},
    {1423, 1420, "运动健康学年评价", 0, 0, 0, 0, 0, true, ""},
    {1424, 1420, "运动与健康总等第合成", 0, 0, 0, 0, 0, true, ""},
    {1430, 7, "劳动与技能", 0, 0, 0, 0, 0, false, ""},
    {1431, 1430, "物理实验技能测评", 0, 0, 0, 0, 0, true, ""},
    {1432, 1430, "化学实验技能测评", 0, 0, 0, 0, 0, true, ""},
    {1433, 1430, "生物实验技能测评", 0, 0, 0, 0, 0, true, ""},
    {1434, 1430, "信息技术技能测评", 0, 0, 0, 0, 0, true, ""},
    {1435, 1430, "通用技术技能测评", 0, 0, 0, 0, 0, true, ""},
    {1436, 1430, "劳动与技能总等第合成", 0, 0, 0, 0, 0, true, ""},
    {1440, 7, "探究与实践", 0, 0, 0, 0, 0, false, ""},
    {1441, 1440, "研究性学习测评", 0, 0, 0, 0, 0, true, ""},
    {1442, 1440, "社会实践测评", 0, 0, 0, 0, 0, true, ""},
    {1443, 1440, "社区服务测评", 0, 0, 0, 0, 0, true, ""},
    {1444, 1440, "探究与实践总等第合成", 0, 0, 0, 0, 0, true, ""},
    {1506, 7, "评价查询与统计", 0, 0, 0, 0, 0, false, "高中综合素质评价结果的查询与统计"},

    {8, 0, "会考管理", 0, 0, 0, 0, 0, false, ""},
    {910000, 8, "会考报名(学校)", 0, 0, 0, 0, 0, false, "考生报名、选科、核对与上报"},
    {920000, 8, "会考报名(县)", 0, 0, 0, 0, 0, false, "考场编排、试卷预定与上报"},
    {930000, 8, "准考证与标贴打印", 108, 208, 359, 0, 0, false, "试场标贴、桌贴与准考证"},
    {940000, 8, "缺考登记", 108, 208, 359, 0, 0, false, ""},
    {950001, 8, "会考成绩提取", 0, 0, 0, 0, 0, false, "从省会考服务器提取成绩"},
    {970000, 8, "免考学校成绩登记", 0, 0, 0, 0, 0, false, "免考学校的成绩录入、校对与划等"},
    {990001, 8, "会考补考(学校)", 0, 0, 0, 0, 0, false, ""},
    {990002, 8, "会考补考(县)", 0, 0, 0, 0, 0, false, ""},

    {9, 0, "查询统计", 0, 0, 0, 0, 0, false, ""},
    {605, 9, "学校信息查询", 0, 0, 0, 0, 0, false, ""},
    {601, 605, "学校查询", 0, 0, 0, 0, 0, false, ""},
    {602, 605, "年级查询", 0, 0, 0, 0, 0, false, ""},
    {603, 605, "班级查询", 0, 0, 0, 0, 0, false, ""},
    {604, 605, "专业查询", 0, 0, 0, 0, 0, false, ""},
    {606, 9, "学生信息查询", 0, 0, 0, 0, 0, false, ""},
    {610, 606, "学生基本信息查询", 0, 0, 0, 0, 0, false, ""},
    {611, 606, "学生综合查询", 101, 201, 301, 401, 0, false, ""},
    {613, 606, "学生奖励查询", 0, 0, 0, 0, 0, false, ""},
    {614, 606, "学生处分查询", 0, 0, 0, 0, 0, false, ""},
    {616, 606, "学生体检查询", 0, 0, 0, 0, 0, false, ""},
    {618, 606, "学生体质健康查询", 0, 0, 0, 0, 0, false, ""},
    {619, 606, "学生任职情况查询", 0, 0, 0, 0, 0, false, ""},
    {620, 606, "学生困难补助查询", 0, 0, 0, 0, 0, false, ""},
    {621, 606, "期末评语查询", 0, 0, 0, 0, 0, false, ""},
    {622, 606, "考勤查询", 0, 0, 0, 0, 0, false, ""},
    {623, 606, "成绩查询", 0, 0, 0, 0, 0, false, ""},
    {624, 606, "素质评价查询", 0, 0, 0, 0, 0, false, ""},
    {649, 606, "毕业生查询", 0, 0, 0, 0, 0, false, ""},
    {607, 9, "学籍变更查询", 0, 0, 0, 0, 0, false, ""},
    {638, 607, "转入学生查询", 0, 0, 0, 0, 0, false, ""},
    {639, 607, "转出学生查询", 0, 0, 0, 0, 0, false, ""},
    {641, 607, "校内变动查询", 0, 0, 0, 0, 0, false, ""},
    {642, 607, "退学查询", 0, 0, 0, 0, 0, false, ""},
    {643, 607, "休学查询", 0, 0, 0, 0, 0, false, ""},
    {644, 607, "复学查询", 0, 0, 0, 0, 0, false, ""},
    {645, 607, "死亡查询", 0, 0, 0, 0, 0, false, ""},
    {646, 607, "留级跳级查询", 0, 0, 0, 0, 0, false, ""},
    {647, 607, "其它减少查询", 0, 0, 0, 0, 0, false, ""},
    {648, 607, "其它增加查询", 0, 0, 0, 0, 0, false, ""},
    {653, 607, "学籍变更审批查询", 0, 0, 0, 0, 0, false, ""},
    {608, 9, "系统查询", 0, 0, 0, 0, 0, false, ""},
    {650, 608, "系统日志查询", 0, 0, 0, 0, 0, false, ""},
    {651, 608, "用户信息查询", 0, 0, 0, 0, 0, false, ""},
    {710, 9, "基教统计", 0, 0, 0, 0, 0, false, "基础教育统计报表"},
    {711, 710, "学校情况统计", 0, 0, 0, 0, 0, false, ""},
    {712, 710, "班级情况统计", 0, 0, 0, 0, 0, false, ""},
    {713, 710, "学生情况统计", 0, 0, 0, 0, 0, false, ""},
    {714, 710, "年级学生统计", 0, 0, 0, 0, 0, false, ""},
    {715, 710, "班额统计", 0, 0, 0, 0, 0, false, ""},
    {716, 710, "学籍变动统计", 0, 0, 0, 0, 0, false, ""},
    {717, 710, "残疾学生统计", 0, 0, 0, 0, 0, false, ""},
    {718, 710, "进城务工人员随迁子女统计", 0, 0, 0, 0, 0, false, ""},
    {719, 710, "学生来源统计", 0, 0, 0, 0, 0, false, ""},

    {80, 0, "系统管理", 0, 0, 0, 0, 0, false, ""},
    {820, 80, "用户与权限", 0, 0, 0, 0, 0, false, ""},
    {821, 820, "用户与权限管理(学校)", 0, 0, 0, 0, 0, false, "学校的用户、用户组与权限"},
    {822, 820, "用户与权限管理(教育局)", 0, 0, 0, 0, 0, false, "教育局的用户、用户组与权限"},
    {85, 80, "系统日志", 0, 0, 0, 0, 0, false, "用户登录等事件的记录"},
    {86, 80, "学年学期设置", 0, 0, 0, 0, 0, false, "学期信息与学期升级"},
    {845, 80, "码表维护", 0, 0, 0, 0, 0, false, "代码表的维护"},
    {846, 80, "基教报表管理", 0, 0, 0, 0, 0, false, ""},
    {851, 80, "系统设置(教育局)", 0, 0, 0, 0, 0, false, "常规设置与各项配置"},
    {852, 80, "系统设置(学校)", 0, 0, 0, 0, 0, false, "学校的配置"},
    {880, 80, "公告管理", 119, 219, 0, 0, 0, false, "发布公告"},
    {881, 80, "当前用户状态", 0, 0, 0, 0, 0, false, "在线用户"},
    {882, 80, "系统实用工具", 0, 0, 0, 0, 0, false, ""},
    {900, 80, "服务器备份", 0, 0, 0, 0, 0, false, "设置备份信息与备份数据库"},
    {902, 80, "打印中心", 0, 0, 0, 0, 0, false, ""},
};

} // namespace

// Returns the same list on each call, in the order of kRows, so a position found in it stays valid
// for later calls.
const QList<FunctionNode>& FunctionCatalogue()
{
    // Built on the first call; C++ makes this initialisation happen once even when several threads
    // arrive together. The list is const afterwards, so readers need no lock and the pointers
    // FindFunction hands out stay good.
    static const QList<FunctionNode> nodes = [] {
        QList<FunctionNode> list;
        for (const Row& r : kRows) {
            FunctionNode n;
            n.Id = r.Id;
            n.ParentId = r.Parent;
            // The table's literals are UTF-8 bytes, so they are decoded explicitly; a Latin-1
            // conversion would garble the Chinese names.
            n.Name = QString::fromUtf8(r.Name);
            n.Levels[0] = r.L1;
            n.Levels[1] = r.L2;
            n.Levels[2] = r.L3;
            n.Levels[3] = r.L4;
            n.Levels[4] = r.L5;
            n.Explain = QString::fromUtf8(r.Explain);
            n.ClassManaged = r.ClassManaged;
            list.append(n);
        }
        return list;
    }();
    return nodes;
}

// Returns null for an id outside the catalogue, which callers use both to refuse unknown functions
// and to end a walk up the tree. The pointer refers into the shared list and must not be deleted.
const FunctionNode* FindFunction(int id)
{
    // Maps an id to its position in the list, so a lookup need not scan it; the rights checks look
    // up nodes often. Ids must be unique: with a duplicate, the later row would replace the
    // earlier one here.
    static const QHash<int, int> index = [] {
        QHash<int, int> h;
        const QList<FunctionNode>& nodes = FunctionCatalogue();
        for (int i = 0; i < nodes.size(); ++i)
            h.insert(nodes[i].Id, i);
        return h;
    }();
    const auto it = index.constFind(id);
    return it == index.constEnd() ? nullptr : &FunctionCatalogue()[*it];
}

// Adds missing nodes and updates changed ones, but deletes none. A stored row whose id has left
// the catalogue stays in the table, yet MainNodePacket does not list it, because effective
// functions contain catalogue ids only.
void EnsureFunctionCatalogue(Store& db)
{
    const QString table = QLatin1String(kFunctionTable);
    const QString app = QLatin1String(kAppId);
    const QList<FunctionNode>& nodes = FunctionCatalogue();
    // Opened before the stored rows are read, so the comparison and the writes that follow from it
    // belong to one transaction.
    Transaction tx(db);
    // The placeholders stand in the same order as those of the insert below: ten values, then
    // APP_ID and CPN_ID. One bind list serves both statements, so a new column has to be added to
    // both at the same place.
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE %1 SET CPN_NM = ?, PARENT_FOLDER_ID = ?, CPN_ORDER = ?, "
                                                 "NaviLevel1 = ?, NaviLevel2 = ?, NaviLevel3 = ?, NaviLevel4 = ?, "
                                                 "NaviLevel5 = ?, EXPLAIN = ?, BJGL = ? WHERE APP_ID = ? AND CPN_ID = ?")
                                      .arg(table));
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (CPN_NM, PARENT_FOLDER_ID, CPN_ORDER, NaviLevel1, "
                                                 "NaviLevel2, NaviLevel3, NaviLevel4, NaviLevel5, EXPLAIN, BJGL, APP_ID, "
                                                 "CPN_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      .arg(table));
    // BJGL is stored as these words, not as a number or a boolean.
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    // A row as it stands, so that a start over an up-to-date catalogue writes nothing.
    const auto stated = [](const QVariantList& values) {
        // Both sides are compared as text, so a number the driver returns in another type than int
        // still matches the catalogue's value.
        QStringList text;
        for (const QVariant& v : values)
            text.append(v.isNull() || v.toString().isNull() ? QStringLiteral("\x01") : v.toString()); // NULL apart from ''
        return text;
    };
    // Stored rows by CPN_ID, each as the texts of its other ten columns.
    QHash<int, QStringList> present;
    // The columns after CPN_ID must follow the order of the values list in the loop below, since
    // the two are compared position by position. If they went out of step, unchanged rows would
    // look different and be rewritten at each start.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CPN_ID, CPN_NM, PARENT_FOLDER_ID, CPN_ORDER, NaviLevel1, "
                                                        "NaviLevel2, NaviLevel3, NaviLevel4, NaviLevel5, EXPLAIN, BJGL "
                                                        "FROM %1 WHERE APP_ID = ?")
                                             .arg(table),
                                         {app}))
        present.insert(r.value(0).toInt(), stated(r.mid(1)));
    // The order number is the position plus one: node 20 is the ninth row, so i is 8 and CPN_ORDER
    // is 9. A row inserted in the middle of kRows moves each later node up by one, and the next
    // start updates all of those.
    for (int i = 0; i < nodes.size(); ++i) {
        const FunctionNode& n = nodes[i];
        const QVariantList values{n.Name, n.ParentId, i + 1, n.Levels[0], n.Levels[1], n.Levels[2], n.Levels[3],
                                  n.Levels[4], n.Explain, n.ClassManaged ? yes : no};
        // Three outcomes: no stored row leads to an insert, a differing one to an update, and an
        // equal one to no write at all.
        const auto row = present.constFind(n.Id);
        if (row == present.cend())
            db.Run(insert, values + QVariantList{app, n.Id});
        else if (*row != stated(values))
            db.Run(update, values + QVariantList{app, n.Id});
    }
    // A single commit after the loop makes shifted order numbers visible together, so a reader
    // does not meet a half-renumbered tree.
    tx.Commit();
}

} // namespace server::rights
