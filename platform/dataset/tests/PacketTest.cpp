// Packets: round trips through files, appending, copying, the writer, and damaged packets.
#include "platform/dataset/tests/Fixtures.h"
#include "platform/dataset/DeltaCells.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace packet_tests {

namespace {
// One row per type, with a null in every column of the second row.
std::unique_ptr<TClientDataSet> MakeAllTypes()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("S", ftString, 10, true);
    ds->FieldDefs().Add("M", ftMemo);
    ds->FieldDefs().Add("P", ftGraphic);
    ds->FieldDefs().Add("I", ftInteger);
    ds->FieldDefs().Add("L", ftLargeint);
    ds->FieldDefs().Add("F", ftFloat);
    ds->FieldDefs().Add("C", ftCurrency);
    ds->FieldDefs().Add("B", ftBoolean);
    ds->FieldDefs().Add("D", ftDate);
    ds->FieldDefs().Add("T", ftTime);
    ds->FieldDefs().Add("DT", ftDateTime);
    ds->FieldDefs().Add("SELECT", ftInteger);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName("S")->SetAsString("学号0001");
    ds->FieldByName("M")->SetAsString(QString(3000, QChar(0x5b66)));
    QByteArray jpeg(70000, '\0');
    for (int i = 0; i < jpeg.size(); ++i) jpeg[i] = char(i * 7);
    ds->FieldByName("P")->SetAsBytes(jpeg);
    ds->FieldByName("I")->SetAsInteger(-123456);
    ds->FieldByName("L")->SetAsLargeInt(-(qint64(1) << 50));
    ds->FieldByName("F")->SetAsFloat(0.1);
    ds->FieldByName("C")->SetAsFloat(12.34);
    ds->FieldByName("B")->SetAsBoolean(true);
    ds->FieldByName("D")->SetValue(QDate(2024, 9, 1));
    ds->FieldByName("T")->SetValue(QTime(8, 30, 15));
    ds->FieldByName("DT")->SetValue(QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    ds->FieldByName("SELECT")->SetAsInteger(1);
    ds->Post();
    ds->Append();
    ds->FieldByName("S")->SetAsString("");
    ds->Post();
    return ds;
}

QList<QVariantList> Rows(TClientDataSet& ds)
{
    QList<QVariantList> out;
    for (int r = 0; r < ds.RowCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < ds.FieldCount(); ++f) row << ds.ValueAt(r, f);
        out << row;
    }
    return out;
}
} // namespace

