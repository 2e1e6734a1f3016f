// The command-line program, run as a person would run it.
#include "core/EncryStream.h"
#include "core/MBDM.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace core_tool_tests {

namespace {

// An exit code of -1 marks a run that did not end normally; no case expects it.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result RunTool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(TEQA_CORE_TOOL), args);
    process.waitForFinished(60000);
    // Both streams are decoded as UTF-8, because the cases compare Chinese text in them.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(CoreToolTest, Commands)
{
    QTemporaryDir dir;
    // The demo packet is written under both names: the filter and dupcheck cases read the first,
    // the dump case reads the second.
    const QString packet = dir.filePath(QStringLiteral("students.pkt"));
    const QString cache = dir.filePath(QStringLiteral("MB_XS.cde"));
    struct Case {
        QStringList args;
        int exitCode;
        // An empty expected text is contained in any output, so "" here or below means that the
        // stream is not checked.
        const char* expectedOut; // contained in stdout
        const char* expectedErr; // contained in stderr
    };
    // The order counts: the two "packet demo" cases create the files that the later cases open. Of
    // the duplicate checks, XM alone fails because 张三 occurs twice, while XM together with CSRQ:1
    // tells those rows apart and passes.
    const Case cases[] = {
        {{"pinyin", "张三"}, 0, "ZS\n", ""},
        {{"pinyin", "张三", "3"}, 0, "Z\n", ""},
        {{"idcard", "47010220100315001X"}, 0, "passed", ""},
        {{"idcard", "470102201003150011"}, 1, "failed: 5", ""},
        {{"schoolyear", "2008/2009", "上"}, 0, "previous term: 2007/2008 下", ""},
        {{"schoolyear", "2008"}, 1, "", "学年格式不正确"},
        {{"packet", "demo", packet}, 0, "wrote", ""},
        {{"packet", "demo", cache}, 0, "wrote", ""},
        {{"packet", "dump", cache}, 0, "2016001\t张三\t0\t2010/03/15", ""},
        {{"filter", packet, "XBM='1' AND NJM>'11'"}, 0, "2014004\t赵六", ""},
        {{"filter", packet, "NOSUCH='1'"}, 1, "", ""},
        {{"dupcheck", packet, "XM", "姓名"}, 1, "", "存在相同的姓名(张三)!"},
        {{"dupcheck", packet, "XM;CSRQ:1"}, 0, "no duplicates in 5 rows", ""},
        {{"packet", "dump", dir.filePath(QStringLiteral("missing.pkt"))}, 1, "", ""},
        {{"nonsense"}, 2, "", "usage:"},
    };
    // Each case is a process of its own, so the cases share nothing but the files in dir.
    for (const Case& c : cases) {
        const Result result = RunTool(c.args);
        const QString name = c.args.join(QLatin1Char(' '));
        EXPECT_EQ(result.exitCode, c.exitCode) << name.toStdString() << "\n" << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QString::fromUtf8(c.expectedOut))) << name.toStdString() << "\n"
                                                                           << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.expectedErr))) << name.toStdString() << "\n"
                                                                           << result.err.toStdString();
    }

    // Finding 赵六 in the output does not show that other rows were left out; the row count does.
    const Result filtered = RunTool({"filter", packet, "XBM='1' AND NJM>'11'"});
    EXPECT_TRUE(filtered.out.contains(QStringLiteral("(1 rows)"))) << filtered.out.toStdString();
}

} // namespace

// The cache files the client writes (check trailer and all) are what `packet dump` reads; one
// that fails the check is refused with the client's own message.
TEST(CoreToolTest, PacketDumpReadsTheClientsCodeTableCache)
{
    QTemporaryDir dir;
    TClientDataSet table;
    // The definitions must be in place before CreateDataSet, which builds the table from them.
    table.FieldDefs().Add(QStringLiteral("DM"), ftString, 2);
    table.FieldDefs().Add(QStringLiteral("MC"), ftString, 10);
    table.CreateDataSet();
    for (const auto& [code, text] : {std::pair{"1", "男"}, std::pair{"2", "女"}}) {
        table.Append();
        table.FieldByName(QStringLiteral("DM"))->SetAsString(QString::fromUtf8(code));
        table.FieldByName(QStringLiteral("MC"))->SetAsString(QString::fromUtf8(text));
        table.Post();
    }
    // The cache is written by the client's own SaveCache and read back by the separate program, so
    // a change of format on one side alone fails here.
    const QString cache = dir.filePath(QStringLiteral("MB_XB.cde"));
    TMBDataModule::SaveCache(table, cache);

    const Result dumped = RunTool({"packet", "dump", cache});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    // One string holds the header, the rows and the count, so it fixes the column order, the row
    // order and the tab separators together.
    EXPECT_TRUE(dumped.out.contains(QStringLiteral("DM\tMC\n1\t男\n2\t女\n(2 rows)"))) << dumped.out.toStdString();

    // The same table again, but stored with SaveToFile alone and not through SaveCache, so it is
    // the check that fails and not the packet.
    const QString bare = dir.filePath(QStringLiteral("MB_BARE.cde"));
    TEncryStream::SaveToFile(bare, table.Data());
    const Result refused = RunTool({"packet", "dump", bare});
    EXPECT_EQ(refused.exitCode, 1);
    // The expected message is built from the exception type itself, for the same path, so a new
    // wording needs no change here.
    EXPECT_TRUE(refused.err.contains(TCacheDamaged(bare).message())) << refused.err.toStdString();
}

} // namespace core_tool_tests
