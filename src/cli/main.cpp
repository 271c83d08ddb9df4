// tarnwick-cli: the store (and later the download) from a terminal, without windows.
#include "StoreCommands.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace {

int usage(QTextStream& err)
{
    err << "usage: tarnwick-cli list DIR\n"
           "       tarnwick-cli dump DIR SYMBOL|DATAFILE\n"
           "       tarnwick-cli import DIR SYMBOL NAME   (CSV rows on standard input)\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(err);
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == u"list" && rest.size() == 1)
        return cli::list(rest[0], out, err);
    if (command == u"dump" && rest.size() == 2)
        return cli::dump(rest[0], rest[1], out, err);
    if (command == u"import" && rest.size() == 3) {
        QTextStream in(stdin);
        return cli::import(rest[0], rest[1], rest[2], in, err);
    }
    return usage(err);
}