TEST(Packet, FileRoundTripKeepsTypesNullsAndTheChangeLog)
{
    auto ds = MakeAllTypes();
    ds->MergeChangeLog();
    ds->First();
    ds->Edit();
    ds->FieldByName("I")->SetAsInteger(7);
    ds->Post();
    ds->Next();
    ds->Delete();
    ds->Append();
    ds->FieldByName("S")->SetAsString("new");
    ds->Post();

    QTemporaryDir dir;
    const QString file = dir.filePath("students.cde");
    ds->SaveToFile(file);
    TClientDataSet loaded;
    loaded.LoadFromFile(file);

    EXPECT_EQ(loaded.FieldNames(), ds->FieldNames());
    for (int f = 0; f < ds->FieldCount(); ++f) {
        EXPECT_EQ(loaded.Fields(f)->DataType(), ds->Fields(f)->DataType());
        EXPECT_EQ(loaded.Fields(f)->Size(), ds->Fields(f)->Size());
    }
    EXPECT_TRUE(loaded.FieldByName("S")->Required());
    EXPECT_TRUE(loaded.FieldByName("SELECT")->ClientOnly());
    EXPECT_EQ(Rows(loaded), Rows(*ds));
    EXPECT_EQ(loaded.FieldByName("P")->AsBytes().size(), 70000); // the first row's photo
    EXPECT_EQ(loaded.ChangeCount(), 3);
    // The log came back whole: the delta is the same, and undoing restores the original rows.
    EXPECT_EQ(loaded.Delta(), ds->Delta());
    loaded.CancelUpdates();
    ds->CancelUpdates();
    EXPECT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(Rows(loaded).value(0), Rows(*ds).value(0));
    loaded.First();
    EXPECT_EQ(loaded.FieldByName("I")->AsInteger(), -123456);

    // An empty or missing file is an error, not an empty dataset.
    EXPECT_THROW(loaded.LoadFromFile(dir.filePath("missing.cde")), AppError);
    QFile empty(dir.filePath("empty.cde"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_THROW(loaded.LoadFromFile(empty.fileName()), AppError);
}

TEST(Packet, AppendDataMatchesColumnsByName)
{
    auto ds = MakeStudents();
    TPacketWriter writer({TFieldDef{"CJ", ftInteger}, TFieldDef{"XH", ftString, 20}, TFieldDef{"EXTRA", ftString, 5}});
    writer.AddRow({88, "2001", "x"});
    writer.AddRow({"77", "2002"});
    ASSERT_EQ(writer.RowCount(), 2);
    ds->Last();
    ds->AppendData(writer.Packet());
    EXPECT_EQ(ds->RecordCount(), 7);
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1005"); // the cursor stays
    EXPECT_EQ(ds->ChangeCount(), 0);                       // appended rows are not changes
    ASSERT_TRUE(ds->Locate("XH", "2002"));
    EXPECT_EQ(ds->FieldByName("CJ")->AsInteger(), 77);
    EXPECT_TRUE(ds->FieldByName("XM")->IsNull());
    EXPECT_EQ(ds->FindField("EXTRA"), nullptr);

    EXPECT_THROW(TPacketWriter({TFieldDef{"N", ftInteger}}).AddRow({"abc"}), AppError);
}

// The server's writer against the dataset's own packet of the same rows: the same bytes, whether
// it guessed no room for the rows, far too little (grown on the way) or ample, copied or taken.
TEST(Packet, WriterWritesTheDataSetsBytesWhateverRoomItGuessed)
{
    auto ds = MakeAllTypes();
    ds->MergeChangeLog();
    for (int i = 0; i < 3; ++i) ds->AppendData(ds->Data()); // 16 rows, long texts and photos among them
    const QByteArray expected = ds->Data();
    QList<TFieldDef> fields;
    for (int f = 0; f < ds->FieldDefs().Count(); ++f) fields << ds->FieldDefs().Items(f);
    for (const qsizetype guess : {qsizetype(0), qsizetype(1), qsizetype(4) << 20}) {
        TPacketWriter writer(fields, guess);
        for (int r = 0; r < ds->RowCount(); ++r) {
            writer.BeginRow();
            for (int f = 0; f < ds->FieldCount(); ++f) {
                const QVariant v = ds->ValueAt(r, f);
                const TFieldType type = fields[f].DataType;
                if (v.isNull())
                    writer.AddNull();
                else if (type == ftString || type == ftMemo)
                    writer.AddUtf8(v.toString().toStdString());
                else if (type == ftInteger || type == ftLargeint)
                    writer.AddInt64(v.toLongLong());
                else
                    writer.AddValue(v);
            }
            writer.EndRow();
        }
        EXPECT_EQ(writer.Packet(), expected) << guess;
        EXPECT_EQ(writer.TakePacket(), expected) << guess;
    }
}

// Rows wider than a short array header, and integers at every width MessagePack gives them:
// the writer's own header and integer forms against the dataset's.
TEST(Packet, WriterWritesWideRowsAndEveryIntegerWidthAsTheDataSet)
{
    const qint64 values[] = {0, 127, 128, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, -1, -32, -33,
                             -128, -129, -32768, -32769, INT32_MIN, qint64(INT32_MIN) - 1, INT64_MAX, INT64_MIN};
    TClientDataSet ds;
    for (int f = 0; f < 18; ++f) ds.FieldDefs().Add(QStringLiteral("L%1").arg(f), ftLargeint);
    ds.FieldDefs().Add("I", ftInteger);
    ds.CreateDataSet();
    for (const qint64 v : values) {
        ds.Append();
        for (int f = 0; f < 18; ++f) ds.Fields(f)->SetAsLargeInt(f % 2 ? v : -v / 3);
        if (v >= INT32_MIN && v <= INT32_MAX) ds.FieldByName("I")->SetAsInteger(int(v));
        ds.Post();
    }
    ds.MergeChangeLog();
    QList<TFieldDef> fields;
    for (int f = 0; f < ds.FieldDefs().Count(); ++f) fields << ds.FieldDefs().Items(f);
    TPacketWriter writer(fields);
    for (int r = 0; r < ds.RowCount(); ++r) {
        writer.BeginRow();
        for (int f = 0; f < ds.FieldCount(); ++f) {
            const QVariant v = ds.ValueAt(r, f);
            if (v.isNull())
                writer.AddNull();
            else
                writer.AddInt64(v.toLongLong());
        }
        writer.EndRow();
    }
    EXPECT_EQ(writer.TakePacket(), ds.Data());
}

TEST(Packet, CopyHasItsOwnCursorAndData)
{
    auto ds = MakeStudents();
    ds->FieldByName("XM")->SetDisplayLabel("姓名");
    ds->Locate("XH", "1003");
    TClientDataSet copy;
    copy.CopyDataSet(*ds);
    EXPECT_EQ(copy.FieldByName("XM")->DisplayLabel(), "姓名");
    EXPECT_EQ(copy.RecNo(), 1);
    copy.SetFilter("XBM = '1'");
    copy.SetFiltered(true);
    copy.Edit();
    copy.FieldByName("XM")->SetAsString("改");
    copy.Post();
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1003");
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->Locate("XH", "1002");
    EXPECT_EQ(ds->FieldByName("XM")->AsString(), "李四");
}

TEST(Packet, PersistentFieldsBindByNameAndSurviveRecreation)
{
    auto source = MakeStudents();
    TClientDataSet ds;
    TField* name = ds.AddField("XM", ftString, 10);
    name->SetDisplayLabel("姓名");
    ds.AddField("XH", ftString, 20);
    ds.SetData(source->Data());
    EXPECT_EQ(ds.Fields(0), name); // the same object, bound to the packet's column
    EXPECT_EQ(ds.FieldCount(), 7); // the other columns got fields of their own
    EXPECT_EQ(ds.FieldByName("XM")->AsString(), "张三");
    ds.SetData(source->Data());
    EXPECT_EQ(ds.Fields(0), name);
    EXPECT_EQ(name->DisplayLabel(), "姓名");

    // A field moved elsewhere keeps its place and its values over a reload; out of range clamps.
    TField* cj = ds.FieldByName("CJ");
    cj->SetIndex(1);
    EXPECT_EQ(ds.FieldNames(), QStringList({"XM", "CJ", "XH", "XBM", "NJM", "CSRQ", "SXSM2"}));
    name->SetIndex(99);
    ds.SetData(source->Data());
    EXPECT_EQ(ds.FieldNames(), QStringList({"CJ", "XH", "XBM", "NJM", "CSRQ", "SXSM2", "XM"}));
    EXPECT_EQ(ds.FieldByName("CJ")->AsInteger(), 85);
    EXPECT_EQ(ds.Fields(6)->AsString(), "张三");

    // The routine that empties a dataset to its own shape.
    ds.Close();
    ds.IndexDefs().Clear();
    ds.FieldDefs().Clear();
    ds.CreateDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 7);

    // A persistent field the packet lacks is an error.
    TClientDataSet strict;
    strict.AddField("NOSUCH", ftString, 5);
    EXPECT_THROW(strict.SetData(source->Data()), AppError);
    EXPECT_FALSE(strict.Active());
}

TEST(Packet, AnswerRoundTrip)
{
    TApplyAnswer a;
    TRowOutcome ok;
    ok.ChangeId = 3;
    ok.Applied = true;
    ok.RefreshedValues = {{"ID", 42}, {"LRRQ", QDate(2024, 9, 1)}, {"XM", "张"}, {"N", QVariant()}};
    TRowOutcome bad;
    bad.ChangeId = 4;
    bad.ErrorCode = 3631;
    bad.Message = "表或视图中不能插入重复值。";
    a.Rows = {ok, bad};
    const TApplyAnswer b = DecodeApplyAnswer(EncodeApplyAnswer(a));
    ASSERT_EQ(b.Rows.size(), 2);
    EXPECT_TRUE(b.Rows[0].Applied);
    EXPECT_EQ(b.Rows[0].RefreshedValues.value("ID").toInt(), 42);
    EXPECT_DOUBLE_EQ(b.Rows[0].RefreshedValues.value("LRRQ").toDouble(), 45536.0); // day number
    EXPECT_EQ(b.Rows[0].RefreshedValues.value("XM").toString(), "张");
    EXPECT_FALSE(b.Rows[0].RefreshedValues.value("N").isValid());
    EXPECT_EQ(b.Rows[1].ChangeId, 4u);
    EXPECT_FALSE(b.Rows[1].Applied);
    EXPECT_EQ(b.Rows[1].ErrorCode, 3631);
    EXPECT_EQ(b.Rows[1].Message, bad.Message);
}

namespace {
void ExpectRejected(const QByteArray& packet, const char* what)
{
    auto ds = MakeStudents();
    ds->Locate("XH", "1003");
    try {
        ds->SetData(packet);
        ADD_FAILURE() << "accepted: " << what;
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith("数据包已损坏或格式不正确")) << what << ": " << e.message().toStdString();
    }
    // The dataset is as it was.
    EXPECT_TRUE(ds->Active()) << what;
    EXPECT_EQ(ds->RecordCount(), 5) << what;
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), "1003") << what;
}

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }
} // namespace

