// Student photos on the server: who may change a student's photo, what a stored photo must be,
// and its deletion (op 22).
#include "server/procedures/roll/Roll.h"

#include "protocol/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "platform/image/JpegStream.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs::roll {

namespace {

const QString kNoPhotoRight = QStringLiteral("您没有修改该学生照片的权限");

// The bytes first (a padded photo is refused before anything reads it), then the header's size,
// then the whole picture, so that a photo cut short is not stored.
void RequirePicture(const QVariant& value)
{
    // Refusals run from cheapest to dearest: a byte count, then the JPEG header, then a full
    // decode, so an oversized file costs no image work.
    const QByteArray bytes = value.toByteArray();
    // The message rounds the actual size up to whole KB, so a file just past the limit never shows
    // the limit itself: 102401 bytes give (102401 + 1023) / 1024 = 101KB, not 100KB.
    if (bytes.size() > kMaxPhotoBytes)
        throw AppError(QStringLiteral("照片文件过大(%1KB)，照片文件最大为%2KB").arg((bytes.size() + 1023) / 1024).arg(kMaxPhotoBytes / 1024));
    const QSize size = JpegStreamSize(bytes);
    if (!size.isValid())
        throw AppError(QStringLiteral("照片必须是JPG格式的图片"));
    if (size.width() > kMaxPhotoWidth || size.height() > kMaxPhotoHeight)
        throw AppError(QStringLiteral("照片尺寸过大(宽%1,高%2)，照片最大尺寸是宽%3,高%4")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(kMaxPhotoWidth)
                           .arg(kMaxPhotoHeight));
    // A truncated file can still have a readable header with a valid size, so only decoding the
    // whole stream finds the damage.
    if (!JpegStreamDecodes(bytes))
        throw AppError(QStringLiteral("照片已损坏或不完整，请重新拍摄或选择照片"));
}

AnswerColumn Text(const QString& expr, const QString& name, int size)
{
    return {expr, name, ColumnType::Text, size};
}

// Op 22: deletes the student's photo, with the same right as changing it.
ProcResult DeletePhoto(const ProcCall& call)
{
    // Trimmed here because this same text is the key for the right, the deletion and the log
    // entry.
    const QString xh = call.Text("student").trimmed();
    const StudentPlace place = RequireStudent(call);
    if (!PhotoAllows(call.Db, call.Session, place.Xxdm, place.Njm, xh))
        throw AppError(kNoPhotoRight);
    RequireNotGraduated(call.Db, xh);
    // The log entry depends on the deleted count: a student without a photo gets the same answer
    // and leaves no trace in the log.
    if (call.Db.ExecCount(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh}) > 0)
        WriteChangeLog(call.Db, call.Session, QLatin1String(kPhotos), xh, QStringLiteral("D"), {{QStringLiteral("XH"), xh, QVariant()}});
    // The condition 1 = 0 matches no row, so the answer is an empty packet that still carries its
    // XH column.
    return ProcResult::FromPacket(
        SelectPacket(call.Db, {Text(QStringLiteral("z.XH"), QStringLiteral("XH"), 21)}, QStringLiteral("FROM XS_JBXX_ZP z WHERE 1 = 0"), {}));
}

} // namespace

// Either of two rights is enough: the grade's add right, or the student's own row in
// XS_JBXX_CONFIG_ZP. A refusal therefore needs both to say no.
bool PhotoAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& xh)
{
    if (GradeAllows(db, s, xxdm, njm, GradeAction::Add))
        return true;
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT SCHOOL_ADM, SCHOOL_USER FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {xh});
    // A student without a row of his own is open to change; the table only matters where a row
    // exists.
    return rows.isEmpty() || RowAllows(s, rows[0].value(0), rows[0].value(1));
}

void CheckPhotoRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // A deletion is judged by the photo it removes, other changes by the photo they would leave.
    const RowValues& values = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const QString xh = TextOf(values.value(QStringLiteral("XH")));
    // The right below is asked for one student only. If XH could change, a photo could be moved
    // away from a student whose right was never checked.
    if (row.Kind == ukModify && TextOf(row.OldValues.value(QStringLiteral("XH"))) != xh)
        throw AppError(QStringLiteral("照片所属的学生不能修改"));
    // School and grade come from the stored student record, not from the change row, so the sender
    // cannot choose which grade's right applies.
    const QList<QVariantList> student = db.Rows(QStringLiteral("SELECT XXDM, NJM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (student.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    if (!PhotoAllows(db, s, TextOf(student[0][0]), TextOf(student[0][1]), xh))
        throw AppError(kNoPhotoRight);
}

void CheckPhotoContent(Store&, const SessionContext&, const ChangeRow& row)
{
    RequirePicture(row.NewValues.value(QStringLiteral("ZP")));
}

ProcedureDef& AddPhotoOps(ProcedureDef& procedure)
{
    return procedure.OpenWrites(protocol::open_xs_jbxx::RemovePhoto, DeletePhoto);
}

} // namespace server::procs::roll
