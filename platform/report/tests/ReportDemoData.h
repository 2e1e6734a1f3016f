#pragma once
// Demo print data shaped like the answers of the print procedures, for the tests, the demo command
// and the benchmarks: a class roster, student records with photos, record cards (25 slots) and
// diplomas. Fixed seeds: the same call gives the same data.
#include "platform/dataset/ClientDataSet.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

using TDataSetList = std::vector<std::unique_ptr<TClientDataSet>>;

// Students of one school, several classes; photos (JPEG, 240 x 320) when asked.
std::unique_ptr<TClientDataSet> DemoStudents(int count, bool photos);
// The record card's 25 slots for count primary-school students: slot 0 the students (with
// photos), slots 4(n-1)+1 .. 4(n-1)+4 grade n's term records (上, 下) and term scores (上, 下).
TDataSetList DemoRecordCards(int count, bool photos);
// Graduates with their certificate data and photos.
std::unique_ptr<TClientDataSet> DemoDiplomas(int count);
// A photo of a student, JPEG.
QByteArray DemoPhoto(int index);

// The path of a template under resources/report/fr3 of the source tree.
QString DemoTemplatePath(const QString& fileName);