TEST(Packet, DamagedPacketsAreRejected)
{
    auto ds = MakeAllTypes();
    ds->Edit();
    ds->FieldByName("I")->SetAsInteger(1);
    ds->Post();
    const QByteArray good = ds->Data();
    {
        TClientDataSet check;
        check.SetData(good);
        ASSERT_EQ(check.RecordCount(), 2);
    }
    // Every truncation, and trailing garbage.
    for (int n = 1; n < good.size(); n += (n < 200 ? 1 : 97))
        ExpectRejected(good.left(n), "truncated");
    ExpectRejected(good + '\0', "trailing byte");

    // Hand-made damage; the packet header is 96 a4 "TQDS" 01 00.
    const char* cases[][2] = {
        {"c0", "not an array"},
        {"96a454514458010090909090c0", "wrong magic"},
        {"96a454514453020091940a0101009090c0", "future version"},
        {"96a4545144530101919401010100909090", "a delta where data is expected"},
        {"96a4545144530100909090c0", "no fields"},
        {"96a45451445301009194a141010000 91 92c0c0 c0", "row with wrong arity"},
        {"96a45451445301009194a141030000 91 91a178 c0", "text in an integer field"},
        {"96a45451445301009194a141030000 91 91cf0000000100000000 c0", "integer beyond int32"},
        {"96a45451445301009194a141030000 91 91cfffffffffffffffff c0", "integer beyond int64"},
        {"96a45451445301009194a141630000 90 c0", "unknown type code"},
        {"96a4545144530100 92 94a141010000 94a161010000 90 c0", "duplicate field names (case-insensitive)"},
        {"96a45451445301009194a141010000 dd7fffffff", "row count beyond the data"},
        {"96a45451445301009194a141010000 91 91dbffffffff41 c0", "string length beyond the limit"},
        {"96a45451445301009194a141010000 91 91a141 91 94010107c0", "log row index out of range"},
        {"96a45451445301009194a141010000 91 91a141 92 94010100c0 94020100c0", "two log entries for one row"},
        {"96a45451445301009194a141010000 91 91a141 91 94000100c0", "change id zero"},
        {"96a45451445301009194a141010000 91 91a141 91 94010000c0", "modified row without originals"},
        {"96a45451445301009194a141010000 91 91a141 91 94010900c0", "unknown change kind"},
        {"96a45451445301009194a141010000 91 91c7010000 c0", "extension type as a value"},
        {"96a45451445301009194a141060000 91 91cb7ff8000000000000 c0", "NaN in a float field"},
        {"96a45451445301009194a141090000 91 91cb7ff0000000000000 c0", "infinite date"},
    };
    for (const auto& c : cases) ExpectRejected(Hex(c[0]), c[1]);

    // Limits hold for packets that are well-formed but too big for them.
    TPacketLimits small;
    small.MaxValueBytes = 1000;
    EXPECT_THROW(DecodeDelta(ds->Delta(), small), AppError); // the 70 kB photo exceeds it
    EXPECT_THROW(DecodeDelta(good), AppError);      // a data packet is not a delta
    EXPECT_THROW(DecodeApplyAnswer(good), AppError);
}

