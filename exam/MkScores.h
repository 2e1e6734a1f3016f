#pragma once
// The score texts of the exempt schools' pages: empty (not entered), "-1" (缺考), "-2" (空号) or
// a number of digits and "."; the final-score check of the proofreading and the import; the
// canonical form of a total. The server holds every stored row to the same rules.
#include "protocol/ExamExempt.h"

#include <QString>

inline constexpr const char* kMkWrongScore = protocol::mkscores::kWrongScore;

// The entry's check of one text: empty passes; "-" only as "-1" or "-2"; else digits with at most
// one ".".
bool MkScoreTextValid(const QString& AText);
// The value of a text that is a number, else 0.
double MkScoreValue(const QString& AText);
bool MkIsMark(const QString& AText); // "-1" or "-2"
// A number's shortest decimal text (085 and 85.0 give 85); "-1", "-2" and "" as they are.
QString MkCanonical(const QString& AText);
QString MkNumberText(double AValue);
// CheckFinalScore: the text check above, then at most 100 ("分数不能大于最大分，请重新输入").
void CheckFinalScore(const QString& AText);
