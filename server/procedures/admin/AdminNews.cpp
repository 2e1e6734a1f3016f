// The announcements (880): the news board's items of one category and term ("open_sys_news"),
// saved as change sets of SYS_NEWS under the server's guard, and the names their attachments may
// take in the file area's "News".
#include "server/procedures/admin/Admin.h"

#include "protocol/Admin.h"
#include "protocol/TextBytes.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QRegularExpression>

namespace server::procs {

namespace admin {

namespace {

namespace nw = protocol::open_sys_news;

// The list, the change-set table and the demo grants all hang on this one rights node, so a change
// here moves all three together.
constexpr int kNewsNode = 880;
const QString kNews = QStringLiteral("SYS_NEWS");
// The categories of the news board that each side publishes in.
const QString kBureauCategory = QStringLiteral("2");
const QString kSchoolCategory = QStringLiteral("5");

// Trimmed on every read, so a value of blanks alone counts as empty and a change of outer blanks
// alone does not count as an edit.
QString Text(const RowValues& v, const char* column)
{
    return TextOf(v.value(QLatin1String(column))).trimmed();
}

// The list is narrowed by category, year and term alone, not by the caller's school or authorship.
// Year and term are bound as sent, so an unknown term gives an empty list, while a category that
// is not a whole number is refused.
ProcResult News(const ProcCall& call)
{
    bool ok = false;
    const int category = call.Text("category").trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("公告类别不正确：%1").arg(Shown(call.Text("category"))));
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT ID, XWDWM, TITLE, XXMC, XWNR, FILENAME, FILEEXT, XXDM, LRR, LRR_ID, LRRQ, XN, XQ, BS, ISSEND, JSDW, "
                       "GUID_ID, XGR, XGRQ FROM %1 WHERE XWDWM = ? AND XN = ? AND XQ = ? ORDER BY LRRQ DESC, ID DESC")
            .arg(kNews),
        {category, call.Text("year").trimmed(), call.Text("term").trimmed()}));
}

// What the announcement page offers, held on apply: the caller's own category, his own rows (the
// bureau's administrator any row), the author and unit as the session says, a short publisher.
void CheckNewsRow(Store&, const SessionContext& s, const ChangeRow& row)
{
    const bool administrator = protocol::IsBureauAdmin(s.UserKind);
    const QString author = Text(row.OldValues, "LRR_ID");
    // Authorship is judged by the stored row, not the sent one; otherwise a caller could claim an
    // item by writing his own id into it. An insert has no stored author and is checked further
    // down.
    if (row.Kind != ukInsert && author != s.UserId && !administrator)
        throw AppError(QStringLiteral("只能修改或删除本人发布的公告"));
    // A delete is settled by authorship alone; all the checks below read the new values.
    if (row.Kind == ukDelete)
        return;
    const RowValues& v = row.NewValues;
    const QString category = Text(v, "XWDWM");
    // Lets the bureau's administrator correct a school's item in place: stored "5" and sent "5"
    // passes although his own category is "2". Moving it from "5" to "2" passes as well, to "3" it
    // fails. Other users must always send their own category.
    const bool kept = row.Kind == ukModify && category == Text(row.OldValues, "XWDWM");
    if (category != WritableNewsCategory(s.UserKind) && !(kept && administrator))
        throw AppError(QStringLiteral("您不能在该类别下发布公告"));
    // A new item must carry the session's user and school. An edited one must keep the stored
    // pair, so an administrator's correction does not make him the author.
    if (row.Kind == ukInsert ? Text(v, "LRR_ID") != s.UserId || Text(v, "XXDM") != s.XXDM
                             : Text(v, "LRR_ID") != author || Text(v, "XXDM") != Text(row.OldValues, "XXDM"))
        throw AppError(QStringLiteral("公告的发布人与当前登录用户不符"));
    // Items stored before the rules keep their values until they are edited.
    const auto sets = [&](const char* column) { return row.Kind == ukInsert || Text(v, column) != Text(row.OldValues, column); };
    const auto required = [&](const char* column, const char* label) {
        if (sets(column) && Text(v, column).isEmpty())
            throw AppError(QStringLiteral("%1不能为空").arg(QString::fromUtf8(label)));
    };
    required("TITLE", "公告标题");
    required("XXMC", "发布单位");
    // Measured in GBK bytes, not characters: five Chinese characters, at two bytes each, already
    // fill the ten.
    if (GbkBytes(Text(v, "XXMC")) > 10 && sets("XXMC"))
        throw AppError(QStringLiteral("发布单位长度不能超过10个字节"));
    required("XWNR", "公告内容");
    const QString ext = Text(v, "FILEEXT");
    // The extension is optional: an empty one and ".docx" pass, "docx" and ".tar.gz" do not.
    // Unlike the checks above, this one also runs when the value is unchanged.
    static const QRegularExpression extension(QStringLiteral("^(\\.[A-Za-z0-9]{1,10})?$"));
    if (!extension.match(ext).hasMatch())
        throw AppError(QStringLiteral("附件的扩展名不正确：%1").arg(Shown(ext)));
}

} // namespace

