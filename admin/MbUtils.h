#pragma once
// What the code-table editors share: the pinyin key of a text, the duplicate check of a text
// column before a save, the system-row mark and the refresh of the local cache after a save.
#include <QString>

class TClientDataSet;

namespace MbUtils {

// "0" in CANM: a code the system relies on, which no editor changes or deletes.
bool IsSystemRow(const TClientDataSet& ADataSet);
// The search key of a text: the upper-cased initials of its first ABytes GB2312 bytes, at most six.
QString PinyinKey(const QString& AText, int ABytes);
// The first repeated value of AField raises "存在相同的<ACaption>(<value>)!".
void CheckDuplicates(TClientDataSet& ADataSet, const QString& AField, const QString& ACaption);
// The running client's other pages see the table as saved.
void RefreshCodeTable(const QString& ACode);

} // namespace MbUtils
