/*
 * Loads small tables into TCcClientDataSet and checks which rows its own filter rules let through.
 * A test chooses the rule by filter type; Passing then sets the tag and text, applies the filter
 * again and returns the codes that are left, for comparison with a literal list. The region rules
 * also depend on the home province, which comes from process-wide settings, so the fixture points
 * these at an empty temporary folder before a test and reloads them after it.
 */
#include "core/CcClientDataSet.h"

#include "core/tests/DataSetFixture.h"
#include "core/StdGlbal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_client_data_set_tests {

namespace {

const QString SXM = QStringLiteral("SXM");

// Settings from an empty client folder: the home province is the default "470000".
class CcClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable must be set before the reload, or the settings would still come from the
        // previous folder.
        qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
        ReloadClientSettings();
    }
    void TearDown() override
    {
        // The environment and the settings outlive the fixture. Without this a later test in the
        // same process would keep the home province written here.
        qunsetenv("TEQA_CLIENT_DIR");
        ReloadClientSettings();
    }

    // Overwrites the settings file with the province alone. A failed ASSERT leaves just this
    // helper, so the calling test would go on with the old settings.
    void UseHomeProvince(const QByteArray& code)
    {
        const QString ini = ClientIniFile(SysInfo.AppId);
        QDir().mkpath(QFileInfo(ini).absolutePath());
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[APPID_2]\nHomeProvince=" + code + "\n");
        // QFile buffers its writes, so the file is closed before the settings are read from it.
        file.close();
        ReloadClientSettings();
    }

    QTemporaryDir dir;
};

// The region table: code, name, pinyin, region kind.
void LoadRegions(TClientDataSet& dataSet, bool withKind = true)
{
    // 470103 has kind 2 like 470100 but does not end in 00, so a rule that goes by the kind gives
    // other rows than one that goes by the code's ending.
    QList<QVariantList> rows = {
        {"470000", "本省", "BS", "1"},     {"470100", "甲市", "JS", "2"},   {"470102", "甲市一区", "JSYQ", "4"},
        {"470103", "甲市二区", "JSEQ", "2"}, {"470201", "乙市一县", "YSYX", "4"}, {"110000", "京", "J", "1"},
        {"110101", "东城", "DC", "0"},     {"110102", "西城", "XC", "6"},   {"120100", "津市", "JS", "2"},
    };
    QList<TFieldDef> fields = {Def(SXM, ftString, 6), Def(QStringLiteral("SXSM"), ftString, 60),
                               Def(QStringLiteral("PY"), ftString, 10)};
    // The rows are cut along with the field list, so that each still has one value per field.
    if (withKind)
        fields << Def(QStringLiteral("SXSM2"), ftString, 1);
    else
        for (QVariantList& row : rows)
            row.removeLast();
    LoadRows(dataSet, fields, rows);
}

// Returns the first column of the rows that pass, in table order. The tag selects what the text is
// compared with.
QStringList Passing(TCcClientDataSet& dataSet, int tag, const QString& filterText)
{
    dataSet.SetTag(tag);
    dataSet.SetFilterText(filterText);
    // The same data set serves several cases, so its filter may still be on; switching it off and
    // on applies the new tag and text to the whole table.
    dataSet.SetFiltered(false);
    dataSet.SetFiltered(true);
    return Column(dataSet, dataSet.Fields(0)->FieldName());
}

