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

// A course grade's score is free text, a number of any size or a grade level's name, as the
// teacher writes it: only what its column holds is refused (more than kScoreSize characters, a
// line break). Empty when it may be stored; else the refusal naming the field ("考试成绩").
inline constexpr int kScoreSize = 10;
inline QString ScoreRefusal(const QString& field, const QString& score)
{
    return FieldTextFault(field, score, kScoreSize, true);
}

} // namespace protocol
