// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowGeometry.h"

#include "common/SettingsStore.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

const QString Section = QStringLiteral("Geometry");

// Each window's key in the settings. The keys are the names the first release stored, so a
// window keeps the place users gave it whatever the class is called today.
struct StoredName
{
    QStringView window;
    QStringView key;
};
constexpr StoredName StoredNames[] = {
    {u"ConverterDialog", u"frmConvert"},
    {u"DownloadResultsDialog", u"frmComplete"},
    {u"DownloaderDialog", u"frmDownload"},
    {u"DownloadProgressDialog", u"frmDownloadProgress"},
    {u"AddSecurityDialog", u"frmAddNew"},
    {u"SymbolLookupDialog", u"frmLookup"},
    {u"MarketPlaceDialog", u"frmPlace"},
    {u"AdjustSecurityDialog", u"frmAdjust"},
    {u"CreateMultipleDialog", u"frmCreateMultiple"},
    {u"DeleteDataDialog", u"frmData"},
    {u"SecurityFinderDialog", u"frmFinder"},
    {u"NewSecurityDialog", u"frmNew"},
    {u"AboutDialog", u"Form3"},
    {u"MainWindow", u"frmMain"},
    {u"FolderSetupDialog", u"frmSetUpFolders"},
    {u"SettingsDialog", u"frmSettings"},
    {u"StarterFolderDialog", u"frmStarterFolder"},
    {u"TipDialog", u"frmTip"},
    {u"ChangeRecordDialog", u"frmChange"},
    {u"ChartWindow", u"frmChart"},
    {u"OpenSecurityDialog", u"frmOpen"},
    {u"DatasheetWindow", u"frmView"},
};

QString keyOf(const QWidget* window)
{
    const QString name = window->objectName();
    for (const StoredName& n : StoredNames)
        if (n.window == name)
            return n.key.toString();
    return {};
}

} // namespace

WindowGeometry::WindowGeometry()
{
    qApp->installEventFilter(this);
    // "Exit" ends the program without hiding its windows.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometry::saveAll);
}

WindowGeometry::~WindowGeometry()
{
    qApp->removeEventFilter(this);
}

bool WindowGeometry::remembered(const QWidget* window)
{
    if (!window || !window->isWindow() || window->windowFlags() & Qt::FramelessWindowHint)
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !keyOf(window).isEmpty();
}

void WindowGeometry::save(QWidget* window)
{
    SettingsStore::save(QString::fromLatin1(Config::App), Section, keyOf(window),
                        QString::fromLatin1(window->saveGeometry().toBase64()));
}

bool WindowGeometry::restore(QWidget* window)
{
    const QString stored =
        SettingsStore::get(QString::fromLatin1(Config::App), Section, keyOf(window));
    if (stored.isEmpty())
        return false;
    const QByteArray geometry = QByteArray::fromBase64(stored.toLatin1());
    return window->restoreGeometry(geometry);
}

void WindowGeometry::saveAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && remembered(w))
            save(w);
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        !event->spontaneous()) {
        auto* w = static_cast<QWidget*>(watched);
        if (remembered(w)) {
            if (type == QEvent::Show)
                restore(w);
            else
                save(w);
        }
    }
    return QObject::eventFilter(watched, event);
}
