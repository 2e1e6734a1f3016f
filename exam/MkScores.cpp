/*
 * Score texts are checked and converted by the protocol's own functions, to which this adds the
 * canonical form of a total and the upper limit of 100.
 */
#include "exam/MkScores.h"

#include "platform/dataset/AppError.h"
#include "protocol/ExamExempt.h"

bool MkIsMark(const QString& AText) { return protocol::mkscores::IsMark(AText); }

bool MkScoreTextValid(const QString& AText) { return protocol::mkscores::IsScoreText(AText); }

double MkScoreValue(const QString& AText) { return protocol::mkscores::Value(AText); }

QString MkNumberText(double AValue) { return protocol::mkscores::NumberText(AValue); }

QString MkCanonical(const QString& AText)
{
    if (AText.isEmpty() || MkIsMark(AText))
        return AText;
    return MkNumberText(MkScoreValue(AText));
}

void CheckFinalScore(const QString& AText)
{
    if (!MkScoreTextValid(AText))
        throw AppError(QString::fromUtf8(kMkWrongScore));
    // Marks skip the limit; 100 passes and 100.5 is refused.
    if (!MkIsMark(AText) && MkScoreValue(AText) > 100)
        throw AppError(QStringLiteral("分数不能大于最大分，请重新输入"));
}
