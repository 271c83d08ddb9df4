// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderBrowser.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStorageInfo>
#include <QTreeView>

FolderBrowser::FolderBrowser(QComboBox* drives, QTreeView* folders, QObject* parent)
    : QObject(parent), m_drives(drives), m_folders(folders), m_model(new QFileSystemModel(this))
{
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    m_folders->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_folders->hideColumn(c);
    m_folders->header()->hide();

    QStringList roots{QStringLiteral("/"), QDir::homePath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    m_drives->addItems(roots);

    connect(m_drives, &QComboBox::currentTextChanged, this,
            [this](const QString& root) { setFolder(root); });
    connect(m_folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid())
                    Q_EMIT folderChanged(m_model->filePath(index));
            });
}

QString FolderBrowser::folder() const
{
    const QModelIndex index = m_folders->currentIndex();
    return index.isValid() ? m_model->filePath(index) : QString();
}

void FolderBrowser::setFolder(const QString& path)
{
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return; // an unreadable or missing folder shows nothing
    m_folders->setCurrentIndex(index);
    m_folders->scrollTo(index);
    Q_EMIT folderChanged(m_model->filePath(index));
}