// Every kind of user outside the bureau falls to the schools' category.
QString WritableNewsCategory(const QString& userKind)
{
    return protocol::IsBureau(userKind) ? kBureauCategory : kSchoolCategory;
}

int GbkBytes(const QString& text)
{
    return protocol::GbkBytes(text);
}

// The file name must be the item's 36-character GUID_ID plus an optional extension, with no room
// for a directory part. The author is looked up by that id, so the item has to be stored before
// its attachment; an unknown id or an item without an author is refused. The administrator's
// exception of CheckNewsRow does not apply here.
bool MayAttachNews(Store& db, const SessionContext& s, const QString& fileName)
{
    static const QRegularExpression name(QStringLiteral("^([0-9A-Fa-f-]{36})(\\.[A-Za-z0-9]{1,10})?$"));
    const auto m = name.match(fileName);
    if (!m.hasMatch())
        return false;
    const QString author =
        TextOf(db.Scalar(QStringLiteral("SELECT LRR_ID FROM %1 WHERE GUID_ID = ?").arg(kNews), {m.captured(1)}));
    return !author.isEmpty() && author == s.UserId;
}

void AddNewsTables(Schema& schema)
{
    // A schema without the news table is left as it is.
    if (TableDef* news = schema.MutableTable(kNews)) {
        news->Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
            .Text(QStringLiteral("LRR_ID"), 36)
            .Text(QStringLiteral("XN"), 9)
            .Text(QStringLiteral("XQ"), 2)
            .Text(QStringLiteral("JSDW"), 3)
            .Text(QStringLiteral("BS"), 1)
            .Text(QStringLiteral("ISSEND"), 1)
            .AllowChangeSets();
    }
}

void AddNewsProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(nw::Proc, rights::Nodes({kNewsNode})).Open(nw::Items, News));
    rights::ScopeColumns scope;
    // With no school column in the scope, it is CheckNewsRow that ties a row to its author and
    // school.
    scope.School.clear();
    rights::RegisterChangeSetTable(kNews, rights::Nodes({kNewsNode}), scope, CheckNewsRow);
}

void SeedNewsDemo(Store& db)
{
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString xq = Setting(db, QLatin1String(core::kCfgTerm));
    // The term before "上" of "2024/2025" is "下" of "2023/2024"; the term before "下" is "上" of the
    // same year.
    const QString previousYear = xq == QStringLiteral("下") ? xn : QStringLiteral("%1/%2").arg(xn.left(4).toInt() - 1).arg(xn.left(4));
    const QString previousTerm = xq == QStringLiteral("下") ? QStringLiteral("上") : QStringLiteral("下");
    // Puts every item in the current term first; the next update then moves the old bulletins
    // back, so the two cannot be swapped.
    db.Exec(QStringLiteral("UPDATE %1 SET XN = ?, XQ = ?, JSDW = '111', BS = '0', ISSEND = '0'").arg(kNews), {xn, xq});
    // The bureau's bulletins of four weeks ago and before belong to the term before.
    db.Exec(QStringLiteral("UPDATE %1 SET XN = ?, XQ = ? WHERE TITLE LIKE ? AND LRRQ < ?").arg(kNews),
            {previousYear, previousTerm, QStringLiteral("学籍工作简报%"), db.ToDb(ColumnType::Date, QDate::currentDate().addDays(-28))});
    // Each item's author: the bureau's administrator, or the school's.
    const struct {
        QString Category;
        const char* Publisher;
        const char* Login;
    } authors[] = {{kBureauCategory, nullptr, demo::kBureauAdmin},
                   {kSchoolCategory, demo::kSchool1Name, demo::kSchool1Admin},
                   {kSchoolCategory, demo::kSchool2Name, demo::kSchool2Admin},
                   {kSchoolCategory, demo::kSchool4Name, demo::kKindergartenAdmin}};
    for (const auto& a : authors) {
        const QList<QVariantList> user = db.Rows(
            QStringLiteral("SELECT USER_ID, USER_FULL_NM, XXDM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
            {QLatin1String(a.Login)});
        // An account that was not seeded leaves its items' authors untouched.
        if (user.isEmpty())
            continue;
        QString where = QStringLiteral(" WHERE XWDWM = ?");
        // The values follow the order of the marks: three for SET, then the category, then the
        // publisher if there is one. Without a publisher the update takes the whole category.
        QVariantList binds{user[0][0], user[0][1], user[0][2], a.Category.toInt()};
        if (a.Publisher) {
            where += QStringLiteral(" AND XXMC = ?");
            binds.append(QString::fromUtf8(a.Publisher));
        }
        db.Exec(QStringLiteral("UPDATE %1 SET LRR_ID = ?, LRR = ?, XXDM = ?").arg(kNews) + where, binds);
        // The schools' administrators publish too.
        if (a.Category == kSchoolCategory && db.GetSchema().Table(QLatin1String(rights::kGroupTable)))
            rights::GrantFunctions(db, TextOf(user[0][0]), true, {kNewsNode});
    }
}

} // namespace admin

} // namespace server::procs
