#pragma once
// What a grade's score may hold, checked alike by the grade pages before they send and by the
// server before it stores.
#include "protocol/TextRules.h"

#include <QRegularExpression>
#include <QString>

namespace protocol {

// A module score of the compulsory and elective I credit types: a whole number from 0 to 100
// ("95", "085"; not "87.5", "-5", "1e2", "95分").
inline bool IsModuleScore(const QString& score)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,3}$"));
    return form.match(score).hasMatch() && score.toInt() <= 100;
}

// The credit types whose module score is such a number: compulsory, elective IA and elective IB.
inline bool IsScoredCreditType(const QString& xflxm)
{
    return xflxm == QLatin1String("1") || xflxm == QLatin1String("2") || xflxm == QLatin1String("3");
}

// Whether a module score may be stored under the credit type that judges it: the grade entry and
// its import judge by the module's own type, the make-up page by the type the pupil's row holds.
// An empty score is always allowed.
inline bool ModuleScoreAllowed(const QString& xflxm, const QString& score)
{
    return score.isEmpty() || !IsScoredCreditType(xflxm) || IsModuleScore(score);
}

// A course grade's score is free text, a number of any size or a grade level's name, as the
// teacher writes it: only what its column holds is refused (more than kScoreSize characters, a
// line break). Empty when it may be stored; else the refusal naming the field ("考试成绩").
inline constexpr int kScoreSize = 10;
inline QString ScoreRefusal(const QString& field, const QString& score)
{
    return FieldTextFault(field, score, kScoreSize, true);
}

} // namespace protocol
