// Saves two lists in turn to one list file until it is killed, printing a line after each save.

#include "ListFile.h"
#include "SaveLoopLists.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: listfile_save_loop FILE ENTRIES\n");
        return 2;
    }
    const QString path = args.at(1);
    const int count = args.at(2).toInt();
    const QStringList lists[2] = { saveLoopList(0, count), saveLoopList(1, count) };
    const ListFile listFile;
    for (int round = 1;; ++round) {
        const ListFile::SaveResult saved = listFile.save(path, lists[round % 2]);
        if (!saved.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.error));
            return 1;
        }
        std::printf("saved %d\n", round % 2);
        std::fflush(stdout);
    }
}
