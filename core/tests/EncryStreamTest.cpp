/*
 * Checks the stream that keeps cache files with each byte shifted, both through the one-call
 * SaveToFile and LoadFromFile and through an open stream. What is written to a stream replaces the
 * file at its path only after Commit. Each test works in its own temporary directory.
 */
#include "platform/dataset/AppError.h"
#include "core/EncryStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace encry_stream_tests {

namespace {

// Reads past the stream class, so the stored bytes themselves can be compared.
QByteArray RawBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(EncryStream, StoresEachByteMinusFive)
{
    QTemporaryDir dir;
    // The Data folder does not exist yet in the new directory, so saving has to create it.
    const QString path = dir.filePath(QStringLiteral("Data/MB_XB.cde"));
    // The length is given because the first byte is zero. The shift wraps: 0x00 is stored as 0xFB,
    // 0x05 as 0x00.
    const QByteArray plain("\x00\x05\xFF", 3);
    TEncryStream::SaveToFile(path, plain);
    EXPECT_EQ(RawBytes(path), QByteArray("\xFB\x00\xFA", 3));
    EXPECT_EQ(TEncryStream::LoadFromFile(path), plain);

    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    TEncryStream::SaveToFile(path, all);
    EXPECT_EQ(TEncryStream::LoadFromFile(path), all);
}

TEST(EncryStream, WriteLeavesCallerBufferAndReadsInPieces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sysmb.cde"));
    const QByteArray plain("cache packet");
    {
        // The block ends the writing stream before the file is opened for reading.
        TEncryStream stream(path, TEncryStream::emCreate);
        EXPECT_EQ(stream.write(plain.constData(), 5), 5);
        EXPECT_EQ(stream.write(plain.constData() + 5, plain.size() - 5), plain.size() - 5);
        stream.Commit();
    }
    EXPECT_EQ(plain, QByteArray("cache packet"));
    TEncryStream stream(path, TEncryStream::emRead);
    EXPECT_EQ(stream.size(), plain.size());
    EXPECT_EQ(stream.read(4), QByteArray("cach"));
    // Offset 6 is just behind "cache ", so decoding must also work from the middle of the file.
    EXPECT_TRUE(stream.seek(6));
    EXPECT_EQ(stream.readAll(), QByteArray("packet"));
}

TEST(EncryStream, UnfinishedWriteKeepsOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sysfile.cde"));
    TEncryStream::SaveToFile(path, QByteArray("old"));
    {
        TEncryStream stream(path, TEncryStream::emCreate);
        stream.write(QByteArray("new and longer"));
        // destroyed without Commit, as when the packet could not be built
    }
    EXPECT_EQ(TEncryStream::LoadFromFile(path), QByteArray("old"));
}

TEST(EncryStream, MissingFileRaises)
{
    QTemporaryDir dir;
    EXPECT_THROW(TEncryStream::LoadFromFile(dir.filePath(QStringLiteral("none.cde"))), AppError);
}

} // namespace encry_stream_tests
