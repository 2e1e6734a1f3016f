// A window class lives in the unit named after it: TXxxForm in XxxFrm.h, the role words of the
// name shortened or not (Man/M, Select/S, Base/B, List/L, Dialog/Dlg/D, Config/Cfg, Print/Prt,
// Status/Sta, Code/C), letter case aside. Several classes share a unit only where it is listed.
#include "app/Areas.h"
#include "shell/PageRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <algorithm>

// Its own namespace: the test files of a binary are compiled together.
namespace page_naming_tests {

namespace {

// Units holding several window classes, each a family sharing one base or one set of rules.
const QSet<QString> kMultiClassUnits{
    QStringLiteral("admin/ConfigSFrm.h"),        QStringLiteral("admin/UserSFrm.h"),
    QStringLiteral("courses/CjShFrm.h"),         QStringLiteral("courses/XsZhsjMFrm.h"),
    QStringLiteral("courses/XsZhsjRdMFrm.h"),    QStringLiteral("courses/XsZhsjSFrm.h"),
    QStringLiteral("evaluation/PjLdjnFrms.h"),   QStringLiteral("evaluation/PjQueryFrms.h"),
    QStringLiteral("evaluation/PjSmysFrms.h"),   QStringLiteral("evaluation/PjTjsjFrms.h"),
    QStringLiteral("evaluation/PjTncsFrms.h"),   QStringLiteral("evaluation/PjYdjkFrms.h"),
    QStringLiteral("exam/HKBKDYMFrm.h"),         QStringLiteral("exam/HKBKSFrm.h"),
    QStringLiteral("exam/HKBMSelectFrm.h"),      QStringLiteral("exam/HKSBMFrm.h"),
    QStringLiteral("exam/MkDfBaseMFrm.h"),       QStringLiteral("graduation/ZsShBysMFrm.h"),
    QStringLiteral("query/Query3Frm.h"),         QStringLiteral("termrecords/XsTZBzFrm.h"),
};
// Dialog units whose class kept another name than the unit's (none is a registered page).
const QSet<QString> kNamedOtherwise{
    QStringLiteral("core/widgets/CcHntFrm.h"),       // THintForm
    QStringLiteral("exchange/PrtYdFrm.h"),           // TPrintYdConfigForm
    QStringLiteral("admin/PrtXsmcFrm.h"),            // TPrintXsmcConfigForm
    QStringLiteral("graduation/ByExceptionFrm.h"),   // TBySpecForm
};

// Whether the unit's name (the header's name without "Frm.h") is the class's name without "T" and
// "Form", its role words shortened or not.
bool NamedAfter(const QString& className, const QString& unit)
{
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("Dialog"), QStringLiteral("(?:Dialog|Dlg|D)")}, {QStringLiteral("Dlg"), QStringLiteral("(?:Dlg|D)")},
        {QStringLiteral("Man"), QStringLiteral("(?:Man|M)")},           {QStringLiteral("Select"), QStringLiteral("(?:Select|S)")},
        {QStringLiteral("Base"), QStringLiteral("(?:Base|B)")},         {QStringLiteral("List"), QStringLiteral("(?:List|L)")},
        {QStringLiteral("Config"), QStringLiteral("(?:Config|Cfg)")},   {QStringLiteral("Print"), QStringLiteral("(?:Print|Prt)")},
        {QStringLiteral("Status"), QStringLiteral("(?:Status|Sta)")},   {QStringLiteral("Code"), QStringLiteral("(?:Code|C)")},
    };
    if (!className.startsWith(u'T') || !className.endsWith(QLatin1String("Form")))
        return false;
    const QString middle = className.mid(1, className.size() - 5);
    QString pattern;
    for (qsizetype i = 0; i < middle.size();) {
        bool shortened = false;
        for (const auto& [word, forms] : words) {
            if (QStringView(middle).mid(i).startsWith(word)) {
                pattern += forms;
                i += word.size();
                shortened = true;
                break;
            }
        }
        if (!shortened)
            pattern += QRegularExpression::escape(QString(middle[i++]));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption)
        .match(unit)
        .hasMatch();
}

