#pragma once
// The open dialog of a picture file: the client's file dialog with the picture under the cursor
// shown beside its list.
#include <QImage>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace UiSeams {

using TPictureReader = std::function<QImage(const QString& fileName)>;

// A picture file to open, previewed as read reads it; empty when the user cancelled. It goes
// through the file-dialog hook as every file dialog does.
QString GetOpenPictureFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                               TPictureReader read);
// The reader of the picture dialog being asked; empty outside one (a file-dialog hook previews with it).
const TPictureReader& PictureDialogReader();
// Puts a picture preview ("lblPreview") beside a file dialog's list: the file under the cursor,
// read by read and scaled to fit; a folder, or a file read cannot read, clears it.
void AddPicturePreview(QFileDialog& dialog, TPictureReader read);

} // namespace UiSeams
