// The archive-migration dialog: the earlier periods' table names it walks and the batch size it
// reads.
#include "statuschange/tests/statuschange_fixture.h"

#include "statuschange/MoveStuFrm.h"

#include <QCheckBox>
#include <QLabel>

using namespace managetest;
using namespace yctest;

namespace {

TEST(MoveStuSubTables, EarlierPeriodsBackTo2004ByYearOrByTerm)
{
    const struct {
        const char* Year;
        const char* Term;
        bool ByTerm;
        QStringList Names;
    } cases[] = {
        {"2007/2008", "下", false, {"T_2006", "T_2005", "T_2004"}},
        {"2007/2008", "下", true, {"T_20071", "T_20062", "T_20061", "T_20052", "T_20051", "T_20042", "T_20041"}},
        {"2004/2005", "下", false, {}},
        {"2004/2005", "上", true, {}},
        {"2004/2005", "下", true, {"T_20041"}},
        // An empty or unreadable session year visits nothing rather than walking without end.
        {"", "上", false, {}},
        {"", "下", true, {}},
        {"xxxx/yyyy", "上", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMoveStuForm::SubTableNames(QStringLiteral("T"), c.ByTerm, U(c.Year), U(c.Term)), c.Names) << c.Year << c.Term << c.ByTerm;
}

class MoveStu : public StatusChangeTest {};

TEST_F(MoveStu, TheBatchSizeIsTheSettingAndAtLeastTen)
{
    const struct {
        const char* Value;
        int Batch;
    } cases[] = {{"5", 10}, {"abc", 10}, {"", 10}, {"50", 50}};
    for (const auto& c : cases) {
        Setting("MOVE_STU_COUNT_PER", c.Value);
        TMoveStuForm form;
        form.ReadBatchSize();
        EXPECT_EQ(form.BatchSize, c.Batch) << c.Value;
    }
}

} // namespace
