// teqa-core: the client core's rules and the dataset engine from the command line, so that they
// can be tried without a window.
#include "platform/dataset/AppError.h"
#include "core/CheckMultiRecord.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/EncryStream.h"
#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/StdUtils.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iterator>

namespace {

// main prints this text on stderr for a UsageError and ends with exit code 2. The command words
// must match the ones Run compares against, and the default of 6 bytes is the one Pinyin fills in.
const char* const UsageText =
    "usage: teqa-core COMMAND ...\n"
    "  pinyin TEXT [MAXLEN]           pinyin initials of TEXT over at most MAXLEN bytes (default 6)\n"
    "  idcard NUMBER                  the identity-card check's verdict\n"
    "  schoolyear XN [XQ]             previous and next school year (and term: 上/下)\n"
    "  packet demo FILE               write a small packet of students (a .cde name: a cache file)\n"
    "  packet dump FILE               fields and rows of a packet or .cde cache file\n"
    "  filter FILE EXPR               rows of FILE matching the filter expression\n"
    "  dupcheck FILE FIELD[:KIND];... [CAPTION]\n"
    "                                 duplicate check over the key fields; KIND 0 value (default),\n"
    "                                 1 day of a date-time, 2 time of day\n";

void Out(const QString& text)
{
    // Converting to UTF-8 here keeps Chinese text independent of the console locale. Writing by
    // length rather than as a C string means a NUL inside the text does not cut the line short.
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void Err(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Thrown for a wrong number of arguments, an unknown word or a number that does not parse. It
// carries no text and has no base class, so main needs a separate handler for it.
struct UsageError {};

// The name alone selects the format, for writing as well as reading: "a.CDE" is a cache file,
// "a.cde.bak" is a plain packet. Renaming a file across that border makes LoadPacket pick the
// other reader.
bool IsCacheFile(const QString& fileName) { return fileName.endsWith(QLatin1String(".cde"), Qt::CaseInsensitive); }

void LoadPacket(TClientDataSet& dataSet, const QString& fileName)
{
    // The client's own cache format, its check trailer included.
    if (IsCacheFile(fileName))
        TMBDataModule::LoadCache(dataSet, fileName);
    else
        dataSet.LoadFromFile(fileName);
}

// Header and cells walk the fields in the same index order, which keeps the tab-separated columns
// aligned. A data set without rows still gives the header and "(0 rows)".
void PrintRows(TClientDataSet& dataSet)
{
    QStringList header;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        header << dataSet.Fields(i)->FieldName();
    Out(header.join(QLatin1Char('\t')));
    for (int row = 0; row < dataSet.RowCount(); ++row) {
        QStringList cells;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            cells << dataSet.TextAt(row, i);
        Out(cells.join(QLatin1Char('\t')));
    }
    Out(QStringLiteral("(%1 rows)").arg(dataSet.RowCount()));
}

int Pinyin(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2)
        throw UsageError();
    // ok starts true because toInt sets it only when a second argument is given. "6x" fails to
    // parse and gives the usage text instead of being read as 6.
    bool ok = true;
    const int maxLen = args.size() == 2 ? args[1].toInt(&ok) : 6;
    if (!ok)
        throw UsageError();
    Out(PinyinInitials(args[0], maxLen));
    return 0;
}

int IdCard(const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError();
    // -1 stands for "passed"; zero and above are failure codes that index IdCardCheckNames.
    int code = -1;
    QString message;
    CheckIdCardNo(QString(), args[0], QString(), code, message);
    if (code == -1) {
        // Sex and birth date are derived from the number only after it has passed the check, so
        // SfzToBirthDate is not called here for a rejected number.
        QString sex;
        QString birth;
        SfzToBirthDate(args[0], sex, birth);
        Out(QStringLiteral("passed: sex %1 (%2), born %3")
                .arg(sex, sex == QLatin1String("1") ? QStringLiteral("女") : QStringLiteral("男"), birth));
        return 0;
    }
    // A code beyond the end of the name table is still printed, with an empty name, instead of
    // reading past the array.
    const bool named = code >= 0 && code < int(std::size(IdCardCheckNames));
    Out(QStringLiteral("failed: %1 %2").arg(code).arg(named ? QString::fromUtf8(IdCardCheckNames[code]) : QString()));
    if (!message.isEmpty())
        Out(message);
    // A rejected number gives exit code 1, so a script can tell the verdict without parsing the
    // text.
    return 1;
}

int SchoolYear(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2)
        throw UsageError();
    // Runs before any output, and its result is not used here: a rejection has to arrive as an
    // exception, which main turns into a message and exit code 1.
    CheckSchoolYearText(args[0]);
    Out(QStringLiteral("previous school year: %1").arg(PreviousSchoolYear(args[0])));
    Out(QStringLiteral("next school year:     %1").arg(NextSchoolYear(args[0])));
    // The term lines need both arguments. xn and xq are output parameters that the two calls fill
    // in turn, so each pair is printed before the next call overwrites it.
    if (args.size() == 2) {
        QString xn;
        QString xq;
        PreviousTerm(args[0], args[1], xn, xq);
        Out(QStringLiteral("previous term: %1 %2").arg(xn, xq));
        NextTerm(args[0], args[1], xn, xq);
        Out(QStringLiteral("next term:     %1 %2").arg(xn, xq));
    }
    return 0;
}

// Builds the packet in memory, then stores it in the format the file name asks for. The field
// definitions must be complete before CreateDataSet, which builds the data set from them.
void WriteDemoPacket(const QString& fileName)
{
    TClientDataSet students;
    students.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
    students.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
    students.FieldDefs().Add(QStringLiteral("XBM"), ftString, 1);
    students.FieldDefs().Add(QStringLiteral("CSRQ"), ftDate);
    students.FieldDefs().Add(QStringLiteral("NJM"), ftString, 2);
    students.FieldDefs().Add(QStringLiteral("SFZJH"), ftString, 18);
    students.FieldDefs().Add(QStringLiteral("PY"), ftString, 6);
    students.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    students.CreateDataSet();
    struct Row {
        const char* xh;
        const char* xm;
        const char* xbm;
        const char* csrq;
        const char* njm;
        const char* sfz;
        int select;
    };
    // The rows are chosen to exercise the other commands. The first and last share XM but not
    // CSRQ, so XM alone has a duplicate while "XM;CSRQ" has none. Positions 7 to 14 of each SFZJH
    // repeat the birth date: 20100315 for 2010/03/15.
    const Row rows[] = {
        {"2016001", "张三", "0", "2010/03/15", "11", "47010220100315001X", 1},
        {"2016002", "李四", "1", "2010/07/22", "11", "47010220100722002X", 0},
        {"2015003", "王五", "0", "2009/01/05", "12", "470103200901050135", 1},
        {"2014004", "赵六", "1", "2008/11/30", "13", "470201200811300244", 0},
        {"2016005", "张三", "0", "2010/06/01", "11", "110105201006010351", 0},
    };
    for (const Row& row : rows) {
        students.Append();
        const QString name = QString::fromUtf8(row.xm);
        students.FieldByName(QStringLiteral("XH"))->SetAsString(QString::fromUtf8(row.xh));
        students.FieldByName(QStringLiteral("XM"))->SetAsString(name);
        students.FieldByName(QStringLiteral("XBM"))->SetAsString(QString::fromUtf8(row.xbm));
        students.FieldByName(QStringLiteral("CSRQ"))->SetAsString(QString::fromUtf8(row.csrq));
        students.FieldByName(QStringLiteral("NJM"))->SetAsString(QString::fromUtf8(row.njm));
        students.FieldByName(QStringLiteral("SFZJH"))->SetAsString(QString::fromUtf8(row.sfz));
        // PY is computed from the name rather than listed in the table, so the two cannot
        // disagree. The limit of 6 equals the size PY is defined with.
        students.FieldByName(QStringLiteral("PY"))->SetAsString(PinyinInitials(name, 6));
        students.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(row.select);
        students.Post();
    }
    if (IsCacheFile(fileName)) {
        TMBDataModule::SaveCache(students, fileName);
        return;
    }
    // A stored packet holds data, not pending changes.
    students.MergeChangeLog();
    students.SaveToFile(fileName);
}

int Packet(const QStringList& args)
{
    if (args.size() != 2)
        throw UsageError();
    // Both forms take exactly one file name, so the count checked above makes args[1] valid in
    // either branch. An unknown word is refused before a file is opened.
    if (args[0] == QLatin1String("demo")) {
        WriteDemoPacket(args[1]);
        Out(QStringLiteral("wrote %1").arg(args[1]));
        return 0;
    }
    if (args[0] != QLatin1String("dump"))
        throw UsageError();
    TClientDataSet dataSet;
    LoadPacket(dataSet, args[1]);
    Out(QStringLiteral("fields (%1):").arg(dataSet.FieldCount()));
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields(i);
        QString line = QStringLiteral("  %1 %2").arg(field->FieldName(), FieldTypeName(field->DataType()));
        // Only a field with a size gets the suffix: XH, defined with 20 in the demo packet, ends
        // in "(20)".
        if (field->Size() > 0)
            line += QStringLiteral("(%1)").arg(field->Size());
        Out(line);
    }
    PrintRows(dataSet);
    return 0;
}

