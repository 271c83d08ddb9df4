// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetModule.h"

#include "Command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace cli {

namespace {

constexpr auto ModuleName = "tarnwick-cli-net.so";

// dlerror() names the file first ("PATH: cannot open shared object file: ..."); the message
// names it already.
QString reason(const QString& path)
{
    const char* e = ::dlerror();
    QString text = e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown error");
    if (text.startsWith(path + QStringLiteral(": ")))
        text.remove(0, path.size() + 2);
    return text;
}

} // namespace

QStringList netModuleCandidates()
{
    const QString bin = QCoreApplication::applicationDirPath();
    return {QDir::cleanPath(bin + u'/' + QLatin1String(ModuleName)),
            QDir::cleanPath(bin + QStringLiteral("/../lib/tarnwick/") + QLatin1String(ModuleName))};
}

const NetModule* loadNetModule(const QString& command, QTextStream& err)
{
    const QStringList candidates = netModuleCandidates();
    // The first that exists; when none does, the installed place is the one named.
    QString path = candidates.last();
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) {
            path = c;
            break;
        }
    // Never closed: the module's objects, resources and exit handlers stay until the process ends.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        err << Tool << ' ' << command << ": cannot load " << path << ": " << reason(path) << '\n';
        return nullptr;
    }
    const auto entry =
        reinterpret_cast<TarnwickCliNetModule>(::dlsym(module, TARNWICK_CLI_NET_ENTRY));
    if (!entry) {
        err << Tool << ' ' << command << ": cannot load " << path << ": " << reason(path) << '\n';
        return nullptr;
    }
    return entry(TARNWICK_VERSION, err);
}

} // namespace cli
