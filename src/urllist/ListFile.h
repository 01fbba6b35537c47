#pragma once

#include "PackedList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The list file: plain text, one main-list entry per line, every line ended by CR LF.
//
// Reading takes CR LF, LF and a lone CR as line ends, removes the spaces at both ends of each
// line, and gives no empty entry after a final line end. The bytes are UTF-8; a file that is not
// valid UTF-8 comes from an older program and is read as Windows-1252.
//
// Saving never puts the list file at risk: the whole list goes to the temporary file beside it
// (the list file's name with ".bk_" in place of ".txt"), is flushed to the disk, and only then
// replaces the list file in one rename. Until that rename the list file keeps its old content.
class ListFile
{
public:
    // The steps of a save, in their order; a failed save names the one that failed.
    enum class Step { None, Open, Write, Flush, Rename };

    struct [[nodiscard]] ReadResult {
        bool ok = false;
        QStringList entries;
        QString error; // names the file and the reason when !ok
    };

    struct [[nodiscard]] PackedReadResult {
        bool ok = false;
        PackedList entries;
        QString error; // names the file and the reason when !ok
    };

    struct [[nodiscard]] SaveResult {
        bool ok = false;
        Step failedStep = Step::None;
        QString error; // names the file and the reason when !ok
    };

    // Reads the whole file; nothing is returned but the complete list or an error.
    static ReadResult read(const QString &path);
    // The same, into a packed list: for long lists, which it reads several times faster.
    static PackedReadResult readPacked(const QString &path);

    // Replaces the file at `path` with `entries`. On failure the file at `path` is as it was and
    // the temporary file is gone.
    SaveResult save(const QString &path, const QStringList &entries) const;
    SaveResult save(const QString &path, const PackedList &entries) const;

    // Whether a list read from a file looks like a list of addresses rather than something else
    // with a ".txt" name (a picture, an archive, a UTF-16 text): it holds no NUL character, and no
    // more than FewUnreadableLines of its entries hold another character that no text line holds
    // (the control characters but tab, and the bytes that Windows-1252 leaves unassigned, which
    // reading keeps as C1 control characters). Linear in the list's size.
    static constexpr qsizetype FewUnreadableLines = 3;
    [[nodiscard]] static bool looksLikeText(const PackedList &list);

    // The temporary file of a save to `path`: ".bk_" in place of a final ".txt", else added.
    static QString temporaryPath(const QString &path);

    // The file format on its own, without any file. `parse` takes the bytes in pieces of
    // `pieceSize` as reading a file does (all at once when 0).
    static QStringList parse(QByteArrayView bytes, qsizetype pieceSize = 0);
    static QByteArray format(const QStringList &entries);

    // Makes the next saves fail at `step` as the disk would, for tests of the failure paths.
    // Step::None restores normal saving.
    void setInjectedFailure(Step step) { m_injectedFailure = step; }

private:
    // Writes the pieces that `nextPiece(QByteArrayView *)` gives until it returns false.
    template <typename NextPiece>
    SaveResult saveBytes(const QString &path, NextPiece nextPiece) const;

    Step m_injectedFailure = Step::None;
};
