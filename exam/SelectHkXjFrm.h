#pragma once
// SelectHkXj: the candidates of the records that may join this year's transfers out (list mode 2)
// or in (mode 3), ticked in the shared multi-select dialog "学籍库中的考生". On OK the ticked
// numbers go to the server, which adds them to the list's table; nothing ticked sends nothing.
#include <QString>

class TClientDataSet;

// APick: refilled with the offered candidates and an integer "SELECT" first; AGrade: the grade
// whose candidates are offered. Returns the dialog's result.
int SelectHkXj(const QString& AExamSchoolCode, const QString& AEntryYear, const QString& ASchoolCode, int AListMode,
               TClientDataSet& APick, const QString& ATableName, const QString& AGrade);
