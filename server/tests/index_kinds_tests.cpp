// The index tree's level kinds come from the areas' modules: every kind a page asks for is served
// at its level, by exactly one module.
#include "server/procedures/Procedures.h"
#include "server/procedures/shell/IndexKinds.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace index_kinds_tests {

using namespace server;
using namespace server::procs;

namespace {

using LevelKind = std::pair<int, int>;

QString Shown(const LevelKind& k)
{
    return QStringLiteral("level %1 kind %2").arg(k.first).arg(k.second);
}

// A list of level kinds is numbered by level (1xx the root, 2xx level 1, ...); 0 or a negative
// kind leaves a level alone. Anything else in braces is not such a list.
bool IsLevelList(const QList<int>& kinds)
{
    int named = 0;
    for (int level = 0; level < kinds.size(); ++level) {
        const int k = kinds[level];
        if (k <= 0)
            continue;
        if (k / 100 != level + 1)
            return false;
        ++named;
    }
    return kinds.value(0) > 0 && named >= 2;
}

// The kinds the client's pages ask for where their source names them: a list of level kinds
// (`.IndexLevels = {101, 201, 301, 401, 0}`) or a level set alone (`IndexLevels.NaviLevel3 = 310;`),
// with the file that asks.
QMap<LevelKind, QString> KindsThePagesAskFor()
{
    const QString root = qEnvironmentVariable("TEQA_SOURCE_DIR");
    const QRegularExpression list(QStringLiteral(R"(\{\s*(-?\d+(?:\s*,\s*-?\d+){1,4})\s*\})"));
    const QRegularExpression single(QStringLiteral(R"(NaviLevel([1-5])\s*=\s*(\d+)\s*;)"));
    QMap<LevelKind, QString> asked;
    for (const char* folder : {"core", "shell", "exchange", "organisation", "kindergarten", "roll", "statuschange", "courses",
                               "termrecords", "graduation", "evaluation", "exam", "admin", "query", "statistics"}) {
        QDirIterator files(root + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QLatin1String("/tests/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            const QString shown = path.mid(root.size() + 1);
            for (const QRegularExpressionMatch& m : list.globalMatch(text)) {
                QList<int> kinds;
                for (const QString& k : m.captured(1).split(u','))
                    kinds.append(k.trimmed().toInt());
                if (!IsLevelList(kinds))
                    continue;
                for (int level = 0; level < kinds.size(); ++level) {
                    if (kinds[level] > 0)
                        asked.insert({level, kinds[level]}, shown);
                }
            }
            for (const QRegularExpressionMatch& m : single.globalMatch(text)) {
                if (m.captured(2).toInt() > 0)
                    asked.insert({m.captured(1).toInt() - 1, m.captured(2).toInt()}, shown);
            }
        }
    }
    return asked;
}

TEST(IndexKinds, EveryKindAPageAsksForIsServedAtItsLevel)
{
    const IndexKinds& kinds = AreaIndexKinds();
    for (const rights::FunctionNode& f : rights::FunctionCatalogue()) {
        for (int level = 0; level < 5; ++level) {
            if (f.Levels[level] > 0) {
                EXPECT_TRUE(kinds.Find(level, f.Levels[level])) << "function " << f.Id << ": " << qPrintable(Shown({level, f.Levels[level]}));
            }
        }
    }
    const QMap<LevelKind, QString> asked = KindsThePagesAskFor();
    // The scan reads the pages at all: the student register's tree is among what it finds.
    ASSERT_TRUE(asked.contains({3, 401})) << "no page source found under TEQA_SOURCE_DIR";
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        EXPECT_TRUE(kinds.Find(it.key().first, it.key().second)) << qPrintable(it.value() + QStringLiteral(": ") + Shown(it.key()));
}

TEST(IndexKinds, EachKindComesFromExactlyOneModule)
{
    QMap<LevelKind, QStringList> owners;
    for (const AreaModule& m : AreaModules()) {
        if (!m.AddIndexKinds)
            continue;
        IndexKinds own;
        m.AddIndexKinds(own);
        for (const LevelKind& k : own.Kinds())
            owners[k].append(QString::fromUtf8(m.Name));
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << qPrintable(Shown(it.key()) + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));

    // The same kind at another level is another kind; at the same level it is refused.
    IndexKinds kinds;
    const IndexLoader none = [](const IndexRequest&) { return QByteArray(); };
    kinds.Add(2, 301, none);
    EXPECT_NO_THROW(kinds.Add(3, 301, none));
    EXPECT_THROW(kinds.Add(2, 301, none, IndexCallers::AlsoOtherCounty), AppError);
    EXPECT_FALSE(kinds.ServesOtherCounty(301));
}

} // namespace
} // namespace index_kinds_tests
