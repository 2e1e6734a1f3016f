#pragma once
// What a course grade's score may hold, checked alike by the grade pages before they send and by
// the server before it stores: a plain number from 0 to the exam's full marks, or a level of the
// course's scoring type (code table JFDJ). A type without levels takes numbers only.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace protocol {

// The full marks of a course in an exam type: a hundred, but the senior- and college-entrance
// exams ("21", "22") score a course out of up to 150.
inline int FullMarks(const QString& examType)
{
    return examType == QLatin1String("21") || examType == QLatin1String("22") ? 150 : 100;
}

// Digits with an optional decimal part, at most fullMarks: no sign, exponent, unit or "NaN"
// ("95", "87.5"; not "-5", "1e2", "95分").
inline bool IsPlainScore(const QString& score, int fullMarks = 100)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,3}(\\.\\d{1,2})?$"));
    return form.match(score).hasMatch() && score.toDouble() <= fullMarks;
}

// Empty when score may be stored for a scoring type of these levels (an empty score is no score);
// else the refusal, naming the field as the user knows it ("考试成绩").
inline QString ScoreRefusal(const QString& field, const QString& score, const QStringList& levels, int fullMarks = 100)
{
    if (score.isEmpty() || IsPlainScore(score, fullMarks) || levels.contains(score))
        return QString();
    const QString number = QStringLiteral("%1\"%2\"须是0到%3的数").arg(field, score).arg(fullMarks);
    return levels.isEmpty() ? number : number + QStringLiteral("或") + levels.join(QStringLiteral("、"));
}

} // namespace protocol