// A cell whose bytes repeat those of an earlier cell of its column shares that value; every cell
// must still be its own value, of its column's type, with its own nullness. The delta read as
// cells (values made where they are read) gives the same values and refuses the same damage.
TEST(Packet, DeltaCellsThatRepeatOrResembleEarlierCellsKeepTheirOwnValues)
{
    // Fields S text, I integer, F float, D date, P blob; two modified rows. The second row's old
    // values are the bytes of the first row's new ones.
    const QByteArray delta = Hex(
        "95a45451445301 01"
        "95 94a153010a00 94a149030000 94a146060000 94a144090000 94a1500f0000"
        "92"
        " 95 01 00 95 a0 05 05 c0 c40178"                    // old: "", 5, 5, null, bin "x"
        "          95 c0 05 cb4014000000000000 cdafc8 a178"  // new: null, 5, 5.0, 45000, str "x"
        "          92 00 03"
        " 95 02 00 95 c0 05 cb4014000000000000 cdafc8 a178"
        "          95 a0 06 05 c0 c40178"                    // new: "", 6, 5, null, bin "x"
        "          c0");
    const TDeltaPacket p = DecodeDelta(delta);
    ASSERT_EQ(p.Rows.size(), 2);
    const TDeltaCells cells = DecodeDeltaCells(delta);
    ASSERT_EQ(cells.Rows.size(), 2);
    ASSERT_EQ(cells.Fields.size(), 5);
    const QVariant null;
    const QVariant text = QString(), five = 5, fiveF = 5.0, date = QDate(2023, 3, 15), x = QByteArray("x");
    const QVariantList expected[2][2] = {
        {{text, five, fiveF, null, x}, {null, five, fiveF, date, x}},
        {{null, five, fiveF, date, x}, {text, 6, fiveF, null, x}},
    };
    for (int r = 0; r < 2; ++r) {
        const QVariantList* got[2] = {&p.Rows[r].OldValues, &p.Rows[r].NewValues};
        for (int side = 0; side < 2; ++side) {
            ASSERT_EQ(got[side]->size(), 5);
            for (int c = 0; c < 5; ++c) {
                const QVariant& v = got[side]->at(c);
                const QVariant& want = expected[r][side][c];
                EXPECT_EQ(v.metaType(), want.metaType()) << "row " << r << " side " << side << " field " << c;
                EXPECT_EQ(v, want) << "row " << r << " side " << side << " field " << c;
                const qsizetype at = (side ? cells.Rows[r].New : cells.Rows[r].Old) + c;
                const QVariant& cell = cells.Value(at, c);
                EXPECT_EQ(cell.metaType(), want.metaType()) << "cells: row " << r << " side " << side << " field " << c;
                EXPECT_EQ(cell, want) << "cells: row " << r << " side " << side << " field " << c;
                EXPECT_EQ(cells.IsNull(at), !want.isValid()) << "cells: row " << r << " side " << side << " field " << c;
                // Neither an empty text nor bytes of a blob field are a text to bind as it is.
                EXPECT_EQ(cells.Utf8(at, c).data(), nullptr) << "cells: row " << r << " side " << side << " field " << c;
            }
        }
        EXPECT_EQ(cells.Rows[r].ChangeId, p.Rows[r].ChangeId);
        EXPECT_EQ(cells.Rows[r].ChangedFields, p.Rows[r].ChangedFields);
    }
    EXPECT_EQ(p.Rows[0].OldValues[0].toString(), "");
    EXPECT_EQ(p.Rows[0].ChangedFields, QList<int>({0, 3}));

    // The same cell is the same value: the second row's old side repeats the first's new side,
    // and cells of other values are never taken for the same.
    const qsizetype sides[4] = {cells.Rows[0].Old, cells.Rows[0].New, cells.Rows[1].Old, cells.Rows[1].New};
    for (int c = 0; c < 5; ++c) {
        EXPECT_TRUE(cells.SameCell(sides[1] + c, sides[2] + c)) << c;
        for (const qsizetype a : sides) {
            for (const qsizetype b : sides) {
                if (!cells.SameCell(a + c, b + c))
                    continue;
                EXPECT_EQ(cells.Value(a + c, c).metaType(), cells.Value(b + c, c).metaType()) << c;
                EXPECT_EQ(cells.Value(a + c, c), cells.Value(b + c, c)) << c;
            }
        }
    }
    EXPECT_FALSE(cells.SameCell(sides[0], sides[1]));         // "" and null
    EXPECT_FALSE(cells.SameCell(sides[0] + 1, sides[3] + 1)); // 5 and 6
    EXPECT_FALSE(cells.SameCell(sides[0] + 3, sides[1] + 3)); // null and a date

    // A repeat cut short by the end of the packet is damage, as any truncation is.
    for (int n = 1; n < delta.size(); ++n) {
        EXPECT_THROW(DecodeDelta(delta.left(n)), AppError) << n;
        EXPECT_THROW(DecodeDeltaCells(delta.left(n)), AppError) << n;
    }
}

} // namespace packet_tests