TEST(PageNaming, TheRuleReadsShortenedRoleWords)
{
    struct Case {
        const char* ClassName;
        const char* Unit;
        bool Named;
    };
    const Case cases[] = {
        {"TXSJLManForm", "XSJLMan", true},       {"TXsJbxxManForm", "XsJbxxM", true},
        {"TYdXqnBaseManForm", "YdXqnBM", true},  {"TSysStatusListForm", "SysStaL", true},
        {"TYdZrDialog2Form", "YdZrDlg2", true},  {"TXxBjManForm", "XxBJM", true},
        {"TUserGropuEditForm", "UserGroupEdit", false}, {"TXsJbxxManForm", "XsJbxx", false},
        {"TXsJbxxManForm", "XsJbxxMM", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamedAfter(QString::fromLatin1(c.ClassName), QString::fromLatin1(c.Unit)), c.Named) << c.ClassName << " in " << c.Unit;
}

struct Units {
    QHash<QString, QStringList> ClassesOfHeader; // header (root-relative) -> its window classes
    QHash<QString, QString> HeaderOfClass;
};

Units ClientUnits()
{
    const QString root = qEnvironmentVariable("TEQA_SOURCE_DIR");
    const QRegularExpression declared(QStringLiteral(R"(^\s*class\s+(T\w+Form)\b(?!\s*;))"), QRegularExpression::MultilineOption);
    Units units;
    for (const char* folder : {"core", "shell", "exchange", "organisation", "kindergarten", "roll", "statuschange", "courses",
                               "termrecords", "graduation", "evaluation", "exam", "admin", "query", "statistics", "app"}) {
        QDirIterator files(root + u'/' + QLatin1String(folder), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString header = path.mid(root.size() + 1);
            if (header.contains(QLatin1String("/tests/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QRegularExpressionMatch& m : declared.globalMatch(QString::fromUtf8(f.readAll()))) {
                units.ClassesOfHeader[header].append(m.captured(1));
                units.HeaderOfClass.insert(m.captured(1), header);
            }
        }
    }
    return units;
}

bool FollowsTheRule(const QString& header, const QStringList& classes)
{
    const QString name = QFileInfo(header).fileName();
    if (!name.endsWith(QLatin1String("Frm.h")))
        return false;
    const QString unit = name.chopped(5);
    return std::any_of(classes.cbegin(), classes.cend(), [&](const QString& c) { return NamedAfter(c, unit); });
}

TEST(PageNaming, EachWindowUnitIsNamedAfterItsClass)
{
    const Units units = ClientUnits();
    ASSERT_TRUE(units.HeaderOfClass.contains(QStringLiteral("TXSJLManForm"))) << "no client header found under TEQA_SOURCE_DIR";
    for (auto it = units.ClassesOfHeader.cbegin(); it != units.ClassesOfHeader.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("Frm.h")) || kMultiClassUnits.contains(it.key()) || kNamedOtherwise.contains(it.key()))
            continue;
        EXPECT_TRUE(FollowsTheRule(it.key(), it.value())) << qPrintable(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));
    }
}

TEST(PageNaming, EveryRegisteredPageIsInAUnitNamedAfterItOrAListedOne)
{
    const Units units = ClientUnits();
    PageRegistry registry;
    registerAreaPages(registry);
    for (const QString& page : registry.registeredNames()) {
        // A selector shown from a description has no class of its own.
        const QString header = units.HeaderOfClass.value(page);
        if (header.isEmpty())
            continue;
        EXPECT_TRUE(kMultiClassUnits.contains(header) || FollowsTheRule(header, {page})) << qPrintable(page + QStringLiteral(" in ") + header);
    }
}

} // namespace
} // namespace page_naming_tests
