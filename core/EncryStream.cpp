/*
 * Passes data between the caller and a file held in m_file, shifting bytes in readData and
 * writeData. Writing goes to a QSaveFile, whose temporary file takes the target's name in Commit;
 * reading uses a plain QFile. SaveToFile and LoadFromFile run the whole sequence for one block of
 * bytes.
 */
#include "core/EncryStream.h"

#include "platform/dataset/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Added or subtracted on unsigned bytes and cut back to 8 bits: 3 is stored as 254, and 254 + 5 =
// 259 reads back as 3.
constexpr unsigned char Shift = 5;

} // namespace

TEncryStream::TEncryStream(const QString& fileName, TOpenMode mode) : m_fileName(fileName)
{
    if (mode == emCreate) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        auto file = std::make_unique<QSaveFile>(fileName);
        if (!file->open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("无法创建文件：%1").arg(fileName));
        m_file = std::move(file);
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("无法打开文件：%1").arg(fileName));
        m_file = std::move(file);
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
}

TEncryStream::~TEncryStream() = default;

void TEncryStream::Commit()
{
    // The cast gives null for a stream opened with emRead, so Commit on one raises as well.
    auto* saveFile = dynamic_cast<QSaveFile*>(m_file.get());
    if (!saveFile || !saveFile->commit())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(m_fileName));
    close();
}

qint64 TEncryStream::size() const { return m_file->size(); }

bool TEncryStream::seek(qint64 pos) { return QIODevice::seek(pos) && m_file->seek(pos); }

qint64 TEncryStream::readData(char* data, qint64 maxSize)
{
    const qint64 count = m_file->read(data, maxSize);
    // A failed read gives -1; the loop then does nothing and -1 goes back to QIODevice.
    for (qint64 i = 0; i < count; ++i)
        data[i] = char(static_cast<unsigned char>(data[i]) + Shift);
    return count;
}

qint64 TEncryStream::writeData(const char* data, qint64 maxSize)
{
    // The caller's buffer stays as it is: the shifted bytes go through a block of our own.
    QByteArray block(data, maxSize);
    for (char& c : block)
        c = char(static_cast<unsigned char>(c) - Shift);
    return m_file->write(block);
}

void TEncryStream::SaveToFile(const QString& fileName, const QByteArray& data)
{
    TEncryStream stream(fileName, emCreate);
    if (stream.write(data) != data.size())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
    stream.Commit();
}

QByteArray TEncryStream::LoadFromFile(const QString& fileName)
{
    TEncryStream stream(fileName, emRead);
    QByteArray data = stream.readAll();
    // readAll cannot report an error itself, so a partial read shows only in the file's error
    // state.
    if (stream.m_file->error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件：%1").arg(fileName));
    return data;
}
