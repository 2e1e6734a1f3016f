// Every column a page shows in its lists holds something somewhere: a column empty in every row
// of every list the walk shows is a value the server answers empty, reads from the wrong table or
// never loads, unless the table of empty columns below says why the county's demo has nothing to
// show there. The test walks every registered page as its users reach it, on the first nodes of
// its index tree that show rows, and looks at each shown column of each list the page shows.
#include "app/tests/page_walk.h"

#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"
#include "server/core/Schema.h"
#include "server/procedures/Procedures.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace page_columns_tests {

namespace {

// The pages are dealt round the shards by name, so that each shard stays well inside the time a
// test may take.
constexpr int kShards = 40;
// Nodes showing rows a page is looked at on, while some of its columns are still empty.
constexpr int kNodesWithRows = 8;
// Rows of a list looked at: a column empty in so many rows is empty in the rest too.
constexpr int kMostRows = 400;

// Why some columns are empty on several pages.
const QString kNotGraduatedYet = QStringLiteral(
    "this year's graduating classes graduate at the end of the school year: the demo's term is its first, so none is registered yet");
const QString kNoPoliticsModules = QStringLiteral(
    "the demo keeps module grades, study records and credits of 语文, 数学 and 英语 only, and 思想政治's modules come first in the list");
const QString kCountyReserve = QStringLiteral("the county's own reserve in the demo is two spare packs of papers of each subject, nothing else");
const QString kAwaitingReview =
    QStringLiteral("the list shown first holds the admissions awaiting review, and a class is given only once the review passes");

const QString kResearchNotRecognised = QStringLiteral(
    "研究性学习 is recognised once a school year, at its end: this year's is not recognised yet (last year's is)");
const QString kNoRefusal =
    QStringLiteral("only a refusal writes 审核情况, and none of the first school's requests this list shows was refused");
const QString kNotDecided = QStringLiteral("nobody has decided yet on the first school's requests this list shows");
const QString kNoRemark = QStringLiteral("none of the first school's requests this list shows carries a remark");
const QString kPlacedOnCompletion =
    QStringLiteral("a pupil coming in is given his number in the class when his move is completed, and these requests still wait");
const QString kNumberedOnCompletion =
    QStringLiteral("the new number is given when the change is completed, and the requests the page lists still wait");
const QString kNoMedicalHistory = QStringLiteral("the county does not ask for a sick leave's medical history (病休病史)");

// Columns the demo county leaves empty, "PAGE FIELD" and why, in a user's words.
const std::map<QString, QString> kEmptyColumns = {
    {QStringLiteral("TBYGZManForm BYRQ"), kNotGraduatedYet},
    {QStringLiteral("TBYGZManForm BYZSH"), kNotGraduatedYet},
    {QStringLiteral("TBYGZManForm BZ"), kNotGraduatedYet},
    {QStringLiteral("TBYGZManForm LRR"), kNotGraduatedYet},
    {QStringLiteral("TBYGZManForm LRRQ"), kNotGraduatedYet},
    {QStringLiteral("TBYGZManForm XSZTLOOK"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm BYRQ"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm BYZSH"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm BZ"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm LRR"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm LRRQ"), kNotGraduatedYet},
    {QStringLiteral("TByXCManForm XSZTLOOK"), kNotGraduatedYet},
    {QStringLiteral("TCjManGzForm FS"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm LRR"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm LRRQ"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm QQKS"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm QQQK"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm XN"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm XQ"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm XXKS"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm XXTD"), kNoPoliticsModules},
    {QStringLiteral("TCjManGzForm ZYQK"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm FS"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm QQKS"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm QQQK"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm RDRQ"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm RDUSER"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm SHRQ"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm SHUSER"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm XN"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm XQ"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm XXKS"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm XXTD"), kNoPoliticsModules},
    {QStringLiteral("TCjShManForm ZYQK"), kNoPoliticsModules},
    {QStringLiteral("THKBKSJManForm BMG"),
     QStringLiteral("信息技术保密狗 is ordered for 信息技术 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKBKSJManForm GP"),
     QStringLiteral("信息技术光盘 is ordered for 信息技术 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKBKSJManForm SJ_BY"),
     QStringLiteral("the demo school's make-up order of 历史 is one small pack, without spare packs")},
    {QStringLiteral("THKBKSJManForm SJ_DD"),
     QStringLiteral("the demo's make-up orders are small: no subject needs a large pack of 30 papers")},
    {QStringLiteral("THKBKSJManForm TL"),
     QStringLiteral("英语听力磁带 is ordered for 英语 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKBKSjXManForm BMG"),
     QStringLiteral("信息技术保密狗 is ordered for 信息技术 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKBKSjXManForm GP"),
     QStringLiteral("信息技术光盘 is ordered for 信息技术 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKBKSjXManForm SJ_DD"),
     QStringLiteral("the demo's make-up orders are small: no subject needs a large pack of 30 papers")},
    {QStringLiteral("THKBKSjXManForm SJ_XD"),
     QStringLiteral("the county's make-up reserve in the demo is two spare packs, without small packs")},
    {QStringLiteral("THKBKSjXManForm TL"),
     QStringLiteral("英语听力磁带 is ordered for 英语 only, which no make-up order of the demo takes")},
    {QStringLiteral("THKDYManForm SCBH_S"),
     QStringLiteral("the city numbers the exam rooms after the county reported them; the demo's rooms are not reported yet")},
    {QStringLiteral("THKHDSBManForm BMG"),
     QStringLiteral("信息技术保密狗 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKHDSBManForm GP"),
     QStringLiteral("信息技术光盘 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKKsxxSBManForm TSKSLB"),
     QStringLiteral("only the second senior school has reported, and none of its candidates sits a subject of a grade below his own")},
    {QStringLiteral("THKScxxSBManForm SCBH_S"),
     QStringLiteral("the city numbers the exam rooms after the county reported them; the demo's rooms are not reported yet")},
    {QStringLiteral("THKSjYdManForm BMG"),
     QStringLiteral("信息技术保密狗 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKSjYdManForm GP"),
     QStringLiteral("信息技术光盘 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKSjYdXManForm BMG"),
     QStringLiteral("信息技术保密狗 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKSjYdXManForm DTK_DD"), kCountyReserve},
    {QStringLiteral("THKSjYdXManForm DTK_XD"), kCountyReserve},
    {QStringLiteral("THKSjYdXManForm GP"),
     QStringLiteral("信息技术光盘 is ordered for 信息技术 only, which no grade of the demo takes this term")},
    {QStringLiteral("THKSjYdXManForm SJ_DD"), kCountyReserve},
    {QStringLiteral("THKSjYdXManForm SJ_XD"), kCountyReserve},
    {QStringLiteral("THKSjYdXManForm TL"), kCountyReserve},
    {QStringLiteral("THKXSDRManForm DD_014"),
     QStringLiteral("no demo candidate has sat 思想政治 yet")},
    {QStringLiteral("THKXSDRManForm DD_030"),
     QStringLiteral("no demo candidate has sat 数学 yet")},
    {QStringLiteral("THKXSDRManForm DD_075"),
     QStringLiteral("no demo candidate has sat 生物 yet")},
    {QStringLiteral("THKXSDRManForm DD_103"),
     QStringLiteral("no demo candidate has sat 通用技术 yet")},
    {QStringLiteral("THKXSDRManForm DD_999"),
     QStringLiteral("no demo candidate has sat 自选综合 yet")},
    {QStringLiteral("TPjKwhdManForm DD_HP"),
     QStringLiteral("students evaluate each other on the web site by evaluation item, and 课外体育活动 is not one of the items")},
    {QStringLiteral("TPjKwhdManForm DD_ZP"),
     QStringLiteral("students evaluate themselves on the web site by evaluation item, and 课外体育活动 is not one of the items")},
    {QStringLiteral("TPjLjtyManForm XF"),
     QStringLiteral("the demo's senior schools do not teach 通用技术 as a course, so no student holds its credits")},
    {QStringLiteral("TUserJYJManForm EMAIL"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserJYJManForm MSN"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserJYJManForm QQ"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserJYJManForm SJ"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserJYJManForm USER_REMARK"),
     QStringLiteral("the demo accounts carry no remarks")},
    {QStringLiteral("TUserManForm EMAIL"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserManForm MSN"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserManForm QQ"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserManForm SJ"),
     QStringLiteral("the demo accounts were given no contacts")},
    {QStringLiteral("TUserManForm USER_REMARK"),
     QStringLiteral("the demo accounts carry no remarks")},
    {QStringLiteral("TXsCFManForm CXRQ"),
     QStringLiteral("this term's punishments are still running: the demo cancelled only last term's")},
    {QStringLiteral("TXsZhsjRdManForm RDRQ"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjRdManForm RDUSER"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjRdManForm SHRQ"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjRdManForm SHUSER"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjShManForm RDRQ"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjShManForm RDUSER"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjShManForm SHRQ"), kResearchNotRecognised},
    {QStringLiteral("TXsZhsjShManForm SHUSER"), kResearchNotRecognised},
    {QStringLiteral("TXxNjManForm NJZZ"),
     QStringLiteral("the demo's grades have no grade leader named")},
    {QStringLiteral("TYdFxManForm BXBS"), kNoMedicalHistory},
    {QStringLiteral("TYdFxManForm SPBZ"),
     QStringLiteral("the demo's returns from suspension were approved without a remark")},
    {QStringLiteral("TYdLjManForm XJFH2"), kNumberedOnCompletion},
    {QStringLiteral("TYdQTZJManForm BNBH"), kPlacedOnCompletion},
    {QStringLiteral("TYdQTZJManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdQTZJManForm XGR"), kNotDecided},
    {QStringLiteral("TYdQTZJManForm XGRQ"), kNotDecided},
    {QStringLiteral("TYdQtjsManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdSpManForm SPBZ"),
     QStringLiteral("a request still waiting has no opinion yet: an approver writes one only when he refuses")},
    {QStringLiteral("TYdSwManForm BZ"), kNoRemark},
    {QStringLiteral("TYdTjManForm XJFH2"), kNumberedOnCompletion},
    {QStringLiteral("TYdXxManForm BXBS"), kNoMedicalHistory},
    {QStringLiteral("TYdXxManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdZcSnManForm BZ"), kNoRemark},
    {QStringLiteral("TYdZcSnManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdZcXqnManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdZrSnManForm BNBH"), kPlacedOnCompletion},
    {QStringLiteral("TYdZrSnManForm BZ"), kNoRemark},
    {QStringLiteral("TYdZrSnManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdZrSwManForm BNBH"), kPlacedOnCompletion},
    {QStringLiteral("TYdZrSwManForm BZ"), kNoRemark},
    {QStringLiteral("TYdZrSwManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TYdZrSwManForm XGR"), kNotDecided},
    {QStringLiteral("TYdZrSwManForm XGRQ"), kNotDecided},
    {QStringLiteral("TYdZrXqnManForm SPBZ"), kNoRefusal},
    {QStringLiteral("TZsLQManForm LQBJMC"), kAwaitingReview},
    {QStringLiteral("TZsRKManForm RKRESULT"),
     QStringLiteral("操作结果 reports the entry just made on the page, and the walk enters no one")},
    {QStringLiteral("TZsShLqManForm LQBJMC"), kAwaitingReview},
};

// Columns of a record's stamps and remark that no record of the demo county has a value in (the
// page's table holds none anywhere), and why.
const std::map<QString, QString> kNeverFilled = {
    {QStringLiteral("XGR"), QStringLiteral("no record of the demo county was changed after it was entered")},
    {QStringLiteral("XGRQ"), QStringLiteral("no record of the demo county was changed after it was entered")},
    {QStringLiteral("BZ"), QStringLiteral("the demo county's records carry no remarks")},
};

// Columns found empty that are still to be told apart (a value the server does not answer, or
// data the demo lacks on the nodes the walk shows): printed, so that each is looked at and moves
// to the table above or is mended. A column empty that is in neither list fails.
const std::vector<const char*> kNotYetToldApart = {};

// What the walk saw of one column of a page.
struct Column {
    QString Caption;
    QString Table; // the page's table where the column is one of its own, else empty
    bool Filled = false;
};

class PageColumns : public pagewalk::LookingWalk, public ::testing::WithParamInterface<int> {
protected:
    QStringList used;   // entries of the table of empty columns that were met
    QStringList met;    // pages looked at
    QStringList open;   // columns found empty, still to be told apart (printed)

    // The lists the page shows with rows: grids not hidden, over an open dataset.
    static QList<TDBGridEh*> Lists(TManBaseNormalForm& page)
    {
        QList<TDBGridEh*> lists;
        for (TDBGridEh* grid : page.findChildren<TDBGridEh*>())
            if (!grid->isHidden() && grid->DataSet() && grid->DataSet()->Active() && grid->Model()->rowCount() > 0)
                lists << grid;
        return lists;
    }

    // Notes what each shown column of the page's lists holds; true when every one held something.
    static bool Gather(TManBaseNormalForm& page, std::map<QString, Column>& columns)
    {
        for (TDBGridEh* grid : Lists(page)) {
            TDataSetModel* model = grid->Model();
            const int rows = qMin(model->rowCount(), kMostRows);
            for (int c : grid->ShownColumns()) {
                const TColumnEh* column = grid->Column(c);
                const TField* f = column ? column->Field() : nullptr;
                // A tick shows a state, a picture no text: neither is read here.
                if (!f || !column->CheckKeys.isEmpty() || f->FieldName().compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
                    || IsBlobType(f->DataType()))
                    continue;
                Column& seen = columns[f->FieldName().toUpper()];
                if (seen.Caption.isEmpty()) {
                    seen.Caption = model->headerData(c, Qt::Horizontal).toString().simplified();
                    const server::TableDef* table = page.TableName.isEmpty() ? nullptr : server::ServerSchema()->Table(page.TableName);
                    if (table && f->FieldKind() == fkData && table->Column(f->FieldName()))
                        seen.Table = table->Name;
                }
                for (int r = 0; r < rows && !seen.Filled; ++r)
                    seen.Filled = !model->data(model->index(r, c)).toString().trimmed().isEmpty();
            }
        }
        return std::all_of(columns.begin(), columns.end(), [](const auto& c) { return c.second.Filled; });
    }

    // Whether the page's table holds a value of the column anywhere in the county: an empty column
    // over it is then not the demo's gap.
    bool StoredSomewhere(const QString& table, const QString& column)
    {
        return !gateway->Db()
                    .Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL AND TRIM(CAST(%2 AS TEXT)) <> '' LIMIT 1")
                                .arg(table, column))
                    .isNull();
    }

    // Looks at the columns of the page shown on its nodes; false where it showed no rows and
    // another account that opens it is still to try.
    bool Cover(const QString& className, int nodeId, bool lastAccount)
    {
        std::map<QString, Column> columns;
        int withRows = 0;
        QString why;
        bool noRows = false;
        messages.clear();
        TManBaseNormalForm* page = Show(className, nodeId, why, noRows, [&](TManBaseNormalForm& p) {
            if (Lists(p).isEmpty())
                return false;
            ++withRows;
            return Gather(p, columns) || withRows >= kNodesWithRows;
        });
        if (columns.empty() && !lastAccount)
            return false;
        if (!page || columns.empty()) {
            notes << QStringLiteral("%1: %2").arg(className, why.isEmpty() ? QStringLiteral("shows no list") : why);
            return true;
        }
        met << className;
        for (const auto& [field, column] : columns) {
            ++looked;
            if (column.Filled)
                continue;
            const QString key = className + u' ' + field;
            if (kEmptyColumns.count(key)) {
                used << key;
                continue;
            }
            const bool stored = !column.Table.isEmpty() && StoredSomewhere(column.Table, field);
            if (!column.Table.isEmpty() && !stored && kNeverFilled.count(field))
                continue;
            const QString shown = QStringLiteral("%1 (%2%3)").arg(key, column.Caption,
                                                                  column.Table.isEmpty() ? QString()
                                                                  : stored ? QStringLiteral(", though %1 holds values").arg(column.Table)
                                                                           : QStringLiteral(", %1 holds none").arg(column.Table));
            if (std::any_of(std::begin(kNotYetToldApart), std::end(kNotYetToldApart), [&](const char* k) { return key == QLatin1String(k); }))
                open << shown;
            else
                faults << shown;
        }
        return true;
    }
};

TEST_P(PageColumns, EveryShownColumnHoldsWhatTheCountyKeeps)
{
    LookAtPages(GetParam(), kShards, [this](const QString& c, int nodeId, bool lastAccount) { return Cover(c, nodeId, lastAccount); });
    QStringList stale;
    for (const auto& [key, why] : kEmptyColumns)
        if (met.contains(key.section(u' ', 0, 0)) && !used.contains(key))
            stale << key;
    for (const char* k : kNotYetToldApart) {
        const QString key = QLatin1String(k);
        if (met.contains(key.section(u' ', 0, 0)) && !std::any_of(open.begin(), open.end(), [&](const QString& o) { return o.startsWith(key + u' '); }))
            stale << key;
    }
    std::cout << "Empty, still to be told apart (" << open.size() << "):\n  " << open.join(QStringLiteral("\n  ")).toStdString() << "\n";
    std::cout << "Filled by now, to be taken off the tables of empty columns:\n  " << stale.join(QStringLiteral("\n  ")).toStdString()
              << "\n";
    Report("Columns looked at", "columns empty in every row the pages showed");
}

INSTANTIATE_TEST_SUITE_P(Shards, PageColumns, ::testing::Range(0, kShards));

} // namespace

} // namespace page_columns_tests
