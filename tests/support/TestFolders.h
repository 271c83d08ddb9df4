#pragma once

#include "FakeQuoteService.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// A daily security in `dir` (folder made when missing) holding `rows`. With `createdFirst`
// (yyyymmdd) it is left as the create windows leave a new one: empty, with that first date.
void AddSecurity(const QString& dir, const QString& symbol, const QList<FakeQuoteService::DailyRow>& rows,
                 qint32 createdFirst = 0);

// Every file of a folder by name, with its bytes: two folders compare equal byte for byte.
QMap<QString, QByteArray> FolderBytes(const QString& dir);
// Copies the files of one folder into another (made when missing).
void CopyFolder(const QString& from, const QString& to);