TEST_F(CcClientDataSetTest, CodeRule)
{
    TCcClientDataSet codes;
    LoadRows(codes, {Def(QStringLiteral("DM"), ftString, 3), Def(QStringLiteral("MC"), ftString, 10),
                     Def(QStringLiteral("PY"), ftString, 6)},
             {{"01", "甲", "ZGR"}, {"011", "乙", "zgr"}, {"", "丙", ""}, {"10", "丁", "ZG"}, {"1", "戊", "DZG"}});
    struct Case {
        int tag;
        const char* filter;
        QStringList expected;
    };
    // Tag 0 takes codes that begin with the text, tag 1 does so for the pinyin, and tag 2 ignores
    // the text. An empty field passes as well, hence the row without a code. Case counts: "ZG"
    // finds ZGR but not zgr, and DZG fails because the match is at the start only.
    const Case cases[] = {
        {0, "01", {"01", "011", ""}},
        {1, "ZG", {"01", "", "10"}},
        {2, "ZG", {"01", "011", "", "10", "1"}},
        {0, "", {"01", "011", "", "10", "1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Passing(codes, c.tag, QString::fromLatin1(c.filter)), c.expected) << c.tag << " " << c.filter;
}

TEST_F(CcClientDataSetTest, RegionRule)
{
    TCcClientDataSet regions;
    regions.SetFilterType(ftSX);
    LoadRegions(regions);
    struct Case {
        int tag;
        const char* filter;
        QStringList expected;
    };
    const QStringList all = {"470000", "470100", "470102", "470103", "470201", "110000", "110101", "110102", "120100"};
    // Tag 2 wants the exact first four digits and a fitting kind: "4701" leaves 470102, while
    // "470" finds nothing although codes begin with it. Tag 6 likewise needs the full code. Tag 4
    // takes codes ending in 00 under a two-digit province but leaves out the home province's own
    // row, so "47" gives 470100 without 470000. Tags 5 and 7 let all rows through, whatever the
    // text.
    const Case cases[] = {
        {0, "", {"470000", "110000"}},
        {1, "JS", {"470100", "470102", "470103", "120100"}},
        {1, "", all},
        {2, "4701", {"470102"}},
        {2, "470", {}},
        {3, "11", {"110000", "110101"}},
        {4, "47", {"470100"}},
        {4, "12", {"120100"}},
        {6, "470102", {"470102"}},
        {6, "47010", {}},
        {5, "99", all},
        {7, "99", all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Passing(regions, c.tag, QString::fromLatin1(c.filter)), c.expected) << c.tag << " " << c.filter;

    TCcClientDataSet withoutKind;
    withoutKind.SetFilterType(ftSX);
    LoadRegions(withoutKind, false);
    // With no kind field there is nothing to test the kind against, so tag 2 goes by the four
    // digits alone and 470100 and 470103 pass too.
    EXPECT_EQ(Passing(withoutKind, 2, QStringLiteral("4701")), (QStringList{"470100", "470102", "470103"}));
}

TEST_F(CcClientDataSetTest, RegionKinds)
{
    struct Case {
        const char* code;
        const char* kind;
        bool countyLevel;
        bool nativePlace;
    };
    // Kind 4 is the one that depends on the province: under the home province it is a native place
    // but not county level, elsewhere it is both. Kind 0 is both everywhere here.
    const Case cases[] = {
        {"470102", "0", true, true},  {"470102", "4", false, true}, {"470102", "2", false, false},
        {"110101", "4", true, true},  {"110101", "0", true, true},  {"110101", "5", false, false},
        {"110101", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCountyLevelRegion(QString::fromLatin1(c.code), QString::fromLatin1(c.kind)), c.countyLevel)
            << c.code << " " << c.kind;
        EXPECT_EQ(IsNativePlaceRegion(QString::fromLatin1(c.code), QString::fromLatin1(c.kind)), c.nativePlace)
            << c.code << " " << c.kind;
    }
}

TEST_F(CcClientDataSetTest, HomeProvinceComesFromTheSettings)
{
    UseHomeProvince("110000");
    EXPECT_FALSE(IsCountyLevelRegion(QStringLiteral("110101"), QStringLiteral("4")));
    EXPECT_TRUE(IsCountyLevelRegion(QStringLiteral("470102"), QStringLiteral("4")));

    TCcClientDataSet regions;
    regions.SetFilterType(ftSX);
    LoadRegions(regions);
    // The exception for the home province's row moves with the setting: 110000 is now left out,
    // and 470000 shows up under "47".
    EXPECT_EQ(Passing(regions, 4, QStringLiteral("11")), QStringList());
    EXPECT_EQ(Passing(regions, 4, QStringLiteral("47")), (QStringList{"470000", "470100"}));
}

TEST_F(CcClientDataSetTest, PropertiesAndRuleChoice)
{
    TCcClientDataSet codes;
    EXPECT_EQ(codes.FilterType(), ftMB);
    EXPECT_TRUE(codes.UsingDefaultFilter());
    EXPECT_TRUE(codes.UsingDefaultField());

    // A non-empty name switches the default field off by itself; an empty one leaves name and flag
    // as they were, in either state.
    codes.SetPYField(QString());
    EXPECT_TRUE(codes.UsingDefaultField()) << "an empty name changes nothing";
    codes.SetPYField(QStringLiteral("JP"));
    EXPECT_FALSE(codes.UsingDefaultField());
    codes.SetPYField(QString());
    EXPECT_FALSE(codes.UsingDefaultField()) << "an empty name changes nothing";
    codes.SetPYField(QStringLiteral("JP"));
    // Going back to the default also clears the stored name, so it has to be set again before the
    // JP column can be used below.
    codes.SetUsingDefaultField(true);
    EXPECT_TRUE(codes.PYField().isEmpty());
    EXPECT_EQ(PinyinFieldName(true, QStringLiteral("JP")), QStringLiteral("PY"));
    EXPECT_EQ(PinyinFieldName(false, QStringLiteral("JP")), QStringLiteral("JP"));

    // The pinyin column is PYField once the default is off.
    LoadRows(codes, {Def(QStringLiteral("DM"), ftString, 3), Def(QStringLiteral("MC"), ftString, 10),
                     Def(QStringLiteral("JP"), ftString, 6)},
             {{"1", "甲", "AB"}, {"2", "乙", "CD"}});
    codes.SetPYField(QStringLiteral("JP"));
    EXPECT_EQ(Passing(codes, 1, QStringLiteral("C")), QStringList{"2"});

    // The filter type picks the rule; switching the default filter back on restores it.
    TCcClientDataSet regions;
    LoadRegions(regions);
    // Still the code-table rule, so the text is a plain prefix. Under the region rule tag 0
    // ignores the text and shows the codes ending in 0000.
    EXPECT_EQ(Passing(regions, 0, QStringLiteral("4701")), (QStringList{"470100", "470102", "470103"}));
    regions.SetFilterType(ftSX);
    EXPECT_EQ(Passing(regions, 0, QStringLiteral("4701")), (QStringList{"470000", "110000"}));
    regions.SetUsingDefaultFilter(false);
    // This handler rejects every row. If it survived the switch back to the default filter, the
    // result below would be empty.
    regions.OnFilterRecord = [](TClientDataSet&) { return false; };
    regions.SetUsingDefaultFilter(true);
    EXPECT_EQ(Passing(regions, 0, QString()), (QStringList{"470000", "110000"}));

    TClientDataSet plain;
    // A data set without a filter text of its own gives an empty string, so callers may pass any
    // TClientDataSet.
    EXPECT_EQ(GetDataSetFilterText(&plain), QString());
    EXPECT_EQ(GetDataSetFilterText(&regions), QString());
    regions.SetFilterText(QStringLiteral("47"));
    EXPECT_EQ(GetDataSetFilterText(&regions), QStringLiteral("47"));
}

} // namespace

} // namespace cc_client_data_set_tests