int Filter(const QStringList& args)
{
    if (args.size() != 2)
        throw UsageError();
    TClientDataSet dataSet;
    LoadPacket(dataSet, args[0]);
    // The expression is set first and then switched on, so filtering starts with the wanted
    // expression in place. PrintRows afterwards lists and counts the rows through the same calls
    // as for a dump.
    dataSet.SetFilter(args[1]);
    dataSet.SetFiltered(true);
    PrintRows(dataSet);
    return 0;
}

int DupCheck(const QStringList& args)
{
    if (args.size() < 2 || args.size() > 3)
        throw UsageError();
    QStringList fields;
    QList<int> kinds;
    // Fills two parallel lists, one kind for each field. "XM;CSRQ:1" gives fields XM, CSRQ and
    // kinds ckValue, 1. Empty items between semicolons are skipped, while "XM:" fails because an
    // empty kind is not a number.
    for (const QString& item : args[1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        bool ok = true;
        fields << parts[0];
        kinds << (parts.size() > 1 ? parts[1].toInt(&ok) : int(ckValue));
        if (!ok || parts.size() > 2)
            throw UsageError();
    }
    // An argument such as ";" leaves no items at all. Stopping here also keeps the last index
    // passed to Check from becoming -1.
    if (fields.isEmpty())
        throw UsageError();
    TClientDataSet dataSet;
    LoadPacket(dataSet, args[0]);
    TCheckMultiRecord check;
    // The last argument is the index of the last key field, not the count: two fields give 1. A
    // missing caption becomes an empty string through value(2).
    check.Check(dataSet, fields, args.value(2), kinds, int(fields.size()) - 1);
    // Reached only when Check returns normally; an exception from it skips this line and ends in
    // main with exit code 1.
    Out(QStringLiteral("no duplicates in %1 rows").arg(dataSet.RecordCount()));
    return 0;
}

// Passes the arguments after the command word to its handler and returns the handler's result as
// the exit code. Command words are compared with case, so "Filter" is a usage error.
int Run(const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError();
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("pinyin"))
        return Pinyin(rest);
    if (command == QLatin1String("idcard"))
        return IdCard(rest);
    if (command == QLatin1String("schoolyear"))
        return SchoolYear(rest);
    if (command == QLatin1String("packet"))
        return Packet(rest);
    if (command == QLatin1String("filter"))
        return Filter(rest);
    if (command == QLatin1String("dupcheck"))
        return DupCheck(rest);
    throw UsageError();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        // The program name is dropped, so Run sees the command at index 0.
        return Run(app.arguments().mid(1));
    } catch (const UsageError&) {
        std::fputs(UsageText, stderr);
        return 2;
    } catch (const AppError& error) {
        Err(error.message());
        return 1;
    } catch (const std::exception& error) {
        Err(QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
