// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QTreeView;

// A drive list and a folder tree, as the adjust and delete-data windows use them: on this
// platform the "drives" are the mounted file systems (the root first) and the home folder.
class FolderBrowser : public QObject
{
    Q_OBJECT
public:
    FolderBrowser(QComboBox* drives, QTreeView* folders, QObject* parent);

    QString folder() const;
    void setFolder(const QString& path);

Q_SIGNALS:
    void folderChanged(const QString& path);

private:
    QComboBox* m_drives;
    QTreeView* m_folders;
    QFileSystemModel* m_model;
};
