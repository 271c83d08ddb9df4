// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

// A file written whole or not at all. The text goes to a temporary file beside the target,
// which is flushed and takes the target's name only in commit(); until then the target keeps
// what it held. Whatever fails (opening, writing, flushing, renaming) leaves no temporary
// behind, and errorString() names the file and the reason. Not written to disk with fsync: an
// export of thousands of files would wait for the disk at each one.
class SafeSave
{
public:
    // `temporaryPath` must be in the target's folder (a rename does not cross file systems); by
    // default a hidden name made from the target's, this process and a serial.
    explicit SafeSave(const QString& path, const QString& temporaryPath = {});
    ~SafeSave(); // removes the temporary unless committed
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Creates the temporary; false when it cannot be.
    bool open();
    // Creates the temporary without a name where the file system allows it (Linux), else as
    // open() does. Such a text cannot be seen, nor be left behind by a kill, until commit()
    // gives it the target's name with one link; a target already there is replaced through a
    // passing name, as open()'s temporary replaces it.
    bool openUnnamed();
    // What is written to the temporary, for writers that take a device (QImageWriter).
    QIODevice* device() { return &m_file; }
    bool write(const QByteArray& bytes);
    // Flushes and closes the temporary: its text is complete, waiting for commit(). A worker
    // thread may finish a file that another thread commits later.
    bool finish();
    // Finishes when not yet done, then gives the temporary the target's name (replacing a file
    // of that name, keeping its permissions).
    bool commit();
    // Drops what was written: the temporary goes, the target stays as it was.
    void cancel();

    // "<target>: <reason>"; empty while nothing failed.
    QString errorString() const
    {
        return m_error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(m_path, m_error);
    }
    // The reason alone, for messages that name the file their own way.
    QString reason() const { return m_error; }
    QString path() const { return m_path; }

    // Writes `bytes` as the whole of `path`; "" on success, else errorString().
    static QString writeFile(const QString& path, const QByteArray& bytes);

private:
    bool fail(const QString& reason);
    bool commitUnnamed();

    QString m_path;
    QString m_temporary; // the named temporary, or the passing name of an unnamed one
    QFile m_file;
    QString m_error;
    bool m_created = false;  // the temporary exists, made by open()
    bool m_finished = false; // its text is complete and closed
    bool m_committed = false;
    bool m_unnamed = false; // the temporary has no name until commit()
};
